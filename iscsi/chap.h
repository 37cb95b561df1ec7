// Handlers of this subsystem bound in this part of the tree.
#pragma once

#include <cstdint>

#include "engine/node.h"

// ---- CHAP, in the Authentication group of every login-options group ---------------------------------
uint32_t do_ConfigureCHAP(toka_node *group, toka_node *action, char params[6][256]);
uint32_t do_DeleteCHAP(toka_node *group, toka_node *action, char params[6][256]);
