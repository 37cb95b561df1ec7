// Handlers of this subsystem bound in this part of the tree.
#pragma once

#include <cstdint>

#include "engine/node.h"

// ---- EventLog ---------------------------------------------------------------------------------------
uint32_t do_RefreshEventLog(toka_node *group, toka_node *action, char params[6][256]);
uint32_t do_ClearEventLog(toka_node *group, toka_node *action, char params[6][256]);
