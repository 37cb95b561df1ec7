// Handlers of this subsystem bound in this part of the tree.
#pragma once

#include <cstdint>

#include "engine/node.h"

// ---- LLDP ---------------------------------------------------------------------------------------------
uint32_t handle_LLDP_properties(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_lldp_stats_props(toka_node *property, char buffer[256], uint32_t op);
