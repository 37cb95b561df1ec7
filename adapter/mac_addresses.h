// The last configured MAC address of a function, kept by the adapter across reboots (in its profile, on
// QM2 in the legacy list), and the actions that reset it to the factory address. Exported for clients.
#pragma once

#include <cstdint>

#include "engine/node.h"
#include "toka/toka.h"

extern "C" {
// Driver type: 2 a NIC function, 1 an iSCSI function.
// Shows the stored address as the target group's PermanentMACAddress. 0 or 1.
TOKA_EXPORT uint32_t TOKA_get_last_configured_mac(toka_node *function, toka_node *target, uint32_t spare,
                                                  uint32_t driver_type);
// Stores a new address for the function. 0, or 1 (statuses 17, 161; or none when the function has no
// descriptor or record).
TOKA_EXPORT uint32_t TOKA_set_last_configured_mac(toka_node *function, toka_node *target, const char *mac,
                                                  uint32_t driver_type);
TOKA_EXPORT uint32_t TOKA_get_legacy_last_configured_mac(toka_node *function, toka_node *target);
TOKA_EXPORT uint32_t TOKA_set_legacy_last_configured_mac(toka_node *function, toka_node *target,
                                                         const char *mac);
// Reset the stored address to the factory one; status 304 on success.
TOKA_EXPORT uint32_t do_NICPhysicalHBA_ResetMACAddress(toka_node *group, toka_node *action);
TOKA_EXPORT uint32_t do_iSCSIPhysicalHBA_Network_NICConfiguration_ResetMACAddress(toka_node *group,
                                                                                  toka_node *action);
}
