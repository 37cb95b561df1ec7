// The CIM-style identity texts of the adapter's NICCIM group and of each NIC function's CIM group, and
// the IP endpoint handlers of a NIC function, which this host answers with what its interface queries
// give.
#include <cstdio>

#include "adapter/handlers.h"
#include "backend/nic_services.h"
#include "backend/toolkit.h"
#include "backend/tree_helpers.h"
#include "engine/tree.h"

namespace {

using namespace toka;
using backend::store_and_answer;

// NICCIM is a subgroup of the adapter.
toka_node *adapter_of_niccim(toka_node *property) {
    // One step up from a property is its NICCIM group, two steps up is the adapter. The result can
    // be null, and each handler that uses it returns 1 in that case before it looks for functions.
    return backend::ancestor(property, 2);
}

// One instance is enough to answer, so nothing is counted here. The handlers use this to choose
// between a fixed text and "N/A".
bool has_nic_function(toka_node *adapter) {
    return get_first_instance(adapter, "NICPhysicalHBA") != nullptr;
}

// The group of an endpoint property, whose sibling properties the interface queries fill.
toka_node *endpoint_group(toka_node *property) {
    // The queries write into this group, not into the caller's buffer, so a handler runs its query
    // first and then reads the result back from here by property name.
    return backend::ancestor(property, 1);
}

// The interface type decides which address families the endpoint has.
void interface_type(toka_node *group, char out[TOKA_VALUE_LEN]) {
    // The query's result is not looked at: the property is read back either way, and "N/A" stands
    // in when that read fails. "N/A" equals neither "IPv4" nor "IPv6", so an endpoint of unknown
    // type is excluded from neither family.
    TOKA_get_nic_iftype(nullptr, group);
    if (!backend::read_property(group, "IPProtocolIfType", out)) backend::copy_value(out, "N/A");
}

// An address the queries leave empty shows as the zero address of its family.
uint32_t answer_address(toka_node *property, char buffer[TOKA_VALUE_LEN], const char *value,
                        const char *none) {
    // Only the first character is tested, so callers must start value as an empty string. A query
    // or read that leaves it untouched then ends in the zero address instead of stray bytes.
    return store_and_answer(property, buffer, value[0] != '\0' ? value : none);
}

uint32_t ipv4_value(toka_node *property, char buffer[TOKA_VALUE_LEN], bool address) {
    toka_node *group = endpoint_group(property);
    if (group == nullptr) return 1;
    char type[TOKA_VALUE_LEN], value[TOKA_VALUE_LEN] = {};
    interface_type(group, type);
    if (backend::same_text(type, "IPv6")) return store_and_answer(property, buffer, "0.0.0.0");
    if (address) {
        // This query writes straight into value, unlike the mask query below, which fills the
        // group and needs the read that follows it.
        TOKA_get_nic_ipaddress(nullptr, value);
    } else {
        // The read uses the property's own name, so it finds the mask only if the query stores it
        // under that same name in this group.
        TOKA_get_nic_subnetmask(nullptr, group);
        backend::read_property(group, property->name, value);
    }
    return answer_address(property, buffer, value, "0.0.0.0");
}

// The IPv6 counterpart of ipv4_value, with the test reversed: type "IPv4" gives the zero address
// at once. Only the gateway is queried.
uint32_t ipv6_value(toka_node *property, char buffer[TOKA_VALUE_LEN], bool gateway) {
    toka_node *group = endpoint_group(property);
    if (group == nullptr) return 1;
    char type[TOKA_VALUE_LEN], value[TOKA_VALUE_LEN] = {};
    interface_type(group, type);
    if (backend::same_text(type, "IPv4")) return store_and_answer(property, buffer, "0000:0000:0000:0000");
    if (gateway) {
        TOKA_get_nic_ipv6gateway(nullptr, group);
        backend::read_property(group, property->name, value);
    } else {
        // No query is made for the address itself. "N/A" is not empty, so answer_address passes it
        // on unchanged.
        backend::copy_value(value, "N/A");
    }
    return answer_address(property, buffer, value, "0000:0000:0000:0000");
}

}  // namespace

// The text is built from the PCI group of the adapter's first NIC function, and further functions
// do not change it. An adapter with no NIC function answers "N/A", while a function without a PCI
// group is an error.
uint32_t handle_PortControllerName(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t) {
    toka_node *adapter = adapter_of_niccim(property);
    if (adapter == nullptr) return 1;
    if (!has_nic_function(adapter)) return store_and_answer(property, buffer, "N/A");
    toka_node *pci = backend::child_group(get_first_instance(adapter, "NICPhysicalHBA"), "PCI");
    if (pci == nullptr) return 1;
    char bus[TOKA_VALUE_LEN], device[TOKA_VALUE_LEN];
    // Both reads must succeed before the name is rebuilt; bus 5 and device 0 give a text ending in
    // "5:0". Otherwise the property keeps what it held, and that is what the next line copies out.
    if (backend::read_property(pci, "BusNumber", bus) && backend::read_property(pci, "DeviceNumber", device))
        set_prop_val(property->parent, property->name, "Tarvek Trivanta at %s:%s", bus, device);
    return backend::copy_stored(property, buffer);
}

