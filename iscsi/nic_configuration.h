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

// ---- the queries behind the link handlers; mode 1 the iSCSI function's port, 2 the NIC function's ----
extern "C" {
uint32_t get_logical_link_status(uint32_t port, uint32_t domain, uint32_t phba, toka_node *group,
                                 uint32_t mode);
uint32_t get_portspeed(toka_node *group, uint32_t port, uint32_t domain, uint32_t phba, uint32_t mode,
                       uint32_t generation);
}
