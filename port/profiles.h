// Handlers of this subsystem bound in this part of the tree.
#pragma once

#include <cstdint>

#include "engine/node.h"

// ---- Quilmar/ProfileManagement ----------------------------------------------------------------------
uint32_t handle_MaxFunctionsPerPort(toka_node *property, char buffer[256], uint32_t op);
