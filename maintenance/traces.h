// Handlers of this subsystem bound in this part of the tree.
#pragma once

#include <cstdint>

#include "engine/node.h"

// ---- ExtFATData and its trace modules ---------------------------------------------------------------
uint32_t do_RetrieveARMLog(toka_node *group, toka_node *action, char params[6][256]);
uint32_t do_EnableLoggingOnAllModules(toka_node *group, toka_node *action, char params[6][256]);
uint32_t do_DisableLoggingOnAllModules(toka_node *group, toka_node *action, char params[6][256]);
uint32_t do_SetDefaultLoggingConfiguration(toka_node *group, toka_node *action, char params[6][256]);
uint32_t handle_current_mode_properties(toka_node *property, char buffer[256], uint32_t op);
