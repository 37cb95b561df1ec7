// Handlers of this subsystem bound in this part of the tree.
#pragma once

#include <cstdint>

#include "engine/node.h"

// ---- PortDiscoveryAndConfiguration --------------------------------------------------------------------
uint32_t handle_flow_control_properties(toka_node *property, char buffer[256], uint32_t op);
