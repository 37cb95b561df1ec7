// A port's multi-channel type state as every channel handler and the FCoE link speed read it.
#pragma once

#include <cstdint>

#include "engine/node.h"
#include "toka/toka.h"

// The Ferrox type state of a port from the profile trees: its current type (left as passed when its
// InterfaceType is "Unknown"), its configured type and the adapter's RebootRequired. 0, or 1 when a
// node or property is missing or a read fails.
extern "C" uint32_t TOKA_get_frx_mc_type(toka_node *adapter, toka_node *port_group,
                                         char current[TOKA_VALUE_LEN], char configured[TOKA_VALUE_LEN],
                                         char reboot[TOKA_VALUE_LEN]);

namespace toka::port {

struct TypeState {
    char current[TOKA_VALUE_LEN] = {};
    char configured[TOKA_VALUE_LEN] = {};
    char reboot[TOKA_VALUE_LEN] = {};
};

// QM3: the adapter's ChannelManagement types (reboot state "No"); Ferrox: TOKA_get_frx_mc_type; other
// generations: all empty. False when a read fails or the generation cannot be determined.
bool read_type_state(toka_node *adapter, toka_node *port_group, TypeState *out);

}  // namespace toka::port
