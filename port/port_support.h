// What only the port handlers need beside the handler toolkit (backend/toolkit.h): the port group a
// node sits in, and the command address the port's C entry points are handed in their arguments.
#pragma once

#include <cstdint>

#include "backend/toolkit.h"
#include "engine/node.h"

namespace toka::port {

// The nearest PortDiscoveryAndConfiguration group at or above the node; NULL when there is none.
toka_node *port_group_of(toka_node *node);

// The address of a command from its parts, with the transport of the physical port on adapter instance
// `adapter` from the port map.
backend::Address address_from(uint32_t qm_port_number, uint32_t phba_port, uint32_t domain, int32_t adapter);

}  // namespace toka::port
