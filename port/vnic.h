// Handlers of this subsystem bound in this part of the tree.
#pragma once

#include <cstdint>

#include "engine/node.h"

// ---- iSCSIPhysicalHBA/Network/NICConfiguration/vNIC -------------------------------------------------
uint32_t handle_iscsi_vnic_name_props(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_iscsi_vnic_stats(toka_node *property, char buffer[256], uint32_t op);

// ---- NICPhysicalHBA/vNIC ----------------------------------------------------------------------------
uint32_t handle_nic_vnic_name_props(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_nic_vnic_stats(toka_node *property, char buffer[256], uint32_t op);
