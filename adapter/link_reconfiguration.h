// Handlers of this subsystem bound in this part of the tree.
#pragma once

#include <cstdint>

#include "engine/node.h"

// ---- LinkReconfiguration ----------------------------------------------------------------------------
uint32_t handle_ConfiguredLinkConfigID(toka_node *property, char buffer[256], uint32_t op);
uint32_t do_SetLinkConfigFactoryDefaults(toka_node *group, toka_node *action, char params[6][256]);
uint32_t do_SetLinkConfigID(toka_node *group, toka_node *action, char params[6][256]);
