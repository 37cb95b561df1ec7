// Handlers of this subsystem bound in this part of the tree.
#pragma once

#include <cstdint>

#include "engine/node.h"

// ---- iSCSIPhysicalHBA/LogicalHBA/iSCSIQoS -----------------------------------------------------------
uint32_t handle_iscsi_bandwidth_softcap(toka_node *property, char buffer[256], uint32_t op);
