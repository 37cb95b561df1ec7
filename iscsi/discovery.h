// Handlers of this subsystem bound in this part of the tree.
#pragma once

#include <cstdint>

#include "engine/node.h"

// ---- LogicalHBA/Discovery and its SendTargets portals -----------------------------------------------
uint32_t group_Discovery(toka_node *group);
uint32_t do_AddSendTargetPortal(toka_node *group, toka_node *action, char params[6][256]);
uint32_t do_DeleteSendTargetPortal(toka_node *group, toka_node *action, char params[6][256]);
uint32_t do_RefreshAvailableTargets(toka_node *group, toka_node *action, char params[6][256]);
uint32_t handle_stploginoptions(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_authentication_stploginoptions(toka_node *property, char buffer[256], uint32_t op);
uint32_t do_DiscoverTargets(toka_node *group, toka_node *action, char params[6][256]);