uint32_t handle_ControllerType(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t) {
    toka_node *adapter = adapter_of_niccim(property);
    if (adapter == nullptr) return 1;
    return store_and_answer(property, buffer, has_nic_function(adapter) ? "Ethernet" : "N/A");
}

uint32_t handle_ProtocolSupported(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t) {
    toka_node *adapter = adapter_of_niccim(property);
    if (adapter == nullptr) return 1;
    return store_and_answer(property, buffer, has_nic_function(adapter) ? "IEEE P802.3ae" : "N/A");
}

// Counts the NIC functions afresh on each call. An adapter without one answers "0", not "N/A" as
// its sibling properties do.
uint32_t handle_MaxSupportedController(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t) {
    toka_node *adapter = adapter_of_niccim(property);
    if (adapter == nullptr) return 1;
    int count = 0;
    // The callback returns true to go on to the next instance; false would end the count early.
    backend::for_each_instance(adapter, "NICPhysicalHBA", [&](toka_node *) {
        ++count;
        return true;
    });
    // Sixteen bytes hold any 32-bit int: at most 11 characters with the sign, plus the terminator.
    char text[16];
    snprintf(text, sizeof text, "%d", count);
    return store_and_answer(property, buffer, text);
}

uint32_t handle_ProtocolIfType(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t) {
    return store_and_answer(property, buffer, "Ethernet CSMA/CD");
}

uint32_t handle_LinkTechnology(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t) {
    return store_and_answer(property, buffer, "Ethernet");
}

uint32_t handle_Quilmar_NICPhysicalHBA_CIM_Capabilities(toka_node *property, char buffer[TOKA_VALUE_LEN],
                                                        uint32_t) {
    return store_and_answer(property, buffer, "LoadBalancing,FailOver,WakeOnLAN");
}

uint32_t handle_EnabledCapabilities(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t) {
    return store_and_answer(property, buffer, "LoadBalancing,FailOver,WakeOnLAN");
}

extern "C" {

// The name comes from IfName in the same group and no interface query runs here, so it is as
// current as the last update of that property.
uint32_t handle_CIM_IPProtocolEndPointName(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t) {
    toka_node *group = endpoint_group(property);
    if (group == nullptr) return 1;
    char name[TOKA_VALUE_LEN];
    if (!backend::read_property(group, "IfName", name)) backend::copy_value(name, "N/A");
    return store_and_answer(property, buffer, name);
}

uint32_t handle_CIM_IPProtocolIfType(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t) {
    toka_node *group = endpoint_group(property);
    if (group == nullptr) return 1;
    char type[TOKA_VALUE_LEN];
    interface_type(group, type);
    return store_and_answer(property, buffer, type);
}

uint32_t handle_CIM_IPv4Address(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t) {
    return ipv4_value(property, buffer, true);
}

uint32_t handle_NICPhysicalHBA_CIM_SubnetMask(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t) {
    return ipv4_value(property, buffer, false);
}

// Takes the same path as the subnet mask: the type check, a query that fills the group, then a
// read under the property's own name.
uint32_t handle_CIM_GateWay(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t) {
    toka_node *group = endpoint_group(property);
    if (group == nullptr) return 1;
    char type[TOKA_VALUE_LEN], value[TOKA_VALUE_LEN] = {};
    interface_type(group, type);
    if (backend::same_text(type, "IPv6")) return store_and_answer(property, buffer, "0.0.0.0");
    TOKA_get_nic_gateway(nullptr, group);
    backend::read_property(group, property->name, value);
    return answer_address(property, buffer, value, "0.0.0.0");
}

uint32_t handle_CIM_IPv6GateWay(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t) {
    return ipv6_value(property, buffer, true);
}

uint32_t handle_CIM_IPv6Address(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t) {
    return ipv6_value(property, buffer, false);
}

// The query updates the group and the stored text is then copied out as it stands. There is no
// "N/A" or zero fallback here.
uint32_t handle_CIM_AddressOrigin(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t) {
    toka_node *group = endpoint_group(property);
    if (group == nullptr) return 1;
    TOKA_get_address_origin(group);
    return backend::copy_stored(property, buffer);
}

}  // extern "C"
