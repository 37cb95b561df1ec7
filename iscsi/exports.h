// What the iSCSI subsystem offers the others: the iSCSI function's MAC address, which the adapter
// subsystem's MAC-address handlers show for an iSCSI function.
#pragma once

#include <cstdint>

#include "engine/node.h"
#include "toka/toka.h"

extern "C" {
// The function's MAC address, stored as MACAddress when the asking property is that one, else as
// PermanentMACAddress.
TOKA_EXPORT uint32_t TOKA_get_iscsi_ntwk_mac(uint32_t port, uint32_t domain, uint32_t phba,
                                             toka_node *nic_configuration, toka_node *asking);
}
