// Port groups at start-up: one PortDiscoveryAndConfiguration group per physical port that carries a
// physical function, with its fixed priority groups, the application TLVs the firmware reports for its
// three DCBX views and, on the generations that have them, its channels.
#pragma once

#include <cstdint>

#include "engine/node.h"

// The DCBX configuration record (version 0): what start-up reads of it.
namespace toka::dcbx_cfg {
constexpr size_t kSize = 312;
constexpr size_t kSetting = 0;  // request: 0 administrator, 1 operational, 2 peer
constexpr size_t kTlvs = 72;
constexpr size_t kTlvSize = 16;
constexpr size_t kTlvCount = 15;
constexpr size_t kProtocolId = 0;  // u16, within an entry
constexpr size_t kSelector = 2;
constexpr size_t kValid = 3;          // 1: the entry is in use
constexpr size_t kOui = 4;            // u32
constexpr size_t kPriorityFlags = 8;  // 8 bytes: flag i is 1 when priority i belongs to the application
}  // namespace toka::dcbx_cfg

extern "C" {
// Builds the adapter's port groups; always 0.
uint32_t TOKA_get_port_discovery_config(toka_node *adapter);
}
