// Handlers of this subsystem bound in this part of the tree.
#pragma once

#include <cstdint>

#include "engine/node.h"

// ---- NICLogicalHBA ------------------------------------------------------------------------------------
uint32_t handle_niclogicalhba_macaddress(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_niclogicalhba_vlanid(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_LinkStatus(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_niclogicalhba_txrate(toka_node *property, char buffer[256], uint32_t op);
