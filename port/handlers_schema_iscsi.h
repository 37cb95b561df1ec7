// Port-subsystem handlers that the iSCSI templates bind: the iSCSI function seen as a vNIC of a
// multi-channel port.
#pragma once

#include <cstdint>

#include "engine/node.h"

// ---- iSCSIPhysicalHBA/Network/NICConfiguration/vNIC -------------------------------------------------
uint32_t handle_iscsi_vnic_name_props(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_iscsi_vnic_stats(toka_node *property, char buffer[256], uint32_t op);
