// Handlers of this subsystem bound in this part of the tree.
#pragma once

#include <cstdint>

#include "engine/node.h"

// ---- Session and Connection -------------------------------------------------------------------------
uint32_t group_Session(toka_node *group);
uint32_t handle_session_properties(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_boot_session(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_SsnAttr_properties(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_connection_properties(toka_node *property, char buffer[256], uint32_t op);
