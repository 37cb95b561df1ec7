// The channel settings a profile save keeps across the rebuild of a port's channels: saved from the
// channels the port showed before the new profile was written, and sent back to the channels at the same
// positions after the rebuild.
#pragma once

#include <cstdint>

#include "engine/node.h"

extern "C" {

// The saved settings of one channel.
struct mc_prop {
    uint32_t bw_min;     // MinBandWidth, percent
    uint32_t bw_max;     // MaxBandWidth, percent
    uint16_t vlan_id;    // LPVID; 0 when it read "N/A"
    uint16_t mc_type;    // the port's current type code, in the port's first record only
    char func_type[32];  // the channel's Type text
    uint32_t lld;        // 1 when the channel's logical link was not "Enabled"
};

constexpr uint32_t kMcPropPorts = 4;
constexpr uint32_t kMcPropChannels = 16;

// One PCI function of a profile save: its number, the PCI function descriptor the save sends, and in
// record i the configured mc_type code of the i-th configured port.
struct p_protocol {
    uint16_t func_number;
    const uint8_t *pcie_res;
    uint16_t mc_type;
};

// Saves the channels of the port's ChannelManagement group into row `port_index` of the table, which
// the caller provides zero-filled; fields a save does not write keep their content. 0 with the count
// written, 317 when the group holds no Channel class at all, 1 on any other failure (a port index
// beyond the table's four rows included).
uint32_t TOKA_save_mc_props(toka_node *channel_management, mc_prop table[kMcPropPorts][kMcPropChannels],
                            uint32_t port_index, uint32_t *count);

// Sends a port's saved settings to its rebuilt channels: the saved QoS to the first `count` channels
// with their LPVID (same Type only) and logical link state, QoS 0 and 0 to the others. `protocols` is
// the save's table of at least port_index + 1 records. Nothing is sent when the saved or the new
// configured type is None. 0, or 1; a QoS refused because the port's type forbids it (285) ends the
// restore without error.
uint32_t TOKA_reset_mc_props(toka_node *channel_management, mc_prop table[kMcPropPorts][kMcPropChannels],
                             uint32_t port_index, const p_protocol *protocols, uint32_t count);

}  // extern "C"
