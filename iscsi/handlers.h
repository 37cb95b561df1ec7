// Handlers of the iSCSI subsystem, grouped by the part of the tree that binds them: the adapter-wide
// erase; the iSCSI function and its network, iSNS and boot settings, the logical HBA with its name, login
// options, QoS, statistics and SendTargets discovery, and the targets, portals, sessions, connections and
// LUNs below it; the NIC function's logical link, port speed and network boot methods. What start-up
// calls outside the tree is in iscsi/startup.h.
//
// This umbrella is what the templates include; each part of the tree has its own header.
#pragma once

#include "iscsi/chap.h"
#include "iscsi/discovery.h"
#include "iscsi/ipv6.h"
#include "iscsi/iscsi_phba.h"
#include "iscsi/isns.h"
#include "iscsi/logical_hba.h"
#include "iscsi/lun.h"
#include "iscsi/nic_configuration.h"
#include "iscsi/nic_phba.h"
#include "iscsi/quilmar.h"
#include "iscsi/session.h"
#include "iscsi/target.h"
#include "iscsi/tcpip.h"
