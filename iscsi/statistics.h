// The statistics queries of a logical HBA: each refreshes its properties of the logical HBA's
// iSCSIStatistics group from one firmware command.
#pragma once

#include <cstdint>

#include "engine/node.h"

extern "C" {
uint32_t get_NodeAttr_Params(uint32_t port, uint32_t domain, uint32_t phba, toka_node *lhba);
uint32_t get_intr_stats_Params(uint32_t port, uint32_t domain, uint32_t phba, toka_node *lhba);
uint32_t get_login_stats_Params(uint32_t port, uint32_t domain, uint32_t phba, toka_node *lhba);
}
