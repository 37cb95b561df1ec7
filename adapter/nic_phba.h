// Handlers of this subsystem bound in this part of the tree.
#pragma once

#include <cstdint>

#include "engine/node.h"

// ---- NICPhysicalHBA -----------------------------------------------------------------------------------
uint32_t group_NICPhysicalHBA(toka_node *group);
// The 256 in these declarations is not enforced by the language: buffer arrives as a plain char
// pointer, so the caller has to supply that much room.
uint32_t handle_IsRoCEEnabled(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_nic_MTUSize(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_NICPhysicalHBA_MACAddress(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_NICPhysicalHBA_PermanentMACAddress(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_nic_bandwidth_softcap(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_NICPhysicalHBA_SRIOVState(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_VEPAState(toka_node *property, char buffer[256], uint32_t op);
// An action receives its group and its own node in place of a property, and its parameters as rows
// of 256 characters.
uint32_t do_EraseNICConfiguration(toka_node *group, toka_node *action, char params[6][256]);
