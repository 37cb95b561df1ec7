// VPD lookups exported for clients, and the dump of a function's VPD block.
#pragma once

#include <cstdint>

#include "engine/node.h"
#include "toka/adapter.h"
#include "toka/toka.h"

extern "C" {
// Reads one FRU VPD block (0: 1,024 bytes at 0; 1: 256 bytes at 1,024) into the FRUVPD group. 0 or 1.
uint32_t TOKA_read_FRU_VPD(uint32_t offset, uint32_t size, uint32_t block, toka_node *fru,
                           toka_node *adapter);
}

namespace toka::adapter {
// VPDData0 to VPDData8 of the VPD group from the block's 1,024 bytes.
void dump_vpd(toka_node *vpd, const uint8_t block[1024]);
}  // namespace toka::adapter
