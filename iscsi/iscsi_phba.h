// Handlers of this subsystem bound in this part of the tree.
#pragma once

#include <cstdint>

#include "engine/node.h"

// ---- iSCSIPhysicalHBA -------------------------------------------------------------------------------
uint32_t handle_iSCSIBIOSEnable(toka_node *property, char buffer[256], uint32_t op);
uint32_t do_EraseConfiguration(toka_node *group, toka_node *action, char params[6][256]);

// 0 when no session of the function is marked as a boot session; 1 with status 44 otherwise. The IPv4
// actions refuse to change the address settings under an active boot session.
uint32_t check_for_boot_session(toka_node *iscsi_phba);
