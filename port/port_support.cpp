/*
 * Finds the port group enclosing a node and builds command addresses from separate numbers,
 * narrowing port and domain to eight bits and taking the transport from the port map.
 */
#include "port/port_support.h"

#include "backend/addressing.h"

namespace toka::port {

toka_node *port_group_of(toka_node *node) {
    return backend::enclosing_group(node, "PortDiscoveryAndConfiguration");
}

backend::Address address_from(uint32_t qm_port_number, uint32_t phba_port, uint32_t domain, int32_t adapter) {
    backend::Address a;
    a.qm_port_number = qm_port_number;
    a.phba_port = static_cast<uint8_t>(phba_port);
    a.domain = static_cast<uint8_t>(domain);
    a.transport = get_port_bitmap(adapter, static_cast<int32_t>(phba_port));
    return a;
}

}  // namespace toka::port
