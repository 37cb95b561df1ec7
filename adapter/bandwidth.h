// Bandwidth limits of the NIC and iSCSI functions, and the count of a port's NIC functions.
#pragma once

#include <cstdint>

#include "engine/node.h"
#include "toka/adapter.h"
#include "toka/toka.h"

extern "C" {
// Stores the asked limit (MinBitsPerSecond or MaxBitsPerSecond) of the function's descriptor of the
// type (81 NIC, 82 iSCSI) into the group, as units of 100 Mbit/s of the port's link; both "0" while the
// link is down. 0 or 1 (status 93 when the link cannot be read).
uint32_t TOKA_get_bw_softcap(toka_node *group, toka_node *adapter, uint32_t qm_port_number, uint32_t domain,
                             uint32_t phba_port, uint32_t type, const char *number, toka_node *asking,
                             uint32_t transport);
// The older QoS maximum rate as MaxBitsPerSecond of the NIC function; 259 on Vondrel, 114 on failure.
uint32_t TOKA_get_legacy_QOS(uint32_t qm_port_number, toka_node *group);
}
