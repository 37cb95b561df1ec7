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

// The vNIC name reply of the function the address names: vNICEnabled and vNICName of the group ("False"
// and empty for a function without vNIC, which the firmware answers with 213). 0, or 1 with status 186.
extern "C" uint32_t get_vnic_name(uint32_t qm_port_number, uint32_t domainid, uint32_t phba_port,
                                  toka_node *vnic, uint32_t transport);
// The vNIC statistics reply: OuterVLANID, MinBandwidth and MaxBandwidth of the group. 0, or 1 with 185.
extern "C" uint32_t get_vnic_stats(uint32_t qm_port_number, uint32_t domainid, uint32_t phba_port,
                                   toka_node *vnic, uint32_t transport);
