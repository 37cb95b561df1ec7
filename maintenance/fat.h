// Handlers of this subsystem bound in this part of the tree.
#pragma once

#include <cstdint>

#include "engine/node.h"

// ---- FATData ----------------------------------------------------------------------------------------
uint32_t handle_FATDataValid(toka_node *property, char buffer[256], uint32_t op);
uint32_t do_RetrieveFATData(toka_node *group, toka_node *action, char params[6][256]);
uint32_t do_ClearFATData(toka_node *group, toka_node *action, char params[6][256]);
