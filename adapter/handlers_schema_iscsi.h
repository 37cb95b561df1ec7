// Adapter-subsystem handlers that the iSCSI templates bind: the iSCSI function's MAC addresses and its
// bandwidth limits.
#pragma once

#include <cstdint>

#include "engine/node.h"

// ---- iSCSIPhysicalHBA/Network/NICConfiguration ------------------------------------------------------
uint32_t handle_iSCSIPhysicalHBA_Network_NICConfiguration_MACAddress(toka_node *property, char buffer[256],
                                                                     uint32_t op);
uint32_t handle_iSCSIPhysicalHBA_Network_NICConfiguration_PermanentMACAddress(toka_node *property,
                                                                              char buffer[256], uint32_t op);

// ---- iSCSIPhysicalHBA/LogicalHBA/iSCSIQoS -----------------------------------------------------------
uint32_t handle_iscsi_bandwidth_softcap(toka_node *property, char buffer[256], uint32_t op);
