// Handlers of this subsystem bound in this part of the tree.
#pragma once

#include <cstdint>

#include "engine/node.h"

// ---- NCSI and its two configuration blocks ----------------------------------------------------------
uint32_t handle_get_ncsi_version(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_ncsi_static_configuration(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_ncsi_dynamic_configuration(toka_node *property, char buffer[256], uint32_t op);
