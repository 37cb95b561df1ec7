// The link queries behind the link handlers of an iSCSI function's NICConfiguration (mode 1, the iSCSI
// port device) and of a NIC function (mode 2, the NIC device).
#pragma once

#include <cstdint>

#include "engine/node.h"

extern "C" {
uint32_t get_logical_link_status(uint32_t port, uint32_t domain, uint32_t phba, toka_node *group,
                                 uint32_t mode);
uint32_t get_portspeed(toka_node *group, uint32_t port, uint32_t domain, uint32_t phba, uint32_t mode,
                       uint32_t generation);
}
