// Handlers of this subsystem bound in this part of the tree.
#pragma once

#include <cstdint>

#include "engine/node.h"

// ---- Network/TCPIPConfiguration/IPv6Configuration ---------------------------------------------------
uint32_t handle_IPv6State(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_InitiatorLinkLocalAddress(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_InitiatorRoutableAddress(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_DefaultIPv6Gateway(toka_node *property, char buffer[256], uint32_t op);
uint32_t do_DeleteDefaultIPv6Gateway(toka_node *group, toka_node *action, char params[6][256]);
uint32_t do_AutoAssignEnable(toka_node *group, toka_node *action, char params[6][256]);
uint32_t do_AutoAssignDisable(toka_node *group, toka_node *action, char params[6][256]);
uint32_t do_ConfigureIPv6Address(toka_node *group, toka_node *action, char params[6][256]);
