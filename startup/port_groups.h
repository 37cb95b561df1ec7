// Port groups at start-up: one PortDiscoveryAndConfiguration group per physical port that carries a
// physical function, with its fixed priority groups, the application TLVs the firmware reports for its
// three DCBX views and, on the generations that have them, its channels.
#pragma once

#include <cstdint>

#include "engine/node.h"

extern "C" {
// Builds the adapter's port groups; always 0.
uint32_t TOKA_get_port_discovery_config(toka_node *adapter);
}
