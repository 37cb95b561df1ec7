// Handlers of this subsystem bound in this part of the tree.
#pragma once

#include <cstdint>

#include "engine/node.h"

// ---- Network/NICConfiguration (its PortSpeed handler serves NICPhysicalHBA too) ---------------------
uint32_t handle_portspeed(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_NICprop(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_logical_link_status(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_activeport(toka_node *property, char buffer[256], uint32_t op);
uint32_t do_RefreshNICConfig(toka_node *group, toka_node *action, char params[6][256]);
