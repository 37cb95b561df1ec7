// Handlers of the adapter subsystem, grouped by the part of the tree that binds them: the adapter group
// and its subgroups (controller identity and versions, profiles, link reconfiguration, personality,
// NC-SI, VPD and the adapter's CIM identity), the iSCSI function's MAC addresses and bandwidth limit, a
// port's flow control, and the NIC function's MTU, MAC addresses, bandwidth, SR-IOV, VEPA, network boot,
// CIM identity, erase and virtual functions. The start-up fills run on each physical function, adapter
// and port group are in adapter/startup.h.
//
// This umbrella is what the templates include; each part of the tree has its own header.
#pragma once

#include "adapter/fru_vpd.h"
#include "adapter/iscsi_nic_configuration.h"
#include "adapter/iscsi_qos.h"
#include "adapter/link_reconfiguration.h"
#include "adapter/ncsi.h"
#include "adapter/network_boot.h"
#include "adapter/nic_cim.h"
#include "adapter/nic_lhba.h"
#include "adapter/nic_phba.h"
#include "adapter/personality.h"
#include "adapter/port.h"
#include "adapter/profiles.h"
#include "adapter/quilmar.h"
