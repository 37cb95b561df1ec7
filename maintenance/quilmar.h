// Handlers of this subsystem bound in this part of the tree.
#pragma once

#include <cstdint>

#include "engine/node.h"

// ---- Quilmar ----------------------------------------------------------------------------------------
uint32_t do_RetrieveTrivantaCoreDump(toka_node *group, toka_node *action, char params[6][256]);
uint32_t do_RetrieveFwCliData(toka_node *group, toka_node *action, char params[6][256]);
uint32_t do_UpgradeFlashROM(toka_node *group, toka_node *action, char params[6][256]);
