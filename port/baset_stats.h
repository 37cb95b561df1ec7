// The 10GBASE-T statistics record, which the counter properties read and the clear-counters action
// sends with its clear flag.
#pragma once

#include <cstddef>
#include <cstdint>

#include "backend/toolkit.h"
#include "engine/node.h"
#include "firmware/records.h"

namespace toka::port {

// Sends baseT_stats in version 0 or 1 for the address's physical port into the record, zeroed first;
// the clear flag exists only in version 1. The command's status.
uint32_t read_baset_stats(const backend::Address &a, fw::baseT_stats &record);
uint32_t read_baset_stats(const backend::Address &a, bool clear, fw::baseT_stats_v1 &record);

}  // namespace toka::port

// Formats a reply (version 0 or 1, the first given wins) into the 19 properties of a BaseT10G group and
// stamps the port; without replies stores "N/A" in all 19, and with mode 1 stamps the port too.
extern "C" uint32_t TOKA_update_10GbaseT_properties(toka_node *group, const uint8_t *v0, const uint8_t *v1,
                                                    int32_t mode);
