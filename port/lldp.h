// Handlers of this subsystem bound in this part of the tree.
#pragma once

#include <cstdint>

#include "engine/node.h"

// ---- LLDP ---------------------------------------------------------------------------------------------
uint32_t handle_LLDP_properties(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_lldp_stats_props(toka_node *property, char buffer[256], uint32_t op);

// Fills every property of one LLDP configuration group (local or peer, by its name) from one read.
extern "C" uint32_t get_lldp_props(uint32_t qm_port_number, uint32_t phba_port, uint32_t domainid,
                                   toka_node *group);
