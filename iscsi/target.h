// Handlers of this subsystem bound in this part of the tree.
#pragma once

#include <cstdint>

#include "engine/node.h"

// ---- Target -----------------------------------------------------------------------------------------
uint32_t group_Target(toka_node *group);
// For the property handlers here, op selects what is done with buffer, a text of up to 256 bytes
// with its terminator.
uint32_t handle_target_loginoptions(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_authentication_target_loginopts(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_TargetAlias(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_Target_ETO(toka_node *property, char buffer[256], uint32_t op);
// A get refreshes the type before copying it out; any other op returns 0 and changes nothing.
uint32_t handle_target_type(toka_node *property, char buffer[256], uint32_t op);
uint32_t do_Login(toka_node *group, toka_node *action, char params[6][256]);
// params[0] selects the portal by instance number.
uint32_t do_DeleteTargetPortal(toka_node *group, toka_node *action, char params[6][256]);
// The address in params[0] and the port in params[1] are rewritten in place.
uint32_t do_AddTargetPortal(toka_node *group, toka_node *action, char params[6][256]);
uint32_t do_Logout(toka_node *group, toka_node *action, char params[6][256]);
uint32_t do_ReScanLUNS(toka_node *group, toka_node *action, char params[6][256]);
