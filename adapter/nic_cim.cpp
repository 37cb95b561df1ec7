// The CIM-style identity texts of the adapter's NICCIM group and of each NIC function's CIM group, and
// the IP endpoint handlers of a NIC function, which this host answers with what its interface queries
// give.
#include "adapter/nic_cim.h"

#include <strings.h>

#include <cstdio>

#include "adapter/common.h"
#include "backend/nic_services.h"
#include "backend/tree_helpers.h"
#include "engine/tree.h"

namespace {

using toka::adapter::store_and_answer;

toka_node *adapter_of_niccim(toka_node *property) {
    return property != nullptr && property->parent != nullptr ? property->parent->parent : nullptr;
}

bool has_nic_function(toka_node *adapter) {
    toka_node *nic = get_first_instance(adapter, "NICPhysicalHBA");
    return nic != nullptr && toka::backend::instance_number(nic) >= 0;
}

// The function group of a CIM property: the property's group, or the NIC function above a CIM group.
toka_node *endpoint_group(toka_node *property) {
    return property != nullptr ? property->parent : nullptr;
}

// The interface type decides which address families the endpoint has.
void interface_type(toka_node *group, char out[256]) {
    TOKA_get_nic_iftype(nullptr, group);
    if (!toka::adapter::read_property(group, "IPProtocolIfType", out)) snprintf(out, 256, "N/A");
}

uint32_t ipv4_value(toka_node *property, char buffer[256], bool address) {
    toka_node *group = endpoint_group(property);
    if (group == nullptr) return 1;
    char type[256], value[256] = {};
    interface_type(group, type);
    if (strcasecmp(type, "IPv6") == 0) return store_and_answer(property, buffer, "0.0.0.0");
    if (address) {
        TOKA_get_nic_ipaddress(nullptr, value);
    } else {
        TOKA_get_nic_subnetmask(nullptr, group);
        toka::adapter::read_property(group, property->name, value);
    }
    return store_and_answer(property, buffer, value[0] != '\0' ? value : "0.0.0.0");
}

uint32_t ipv6_value(toka_node *property, char buffer[256], bool gateway) {
    toka_node *group = endpoint_group(property);
    if (group == nullptr) return 1;
    char type[256], value[256] = {};
    interface_type(group, type);
    if (strcasecmp(type, "IPv4") == 0) return store_and_answer(property, buffer, "0000:0000:0000:0000");
    if (gateway) {
        TOKA_get_nic_ipv6gateway(nullptr, group);
        toka::adapter::read_property(group, property->name, value);
    } else {
        snprintf(value, sizeof value, "N/A");
    }
    return store_and_answer(property, buffer, value[0] != '\0' ? value : "0000:0000:0000:0000");
}

}  // namespace

uint32_t handle_PortControllerName(toka_node *property, char buffer[256], uint32_t) {
    using namespace toka;
    toka_node *adapter = adapter_of_niccim(property);
    if (adapter == nullptr) return 1;
    if (!has_nic_function(adapter)) return store_and_answer(property, buffer, "N/A");
    toka_node *pci = backend::child_group(get_first_instance(adapter, "NICPhysicalHBA"), "PCI");
    if (pci == nullptr) return 1;
    char bus[256], device[256];
    if (adapter::read_property(pci, "BusNumber", bus) && adapter::read_property(pci, "DeviceNumber", device))
        set_prop_val(property->parent, property->name, "Tarvek Trivanta at %s:%s", bus, device);
    return adapter::answer_stored(property, buffer);
}

uint32_t handle_ControllerType(toka_node *property, char buffer[256], uint32_t) {
    toka_node *adapter = adapter_of_niccim(property);
    if (adapter == nullptr) return 1;
    return store_and_answer(property, buffer, has_nic_function(adapter) ? "Ethernet" : "N/A");
}

uint32_t handle_ProtocolSupported(toka_node *property, char buffer[256], uint32_t) {
    toka_node *adapter = adapter_of_niccim(property);
    if (adapter == nullptr) return 1;
    return store_and_answer(property, buffer, has_nic_function(adapter) ? "IEEE P802.3ae" : "N/A");
}

uint32_t handle_MaxSupportedController(toka_node *property, char buffer[256], uint32_t) {
    toka_node *adapter = adapter_of_niccim(property);
    if (adapter == nullptr) return 1;
    int count = 0;
    toka::backend::for_each_instance(adapter, "NICPhysicalHBA", [&](toka_node *) {
        ++count;
        return true;
    });
    char text[16];
    snprintf(text, sizeof text, "%d", count);
    return store_and_answer(property, buffer, text);
}

uint32_t handle_ProtocolIfType(toka_node *property, char buffer[256], uint32_t) {
    return store_and_answer(property, buffer, "Ethernet CSMA/CD");
}

uint32_t handle_LinkTechnology(toka_node *property, char buffer[256], uint32_t) {
    return store_and_answer(property, buffer, "Ethernet");
}

uint32_t handle_Quilmar_NICPhysicalHBA_CIM_Capabilities(toka_node *property, char buffer[256], uint32_t) {
    return store_and_answer(property, buffer, "LoadBalancing,FailOver,WakeOnLAN");
}

uint32_t handle_EnabledCapabilities(toka_node *property, char buffer[256], uint32_t) {
    return store_and_answer(property, buffer, "LoadBalancing,FailOver,WakeOnLAN");
}

extern "C" {

uint32_t handle_CIM_IPProtocolEndPointName(toka_node *property, char buffer[256], uint32_t) {
    toka_node *group = endpoint_group(property);
    if (group == nullptr) return 1;
    char name[256];
    if (!toka::adapter::read_property(group, "IfName", name)) snprintf(name, sizeof name, "N/A");
    return store_and_answer(property, buffer, name);
}

uint32_t handle_CIM_IPProtocolIfType(toka_node *property, char buffer[256], uint32_t) {
    toka_node *group = endpoint_group(property);
    if (group == nullptr) return 1;
    char type[256];
    interface_type(group, type);
    return store_and_answer(property, buffer, type);
}

uint32_t handle_CIM_IPv4Address(toka_node *property, char buffer[256], uint32_t) {
    return ipv4_value(property, buffer, true);
}

uint32_t handle_NICPhysicalHBA_CIM_SubnetMask(toka_node *property, char buffer[256], uint32_t) {
    return ipv4_value(property, buffer, false);
}

uint32_t handle_CIM_GateWay(toka_node *property, char buffer[256], uint32_t) {
    toka_node *group = endpoint_group(property);
    if (group == nullptr) return 1;
    char type[256], value[256] = {};
    interface_type(group, type);
    if (strcasecmp(type, "IPv6") == 0) return store_and_answer(property, buffer, "0.0.0.0");
    TOKA_get_nic_gateway(nullptr, group);
    toka::adapter::read_property(group, property->name, value);
    return store_and_answer(property, buffer, value[0] != '\0' ? value : "0.0.0.0");
}

uint32_t handle_CIM_IPv6GateWay(toka_node *property, char buffer[256], uint32_t) {
    return ipv6_value(property, buffer, true);
}

uint32_t handle_CIM_IPv6Address(toka_node *property, char buffer[256], uint32_t) {
    return ipv6_value(property, buffer, false);
}

uint32_t handle_CIM_AddressOrigin(toka_node *property, char buffer[256], uint32_t) {
    toka_node *group = endpoint_group(property);
    if (group == nullptr) return 1;
    TOKA_get_address_origin(group);
    return toka::adapter::answer_stored(property, buffer);
}

}  // extern "C"
