// A port's channels as the adapter's profile holds them: a channel made from its descriptor, one
// property read from the descriptor, and a channel's logical link state or LPVID sent as an edit.
#pragma once

#include <cstdint>

#include "engine/node.h"

extern "C" {
// Creates one Channel instance under the port's ChannelManagement group from a NIC, iSCSI or FCoE
// descriptor, or marks the NIC channel of the same function "NIC+RoCE" for a RoCE descriptor. 0, or 1
// when an argument is missing or no instance can be made (a port holds at most 16).
uint32_t TOKA_initialize_channels(uint8_t type, const char *pf_text, toka_node *cm, const uint8_t *descriptor,
                                  uint32_t length);
// Sets the one asked property of a channel from its descriptor in a profile reply. 0 (also when the
// reply holds no descriptor of the channel), or 1 when an argument is missing or Type or FunctionNumber
// cannot be read.
uint32_t TOKA_get_mchannel_params(toka_node *channel, toka_node *property, uint8_t *reply);
// Sends the one-descriptor edit of a channel's LogicalLinkState or LPVID with the value given, under the
// port's current type and reboot state: the current profile's descriptor is edited under Zfab1, the
// configured one otherwise. Stored values are left to the caller. 0, or 1 (286 for an LPVID of a storage
// channel; no status when the profile holds no descriptor of the channel, and nothing is sent then).
uint32_t TOKA_set_mchannel_params(toka_node *adapter, toka_node *channel, toka_node *property,
                                  const char *value, const char *current_type, const char *reboot_state);
}
