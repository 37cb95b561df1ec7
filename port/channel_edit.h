// What the channel readers and editors share: the profile read through a function of the adapter,
// finding a channel's own descriptor in a profile reply, and the one-descriptor edit of a channel with its
// apply-now rule.
#pragma once

#include <cstddef>
#include <cstdint>

#include "adapter/exports.h"
#include "backend/toolkit.h"
#include "engine/node.h"
#include "port/mc_type_state.h"

namespace toka::port {

// Reads the configured or current view of profile 0 through the function into `out`, addressed with the
// adapter's protocol mask. 0; 1 with status 16 when no buffer can be had; or the command's status with
// 278.
uint32_t read_profile_view(toka_node *adapter, toka_node *function, int32_t config_type,
                           backend::FwBuffer &out);

// The descriptor type a channel's Type text stands for: NIC for "NIC" and "NIC+RoCE", iSCSI, FCoE; 0 for
// any other text.
uint8_t channel_type_code(const char *type);

enum class Lookup { kFound, kMissing, kUnreadable };
// The channel's descriptor in a reply: the first of its type whose pf_number is its FunctionNumber.
// kUnreadable when the walk ended at a malformed descriptor before finding it, or when Type or
// FunctionNumber cannot be read (stored values, without handlers).
Lookup find_channel_descriptor(toka_node *channel, const uint8_t *reply, profile::Descriptor *out);

// Bit 6 of descriptor byte 3: the edit takes effect at once unless the port runs no multi-channel type
// or a reboot is pending.
bool apply_now(const char *current_type, const char *reboot_state);

// The fields a channel edit changes, beyond the copy of the channel's descriptor.
struct ChannelEdit {
    enum Kind { kQos, kLinkState, kLpvid } kind;
    uint16_t pf_number;
    uint8_t link_number;  // the port's number (NIC edits)
    bool apply_now;
    uint32_t bw_min = 0;         // QoS
    uint32_t bw_max = 0;         // QoS
    bool link_disabled = false;  // link state, and the LPVID edit's bandwidths both 0
    int32_t lpvid = -1;          // NIC edits; -1 leaves the firmware's value (all ones)
};

// Fills the zeroed 184-byte request with one descriptor: the channel's, as the edit changes it.
void build_channel_edit(uint8_t request[profile::kEditSize], profile::Descriptor &source,
                        const ChannelEdit &edit);

}  // namespace toka::port
