// Handlers of this subsystem bound in this part of the tree.
#pragma once

#include <cstdint>

#include "engine/node.h"

// ---- Quilmar/Diagnostics ----------------------------------------------------------------------------
uint32_t do_EnterLoopBackMode(toka_node *group, toka_node *action, char params[6][256]);
uint32_t do_ExitLoopBackMode(toka_node *group, toka_node *action, char params[6][256]);
uint32_t do_NetworkLoopBackTest(toka_node *group, toka_node *action, char params[6][256]);
