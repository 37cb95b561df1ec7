// Handlers of this subsystem bound in this part of the tree.
#pragma once

#include <cstdint>

#include "engine/node.h"

// ---- NICPhysicalHBA/NetworkBootConfiguration ----------------------------------------------------------
uint32_t handle_VolatileMACAddress(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_vlan_properties(toka_node *property, char buffer[256], uint32_t op);
uint32_t do_SetNetworkBoot(toka_node *group, toka_node *action, char params[6][256]);
uint32_t do_NICPhysicalHBA_NetworkBootConfiguration_ConfigureVLAN(toka_node *group, toka_node *action,
                                                                  char params[6][256]);
