// Handlers of this subsystem bound in this part of the tree.
#pragma once

#include <cstdint>

#include "engine/node.h"

// ---- iSCSIPhysicalHBA/Network/NICConfiguration ------------------------------------------------------
uint32_t handle_iSCSIPhysicalHBA_Network_NICConfiguration_MACAddress(toka_node *property, char buffer[256],
                                                                     uint32_t op);
uint32_t handle_iSCSIPhysicalHBA_Network_NICConfiguration_PermanentMACAddress(toka_node *property,
                                                                              char buffer[256], uint32_t op);
