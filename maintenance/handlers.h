// Handlers of the maintenance subsystem, grouped by the part of the tree that binds them: firmware
// update, core dumps, firmware traces, the event log, failure-analysis data and the host-to-DDR DMA test
// of the adapter, and the PCI configuration dumps of the iSCSI and NIC functions. The adapter's start-up
// loads are in maintenance/startup.h.
//
// This umbrella is what the templates include; each part of the tree has its own header.
#pragma once

#include "maintenance/diagnostics.h"
#include "maintenance/event_log.h"
#include "maintenance/fat.h"
#include "maintenance/pci_dumps.h"
#include "maintenance/quilmar.h"
#include "maintenance/traces.h"
