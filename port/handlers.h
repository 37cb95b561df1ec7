// Handlers of the port subsystem, grouped by the part of the tree that binds them: the adapter-wide
// multi-channel view, the function limit per port and the loopback tests of the adapter's diagnostics;
// the port groups with port identity, state and PHY, link speed, 10GBASE-T data, port diagnostics, LLDP,
// DCBX with its priority flow control, priority groups, application TLVs and QCN, and the port's
// channels; and the vNIC view of an iSCSI or NIC function. The start-up fills of each port group are in
// port/startup.h.
//
// This umbrella is what the templates include; each part of the tree has its own header.
#pragma once

#include "port/baset.h"
#include "port/channels.h"
#include "port/dcbx.h"
#include "port/diagnostics.h"
#include "port/lldp.h"
#include "port/port.h"
#include "port/profiles.h"
#include "port/vnic.h"
