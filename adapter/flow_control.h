// Flow control of a port, shared with the profile save.
#pragma once

#include <cstdint>

#include "engine/node.h"

extern "C" {
// Publishes a pair of pause settings into the port group: 1 "Enabled", anything else "Disabled".
uint32_t TOKA_update_flow_control_props(toka_node *port, uint16_t tx, uint16_t rx);
// Writes the port's settings again with the operation of the given multi-channel type. 0, 1 when a
// direction cannot be read (nothing sent), or the command's status.
uint32_t TOKA_reset_flow_control_properties(toka_node *port, const char *mc_type);
}
