// Handlers of this subsystem bound in this part of the tree.
#pragma once

#include <cstdint>

#include "engine/node.h"

// ---- LUN --------------------------------------------------------------------------------------------
uint32_t group_LUN(toka_node *group);
uint32_t handle_LUNNumber(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_lun_block_size(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_StdInquiry_properties(toka_node *property, char buffer[256], uint32_t op);
uint32_t do_StdInquiry(toka_node *group, toka_node *action, char params[6][256]);
uint32_t do_SCSIWrite(toka_node *group, toka_node *action, char params[6][256]);
