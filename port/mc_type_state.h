// A port's multi-channel type state as every channel handler and the FCoE link speed read it.
#pragma once

#include "engine/node.h"
#include "toka/toka.h"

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
