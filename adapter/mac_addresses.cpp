// A function's MAC addresses and MTU: the current address and MTU live from the adapter, the permanent
// one as the factory wrote it, the last configured address the adapter keeps across reboots, and the
// configured profile functions' addresses from the firmware's per-function list.
#include "adapter/mac_addresses.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "adapter/common.h"
#include "adapter/exports.h"
#include "adapter/function_records.h"
#include "adapter/iscsi_nic_configuration.h"
#include "adapter/nic_phba.h"
#include "adapter/profiles.h"
#include "backend/addressing.h"
#include "backend/nic_services.h"
#include "backend/tree_helpers.h"
#include "engine/log.h"
#include "engine/status.h"
#include "engine/validators.h"
#include "firmware/codec.h"
#include "firmware/pci_ids.h"
#include "firmware/state.h"
#include "firmware/wrappers.h"
#include "iscsi/exports.h"

namespace {

using toka::codec::View;

constexpr size_t kMacQuerySize = 72;
constexpr size_t kMacListSize = 532;

void status_160() {
    toka_set_last_status(
        160,
        "Failed to get MACAddress. Application internal error occurred. Please check toka2d.log "
        "file for more information.");
}
void status_161() {
    toka_set_last_status(
        161,
        "Failed to set MACAddress. Application internal error occurred. Please check toka2d.log "
        "file for more information.");
}
void status_17() {
    toka_set_last_status(17, "Invalid value. Please use valid value.");
}

void store_mac(toka_node *group, const char *name, const uint8_t m[6]) {
    set_prop_val(group, name, "%02x-%02x-%02x-%02x-%02x-%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
}

bool validated(const char *text, uint8_t out[6]) {
    char copy[256];
    snprintf(copy, sizeof copy, "%s", text != nullptr ? text : "");
    return validateMACAddress(copy, out) == 1;
}

uint32_t refuse_set() {
    toka_set_last_status(70, "Setting this property is not supported in this OS.");
    return 1;
}

// The permanent address shows the factory address as enumeration stored it.
uint32_t permanent_mac(toka_node *property, char buffer[256], uint32_t op) {
    if (op == 1) return refuse_set();
    if (op != 0) return 0;
    toka_node *group = property != nullptr ? property->parent : nullptr;
    char factory[256];
    if (group == nullptr || !toka::adapter::read_property(group, "FactoryDefaultMACAddress", factory))
        return 1;
    return toka::adapter::store_and_answer(property, buffer, factory);
}

// The legacy list's record of the function: pf_number text equal to the FunctionNumber text, NIC or
// iSCSI by the group's kind, pf_state 0. -1 when none.
int32_t legacy_record(View list, toka_node *function, const char *number) {
    const bool iscsi = toka::backend::is_group_named(function, "iSCSIPhysicalHBA");
    int32_t found = -1;
    toka::legacy::walk_list(list, toka::legacy::kQmConf, [&](size_t i, View r) {
        char text[16];
        snprintf(text, sizeof text, "0x%x", r.u8(toka::legacy::kPfNumber));
        const uint8_t wanted = iscsi ? toka::legacy::kPfTypeIscsi : toka::legacy::kPfTypeNic;
        if (strcasecmp(text, number) != 0 || r.u8(toka::legacy::kPfType) != wanted ||
            r.u8(toka::legacy::kPfState) != 0)
            return true;
        found = static_cast<int32_t>(i);
        return false;
    });
    return found;
}

bool read_qm_conf(toka_node *function, uint8_t list[836]) {
    toka_node *adapter = function->parent;
    toka::adapter::Address a;
    if (!toka::adapter::address_of(function, &a)) return false;
    std::memset(list, 0, toka::legacy::kQmConf.size);
    return ioctl_get_qm_conf(a.port, list, toka::legacy::kQmConf.size, a.domain, a.phba_port,
                             get_qm_instance(adapter)) == 0;
}

// Reads the legacy list into `list` and finds the function's record in it (-1 when it has none). False
// when either group is missing or the function has no number, and with status 160 when the list cannot
// be read.
bool read_legacy_record(toka_node *function, toka_node *target, uint8_t list[836], int32_t *record) {
    char number[256];
    if (function == nullptr || target == nullptr || !toka::adapter::function_number_text(function, number))
        return false;
    if (!read_qm_conf(function, list)) {
        status_160();
        return false;
    }
    *record = legacy_record(View(list, toka::legacy::kQmConf.size), function, number);
    return true;
}

// Where the record's MAC address stands in the legacy list, by the function's kind.
size_t legacy_mac_offset(toka_node *function, int32_t record) {
    const size_t r = static_cast<size_t>(record);
    return toka::backend::is_group_named(function, "iSCSIPhysicalHBA") ? toka::legacy::iscsi_mac_offset(r)
                                                                       : toka::legacy::nic_mac_offset(r);
}

// The function's own descriptor of the type: the first whose pf_number matches and that describes no
// virtual functions.
bool own_descriptor(uint8_t *reply, uint8_t type, uint32_t number, toka::profile::Descriptor *out) {
    bool found = false;
    toka::profile::walk_profile(reply, toka::profile::kReadSize, [&](toka::profile::Descriptor &d) {
        if (d.type != type || d.pf_number() != number || d.vf_template()) return true;
        *out = d;
        found = true;
        return false;
    });
    return found;
}

}  // namespace

uint32_t handle_nic_MTUSize(toka_node *property, char buffer[256], uint32_t) {
    toka_node *group = property != nullptr ? property->parent : nullptr;
    const int32_t port = get_port_number(group);
    if (group == nullptr || port < 0) return 1;
    if (TOKA_get_nic_mtusize(group, static_cast<uint32_t>(port)) != 0) return 1;
    return toka::adapter::answer_stored(property, buffer);
}

uint32_t handle_NICPhysicalHBA_MACAddress(toka_node *property, char buffer[256], uint32_t op) {
    toka_node *group = property != nullptr ? property->parent : nullptr;
    if (group == nullptr) return 1;
    if (op == 1) return TOKA_set_nic_macaddress();
    if (op != 0) return 0;
    if (TOKA_get_nic_macaddress(group) != 0) return 1;
    return toka::adapter::answer_stored(property, buffer);
}

uint32_t handle_NICPhysicalHBA_PermanentMACAddress(toka_node *property, char buffer[256], uint32_t op) {
    return permanent_mac(property, buffer, op);
}

uint32_t handle_iSCSIPhysicalHBA_Network_NICConfiguration_PermanentMACAddress(toka_node *property,
                                                                              char buffer[256], uint32_t op) {
    return permanent_mac(property, buffer, op);
}

uint32_t handle_iSCSIPhysicalHBA_Network_NICConfiguration_MACAddress(toka_node *property, char buffer[256],
                                                                     uint32_t) {
    toka_node *group = property != nullptr ? property->parent : nullptr;
    toka::adapter::Address a;
    if (group == nullptr || !toka::adapter::address_of(group, &a)) return 1;
    if (TOKA_get_iscsi_ntwk_mac(a.port, a.domain, a.phba_port, group, property) != 0) return 1;
    return toka::adapter::answer_stored(property, buffer);
}

uint32_t handle_ProfileManagement_ConfiguredProfile_Port_Function_MACAddress(toka_node *property,
                                                                             char buffer[256], uint32_t) {
    using namespace toka;
    toka_node *function = adapter::ancestor(property, 1);
    toka_node *adapter = adapter::ancestor(function, 4);  // Port, the profile tree, ProfileManagement
    if (adapter == nullptr) return 1;
    toka_node *first = adapter::first_function(adapter);
    adapter::Address a;
    if (!adapter::address_of(first, &a)) return 1;
    char text[256];
    uint32_t number = 0;
    if (!adapter::read_property(function, "FunctionNumber", text)) {
        pdebug(LOG_BACKEND, 3, "%s:Failed to get function number\n", __func__);
        return 1;
    }
    if (!adapter::parse_number(text, 0, &number) || number > TOKA_MAX_PF_NUMBER - 1) {
        pdebug(LOG_BACKEND, 3, "%s:pf num is invalid\n", __func__);
        return 1;
    }
    uint8_t list[kMacListSize] = {};
    list[0] = 9;
    list[1] = 1;
    if (ioctl_get_macaddress_list(a.port, list, a.domain, a.phba_port,
                                  get_the_protocol(get_qm_instance(adapter)), number) != 0) {
        toka_set_last_status(
            76,
            "Failed to get permanent MAC address. Application internal error occurred. Please "
            "check toka2d.log file for more information.");
        return 1;
    }
    store_mac(function, property->name, list + 2);
    return adapter::answer_stored(property, buffer);
}

extern "C" {

uint32_t TOKA_get_legacy_last_configured_mac(toka_node *function, toka_node *target) {
    using namespace toka;
    uint8_t list[836];
    int32_t record = -1;
    if (!read_legacy_record(function, target, list, &record)) return 1;
    // No record, or the sixteenth, whose address places lie past the list: nothing to show.
    if (record < 0 || static_cast<size_t>(record) > legacy::kLastMacRecord) {
        status_160();
        return 1;
    }
    uint8_t mac[6];
    View(list, sizeof list).get_bytes(legacy_mac_offset(function, record), mac, sizeof mac);
    store_mac(target, "PermanentMACAddress", mac);
    return 0;
}

uint32_t TOKA_set_legacy_last_configured_mac(toka_node *function, toka_node *target, const char *text) {
    using namespace toka;
    uint8_t mac[6];
    if (!validated(text, mac)) {
        status_17();
        return 1;
    }
    uint8_t list[836];
    int32_t record = -1;
    if (!read_legacy_record(function, target, list, &record) || record < 0) return 1;
    if (static_cast<size_t>(record) > legacy::kLastMacRecord) {
        status_161();
        return 1;
    }
    View(list, sizeof list).put_bytes(legacy_mac_offset(function, record), mac, sizeof mac);
    adapter::Address a;
    adapter::address_of(function, &a);
    if (ioctl_set_qm_conf(a.port, list, sizeof list, a.domain, a.phba_port,
                          get_qm_instance(function->parent)) != 0) {
        status_161();
        return 1;
    }
    return 0;
}

uint32_t TOKA_get_last_configured_mac(toka_node *function, toka_node *target, uint32_t,
                                      uint32_t driver_type) {
    using namespace toka;
    if (function == nullptr || target == nullptr || function->parent == nullptr) return 1;
    if (driver_type != TRANSPORT_NIC && driver_type != TRANSPORT_ISCSI) return 1;
    toka_node *adapter = function->parent;
    if (get_qm_type(adapter) == pci::kQmTypeQM2) return TOKA_get_legacy_last_configured_mac(function, target);
    char text[256];
    uint32_t number = 0;
    if (!adapter::function_number_text(function, text) || !adapter::parse_number(text, 0, &number)) return 1;
    const uint8_t type = driver_type == TRANSPORT_NIC ? profile::kNic : profile::kIscsi;
    adapter::Block reply(TOKA_get_profile(adapter, profile::kConfigured, 0, 0));
    if (!reply) return 1;
    profile::Descriptor d{0, 0, View(nullptr, 0)};
    if (!own_descriptor(reply.get(), type, number, &d)) return 0;
    profile::ChannelLayout layout;
    profile::channel_layout(type, &layout);
    uint8_t mac[6];
    d.bytes.get_bytes(layout.mac, mac, sizeof mac);
    store_mac(target, "PermanentMACAddress", mac);
    return 0;
}

uint32_t TOKA_set_last_configured_mac(toka_node *function, toka_node *target, const char *text,
                                      uint32_t driver_type) {
    using namespace toka;
    if (function == nullptr || target == nullptr || function->parent == nullptr) return 1;
    if (driver_type != TRANSPORT_NIC && driver_type != TRANSPORT_ISCSI) return 1;
    toka_node *adapter = function->parent;
    if (get_qm_type(adapter) == pci::kQmTypeQM2)
        return TOKA_set_legacy_last_configured_mac(function, target, text);
    uint8_t mac[6];
    if (!validated(text, mac)) {
        status_17();
        return 1;
    }
    char number_text[256];
    uint32_t number = 0;
    if (!adapter::function_number_text(function, number_text) ||
        !adapter::parse_number(number_text, 0, &number))
        return 1;
    adapter::Block reply(TOKA_get_profile(adapter, profile::kCurrent, 0, 0));
    if (!reply) return 1;
    const uint8_t type = driver_type == TRANSPORT_NIC ? profile::kNic : profile::kIscsi;
    profile::Descriptor d{0, 0, View(nullptr, 0)};
    // Without the function's own descriptor there is nothing the firmware could change.
    if (!own_descriptor(reply.get(), type, number, &d)) {
        status_161();
        return 1;
    }
    uint8_t request[profile::kEditSize];
    View edit = profile::begin_edit(request, sizeof request, d);
    edit.put_u8(profile::kFlags,
                static_cast<uint8_t>((edit.u8(profile::kFlags) & ~profile::kRequestFlags) | 0x02));
    edit.put_u16(profile::kPfNumber,
                 static_cast<uint16_t>((edit.u16(profile::kPfNumber) & ~0x3FF) | (number & 0x3FF)));
    profile::ChannelLayout layout;
    profile::channel_layout(type, &layout);
    edit.put_bytes(layout.mac, mac, sizeof mac);
    adapter::Address a;
    adapter::address_of(function, &a);
    if (type == profile::kNic)
        edit.put_u8(layout.link_number,
                    static_cast<uint8_t>((edit.u8(layout.link_number) & ~0x3F) | (a.phba_port & 0x3F)));
    if (ioctl_set_profile_config(a.port, request, sizeof request, a.domain, a.phba_port, driver_type) != 0) {
        status_161();
        return 1;
    }
    return 0;
}

}  // extern "C"

namespace {

// Resets the stored address of the function to its factory address, read from the factory list.
uint32_t reset_mac(toka_node *function, toka_node *target, toka_node *action, uint32_t transport) {
    using namespace toka;
    char text[256];
    uint32_t number = 0;
    if (!adapter::function_number_text(function, text) || !adapter::parse_number(text, 0, &number)) return 1;
    adapter::Address a;
    if (!adapter::address_of(action, &a)) return 1;
    uint8_t query[kMacQuerySize] = {};
    query[0] = 9;
    // The factory list holds PCI functions 0 to 7.
    if (number > 7 || ioctl_get_mac_query(a.port, query, a.domain, a.phba_port, transport) != 0) {
        toka_set_last_status(159,
                             "Failed to retrieve the factory default MAC address for the given function. "
                             "Application internal error occurred. Please check toka2d.log file for more "
                             "information.");
        return 1;
    }
    const uint8_t *m = query + 10 + 8 * number;
    char mac[18];
    snprintf(mac, sizeof mac, "%02x-%02x-%02x-%02x-%02x-%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
    if (TOKA_set_last_configured_mac(function, target, mac, transport == TRANSPORT_NIC ? 2 : 1) != 0)
        return 1;
    set_prop_val(target, "PermanentMACAddress", "%s", mac);
    toka_set_last_status(
        304,
        "User requested configuration changed successfully. Please reboot your system for the "
        "changes to take effect.");
    return 0;
}

}  // namespace

extern "C" uint32_t do_NICPhysicalHBA_ResetMACAddress(toka_node *group, toka_node *action) {
    if (group == nullptr || action == nullptr) return 1;
    toka_node *function = action->parent;
    return reset_mac(function, function, action, TRANSPORT_NIC);
}

extern "C" uint32_t do_iSCSIPhysicalHBA_Network_NICConfiguration_ResetMACAddress(toka_node *group,
                                                                                 toka_node *action) {
    if (group == nullptr || action == nullptr) return 1;
    toka_node *nic_configuration = action->parent;
    toka_node *network = nic_configuration != nullptr ? nic_configuration->parent : nullptr;
    toka_node *function = network != nullptr ? network->parent : nullptr;
    if (function == nullptr) return 1;
    return reset_mac(function, nic_configuration, action, TRANSPORT_ISCSI);
}
