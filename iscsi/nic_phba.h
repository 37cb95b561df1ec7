// Handlers of this subsystem bound in this part of the tree.
#pragma once

#include <cstdint>

#include "engine/node.h"

// ---- NICPhysicalHBA ---------------------------------------------------------------------------------
uint32_t handle_nic_logical_link_status(toka_node *property, char buffer[256], uint32_t op);

// ---- NICPhysicalHBA/NetworkBootConfiguration --------------------------------------------------------
uint32_t handle_AvailableNetworkBootMethods(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_networkboot_config(toka_node *property, char buffer[256], uint32_t op);
