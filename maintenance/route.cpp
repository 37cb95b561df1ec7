/*
 * Chooses one physical function of an adapter to carry its commands, then fills a Route with that
 * function's port, the requesting node's domain and physical port, and the adapter's own number
 * and transport.
 */
#include "maintenance/route.h"

#include <initializer_list>

#include "backend/addressing.h"
#include "backend/tree_helpers.h"
#include "engine/tree.h"
#include "firmware/state.h"

namespace toka::maintenance {

toka_node *first_function(toka_node *adapter) {
    if (adapter == nullptr) return nullptr;
    for (const char *kind : {"iSCSIPhysicalHBA", "NICPhysicalHBA"}) {
        toka_node *function = get_first_instance(adapter, kind);
        // Without a usable instance number the iSCSI candidate is passed over and the NIC one
        // still gets its turn.
        if (function != nullptr && toka::backend::instance_number(function) >= 0) return function;
    }
    return nullptr;
}

bool route_through_first_function(toka_node *adapter, toka_node *node, Route *out) {
    toka_node *function = first_function(adapter);
    if (function == nullptr) return false;
    const int32_t port = get_port_number(function);
    // Both refusals come before the first write to *out.
    if (port < 0) return false;
    out->function = function;
    out->port = static_cast<uint32_t>(port);
    out->domain = static_cast<uint8_t>(get_domain_id(node));
    out->phba_port = static_cast<uint8_t>(get_phba_port_number(node));
    out->adapter = get_qm_instance(adapter);
    out->transport = get_the_protocol(out->adapter);
    return true;
}

}  // namespace toka::maintenance
