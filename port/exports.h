// What the port subsystem offers the others: a port's channel settings saved across the rebuild of its
// channels that a profile save causes, and sent back to the rebuilt channels at the same positions.
#pragma once

#include <cstdint>

#include "engine/node.h"

// The saved settings of one channel.
struct mc_prop {
    uint32_t bw_min;     // MinBandWidth, percent
    uint32_t bw_max;     // MaxBandWidth, percent
    uint16_t vlan_id;    // LPVID; 0 when it read "N/A"
    uint16_t mc_type;    // the port's current type code, in the record of its first channel only
    char func_type[32];  // the channel's Type text
    uint32_t lld;        // 1 when the logical link was not "Enabled"
};

// One PCI function of the profile a save sends: its number, its descriptor as sent, and in record i the
// configured multi-channel type code of the configured port at position i.
struct p_protocol {
    uint16_t func_number;
    const uint8_t *pcie_res;
    uint16_t mc_type;
};

constexpr uint32_t kSavedPorts = 4, kSavedChannels = 16;

extern "C" {
// Saves the channels of the port (row port_index of the table) and counts them; fields a save does not
// write keep their content. 0 (a port's ChannelManagement without channels counts 0), 317 when the
// group is not one that holds channels, 1 on another failure, a port index beyond the table included.
uint32_t TOKA_save_mc_props(toka_node *channel_management, mc_prop (*table)[kSavedChannels],
                            uint32_t port_index, uint32_t *count);
// Sends the saved settings to the rebuilt channels of the port: the saved QoS to the first `count`
// channels with their LPVID (same Type only) and logical link state, QoS 0 and 0 to the others. `saved`
// is the table of the profile the save sent, at least kSavedPorts records long, of which only the
// mc_type of the record at port_index is read. Nothing is sent when the saved or the new configured type
// is None. 0, or 1; a QoS refused because the port's type forbids it (285) ends the restore without
// error.
uint32_t TOKA_reset_mc_props(toka_node *channel_management, mc_prop (*table)[kSavedChannels],
                             uint32_t port_index, const p_protocol *saved, uint32_t count);
}
