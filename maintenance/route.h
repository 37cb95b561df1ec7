// How maintenance commands find their way to an adapter: through the adapter's first iSCSI function,
// else its first NIC function, with the domain and physical port of the node the request came from.
#pragma once

#include <cstdint>

#include "engine/node.h"

namespace toka::maintenance {

struct Route {
    toka_node *function = nullptr;  // the physical function that carries the command
    uint32_t port = 0;              // its device index
    uint8_t domain = 0;
    uint8_t phba_port = 0;
    uint32_t transport = 0;  // the adapter's, from its protocol mask
    int32_t adapter = 0;     // the adapter's instance number
};

// The adapter's first iSCSIPhysicalHBA, else its first NICPhysicalHBA; NULL when it has neither.
toka_node *first_function(toka_node *adapter);
// False when the adapter has no function with a device index.
bool route_through_first_function(toka_node *adapter, toka_node *node, Route *out);

}  // namespace toka::maintenance
