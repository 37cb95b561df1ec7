// Port-subsystem handlers that the adapter group's templates bind: the adapter-wide multi-channel view,
// the function limit of the configured profile and the loopback tests of the adapter's diagnostics.
#pragma once

#include <cstdint>

#include "engine/node.h"

uint32_t handle_SupportedMCTypes(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_ChannelManagement_details(toka_node *property, char buffer[256], uint32_t op);
uint32_t do_ConfigureChannelManagement(toka_node *group, toka_node *action, char params[6][256]);
uint32_t handle_MaxFunctionsPerPort(toka_node *property, char buffer[256], uint32_t op);
uint32_t do_EnterLoopBackMode(toka_node *group, toka_node *action, char params[6][256]);
uint32_t do_ExitLoopBackMode(toka_node *group, toka_node *action, char params[6][256]);
uint32_t do_NetworkLoopBackTest(toka_node *group, toka_node *action, char params[6][256]);
