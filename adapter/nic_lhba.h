// Handlers of this subsystem bound in this part of the tree.
#pragma once

#include <cstdint>

#include "engine/node.h"

// ---- NICLogicalHBA ------------------------------------------------------------------------------------
uint32_t handle_niclogicalhba_macaddress(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_niclogicalhba_vlanid(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_LinkStatus(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_niclogicalhba_txrate(toka_node *property, char buffer[256], uint32_t op);

extern "C" {
// One value of a virtual function's entry in the driver's table, by property name ("TxRate", "VLANID",
// "MACAddress", "LinkStatus"). 0, or 1 when the driver refuses the request or the number has no entry.
uint32_t TOKA_get_vf_params(uint32_t qm_port_number, uint32_t number, char out[256], const char *name);
}
