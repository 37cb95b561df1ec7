// Handlers of this subsystem bound in this part of the tree.
#pragma once

#include <cstdint>

#include "engine/node.h"

// ---- BaseT10G -----------------------------------------------------------------------------------------
uint32_t handle_10GbaseT_properties(toka_node *property, char buffer[256], uint32_t op);
// Ignores op.
uint32_t handle_over_temperature(toka_node *property, char buffer[256], uint32_t op);
// The one handler here that acts on op: it both reads and writes.
uint32_t handle_10baseT_nvpvalue(toka_node *property, char buffer[256], uint32_t op);
// Uses params[0] for the test, params[1] for the source pair and params[2] for the CrossTalk
// target.
uint32_t do_SelfTest(toka_node *group, toka_node *action, char params[6][256]);
// Ignores params.
uint32_t do_RunTDR(toka_node *group, toka_node *action, char params[6][256]);
uint32_t do_ClearCounters(toka_node *group, toka_node *action, char params[6][256]);
