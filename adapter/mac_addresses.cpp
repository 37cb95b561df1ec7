// A function's MAC addresses and MTU: the current address and MTU live from the adapter, the permanent
// one as the factory wrote it, the last configured address the adapter keeps across reboots, and the
// configured profile functions' addresses from the firmware's per-function list.
#include "adapter/mac_addresses.h"

#include <cstdio>
#include <cstring>

#include "adapter/exports.h"
#include "adapter/function_records.h"
#include "adapter/handlers.h"
#include "backend/addressing.h"
#include "backend/nic_services.h"
#include "backend/toolkit.h"
#include "backend/tree_helpers.h"
#include "engine/log.h"
#include "engine/status.h"
#include "engine/validators.h"
#include "firmware/codec.h"
#include "firmware/mac_records.h"
#include "firmware/pci_ids.h"
#include "firmware/state.h"
#include "firmware/wrappers.h"
#include "iscsi/exports.h"

using toka::backend::fail;

namespace {

using namespace toka;
using codec::View;

// Stores the six bytes as lower-case hex pairs joined by dashes: 0, 14, 30, 1, 2, 255 becomes
// "00-0e-1e-01-02-ff".
void store_mac(toka_node *group, const char *name, const uint8_t m[6]) {
    set_prop_val(group, name, "%02x-%02x-%02x-%02x-%02x-%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
}

// Works on a local copy, and a null text becomes an empty one before it is checked. The bytes in
// `out` may be used only when the result is true.
bool validated(const char *text, uint8_t out[6]) {
    char copy[TOKA_VALUE_LEN];
    backend::copy_value(copy, text != nullptr ? text : "");
    return validateMACAddress(copy, out) == 1;
}

// The permanent address shows the factory address as enumeration stored it.
uint32_t permanent_mac(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op) {
    if (op == TOKA_OP_SET) return fail(status::SettingUnsupportedInOs);
    // Operations other than get and set succeed without touching the buffer.
    if (op != TOKA_OP_GET) return 0;
    toka_node *group = backend::ancestor(property, 1);
    char factory[TOKA_VALUE_LEN];
    if (group == nullptr || !backend::read_property(group, "FactoryDefaultMACAddress", factory)) return 1;
    return backend::store_and_answer(property, buffer, factory);
}

// The legacy list's record of the function: pf_number text equal to the FunctionNumber text, NIC or
// iSCSI by the group's kind, pf_state 0. -1 when none.
int32_t legacy_record(View list, toka_node *function, const char *number) {
    // The group's name decides which personality to look for, because NIC and iSCSI records share
    // one list and can be told apart only by their type byte.
    const bool iscsi = backend::is_group_named(function, "iSCSIPhysicalHBA");
    int32_t found = -1;
    legacy::walk_list(list, legacy::kQmConf, [&](size_t i, View r) {
        char text[16];
        // The comparison is between texts, so the number has to be written just as FunctionNumber
        // holds it: function 10 becomes "0xa", which would not match "10" or "0x0a".
        snprintf(text, sizeof text, "0x%x", r.u8(legacy::kPfNumber));
        const uint8_t wanted = iscsi ? legacy::kPfTypeIscsi : legacy::kPfTypeNic;
        if (!backend::same_text(text, number) || r.u8(legacy::kPfType) != wanted ||
            r.u8(legacy::kPfState) != 0)
            return true;
        // The index is the record's place in the whole list, counting the non-PCI records that
        // walk_list skips. The MAC offsets are computed from that place, so an index among the
        // matches alone would point at another function's address.
        found = static_cast<int32_t>(i);
        return false;
    });
    return found;
}

// Reads the whole list through the function's own device index. The parent is dereferenced for the
// instance, so the function must have one.
bool read_qm_conf(toka_node *function, uint8_t list[legacy::kQmConf.size]) {
    toka_node *adapter = function->parent;
    const backend::Address a = backend::address_of(function);
    if (!a.has_device) return false;
    // Clearing first means that bytes the reply does not fill read as zero, so an unfilled count
    // gives an empty list and not leftover stack contents.
    std::memset(list, 0, legacy::kQmConf.size);
    return ioctl_get_qm_conf(a.qm_port_number, list, legacy::kQmConf.size, a.domain, a.phba_port,
                             get_qm_instance(adapter)) == 0;
}

// Reads the legacy list into `list` and finds the function's record in it (-1 when it has none). False
// when either group is missing or the function has no number, and with status 160 when the list cannot
// be read.
bool read_legacy_record(toka_node *function, toka_node *target, uint8_t list[legacy::kQmConf.size],
                        int32_t *record) {
    // The function number is fetched before the list, so a function without one costs no firmware
    // call.
    char number[TOKA_VALUE_LEN];
    if (function == nullptr || target == nullptr || !backend::function_number_text(function, number))
        return false;
    if (!read_qm_conf(function, list)) {
        fail(status::MacReadFailed);
        return false;
    }
    *record = legacy_record(View(list, legacy::kQmConf.size), function, number);
    return true;
}

// Where the record's MAC address stands in the legacy list, by the function's kind.
size_t legacy_mac_offset(toka_node *function, int32_t record) {
    // The caller must have ruled out a negative record and one above kLastMacRecord. Record 2
    // gives 52 × 3 + 12 = 168 for a NIC function and 172 for iSCSI, while record 15 would give
    // 844, beyond the 836-byte list.
    const size_t r = static_cast<size_t>(record);
    return backend::is_group_named(function, "iSCSIPhysicalHBA") ? legacy::iscsi_mac_offset(r)
                                                                 : legacy::nic_mac_offset(r);
}

// The function's own descriptor of the type: the first whose pf_number matches and that describes no
// virtual functions.
bool own_descriptor(uint8_t *reply, uint8_t type, uint32_t number, profile::Descriptor *out) {
    // The descriptor handed back holds a view into `reply` and not a copy of the bytes, so the
    // reply buffer has to outlive it. Descriptors that describe virtual functions can carry the
    // same pf_number and are passed over.
    bool found = false;
    profile::walk_profile(reply, profile::kReadSize, [&](profile::Descriptor &d) {
        if (d.type != type || d.pf_number() != number || d.vf_template()) return true;
        *out = d;
        found = true;
        return false;
    });
    return found;
}

}  // namespace

uint32_t handle_nic_MTUSize(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t) {
    toka_node *group = backend::ancestor(property, 1);
    const int32_t port = get_port_number(group);
    // The port is checked before the cast below, which would turn a negative number into a huge
    // unsigned one.
    if (group == nullptr || port < 0) return 1;
    if (TOKA_get_nic_mtusize(group, static_cast<uint32_t>(port)) != 0) return 1;
    return backend::copy_stored(property, buffer);
}

// A get has two steps: TOKA_get_nic_macaddress stores the live address in the group, then the
// stored text is copied to the buffer. When the first step fails the buffer is left alone, so an
// old address is not returned as current.
uint32_t handle_NICPhysicalHBA_MACAddress(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op) {
    toka_node *group = backend::ancestor(property, 1);
    if (group == nullptr) return 1;
    if (op == TOKA_OP_SET) return TOKA_set_nic_macaddress();
    if (op != TOKA_OP_GET) return 0;
    if (TOKA_get_nic_macaddress(group) != 0) return 1;
    return backend::copy_stored(property, buffer);
}

uint32_t handle_NICPhysicalHBA_PermanentMACAddress(toka_node *property, char buffer[TOKA_VALUE_LEN],
                                                   uint32_t op) {
    return permanent_mac(property, buffer, op);
}

uint32_t handle_iSCSIPhysicalHBA_Network_NICConfiguration_PermanentMACAddress(toka_node *property,
                                                                              char buffer[TOKA_VALUE_LEN],
                                                                              uint32_t op) {
    return permanent_mac(property, buffer, op);
}

// The operation code is unused. The group supplies the device address, and the property node is
// passed along with it to the function that reads the address.
uint32_t handle_iSCSIPhysicalHBA_Network_NICConfiguration_MACAddress(toka_node *property,
                                                                     char buffer[TOKA_VALUE_LEN], uint32_t) {
    toka_node *group = backend::ancestor(property, 1);
    const backend::Address a = backend::address_of(group);
    if (group == nullptr || !a.has_device) return 1;
    if (TOKA_get_iscsi_ntwk_mac(a.qm_port_number, a.domain, a.phba_port, group, property) != 0) return 1;
    return backend::copy_stored(property, buffer);
}

uint32_t handle_ProfileManagement_ConfiguredProfile_Port_Function_MACAddress(toka_node *property,
                                                                             char buffer[TOKA_VALUE_LEN],
                                                                             uint32_t) {
    toka_node *function = backend::ancestor(property, 1);
    toka_node *adapter = backend::ancestor(function, 4);  // Port, the profile tree, ProfileManagement
    if (adapter == nullptr) return 1;
    // A function in the configured profile is only a description, so the query goes out through
    // the adapter's first function.
    const backend::Address a = backend::address_of(backend::first_function(adapter));
    if (!a.has_device) return 1;
    char text[TOKA_VALUE_LEN];
    uint32_t number = 0;
    if (!backend::read_property(function, "FunctionNumber", text)) {
        pdebug(LOG_BACKEND, 3, "%s:Failed to get function number\n", __func__);
        return 1;
    }
    // The number has to be below TOKA_MAX_PF_NUMBER. It is checked here because it goes straight
    // into the firmware request as the function to look up.
    if (!backend::read_number(text, &number) || number > TOKA_MAX_PF_NUMBER - 1) {
        pdebug(LOG_BACKEND, 3, "%s:pf num is invalid\n", __func__);
        return 1;
    }
    // The same structure carries the request and the answer: the address type and the permanent
    // flag go in, and the address is read back from it after the call.
    fw::mac_list list{};
    codec::View l = list.view();
    l.put_u8(mac_list::kAddressType, mac_query::kFunctionList);
    l.put_u8(mac_list::kPermanent, 1);
    if (ioctl_get_macaddress_list(a.qm_port_number, list, a.domain, a.phba_port,
                                  get_the_protocol(get_qm_instance(adapter)), number) != 0)
        return fail(status::PermanentMacFailed);
    uint8_t mac[6];
    l.get_bytes(mac_list::kAddress, mac, sizeof mac);
    // Storing under the property's own name is what lets copy_stored find the text on the next
    // line.
    store_mac(function, property->name, mac);
    return backend::copy_stored(property, buffer);
}

extern "C" {

// `function` selects the record and `target` receives the text. They differ for iSCSI, where the
// address is shown in the NICConfiguration group below the function.
uint32_t TOKA_get_legacy_last_configured_mac(toka_node *function, toka_node *target) {
    uint8_t list[legacy::kQmConf.size];
    int32_t record = -1;
    if (!read_legacy_record(function, target, list, &record)) return 1;
    // No record, or the sixteenth, whose address places lie past the list: nothing to show.
    if (record < 0 || static_cast<size_t>(record) > legacy::kLastMacRecord)
        return fail(status::MacReadFailed);
    uint8_t mac[6];
    View(list, sizeof list).get_bytes(legacy_mac_offset(function, record), mac, sizeof mac);
    store_mac(target, "PermanentMACAddress", mac);
    return 0;
}

// The firmware takes the list only as a whole, so this reads it, replaces six bytes and writes all
// of it back, leaving the other functions' settings as they were read. The text is validated
// first, so a bad address causes no firmware traffic.
uint32_t TOKA_set_legacy_last_configured_mac(toka_node *function, toka_node *target, const char *text) {
    uint8_t mac[6];
    if (!validated(text, mac)) return fail(status::InvalidValueUseValid);
    uint8_t list[legacy::kQmConf.size];
    int32_t record = -1;
    if (!read_legacy_record(function, target, list, &record) || record < 0) return 1;
    if (static_cast<size_t>(record) > legacy::kLastMacRecord) return fail(status::MacWriteFailed);
    View(list, sizeof list).put_bytes(legacy_mac_offset(function, record), mac, sizeof mac);
    // The list was read through the function's own device index.
    const backend::Address a = backend::address_of(function);
    if (ioctl_set_qm_conf(a.qm_port_number, list, sizeof list, a.domain, a.phba_port,
                          get_qm_instance(function->parent)) != 0)
        return fail(status::MacWriteFailed);
    return 0;
}

// Chooses between two sources by adapter type: QM2 keeps the address in the legacy list, and the
// others keep it in the profile descriptor of the function.
uint32_t TOKA_get_last_configured_mac(toka_node *function, toka_node *target, uint32_t,
                                      uint32_t driver_type) {
    if (function == nullptr || target == nullptr || function->parent == nullptr) return 1;
    if (driver_type != TRANSPORT_NIC && driver_type != TRANSPORT_ISCSI) return 1;
    toka_node *adapter = function->parent;
    if (get_qm_type(adapter) == pci::kQmTypeQM2) return TOKA_get_legacy_last_configured_mac(function, target);
    char text[TOKA_VALUE_LEN];
    uint32_t number = 0;
    if (!backend::function_number_text(function, text) || !backend::read_number(text, &number)) return 1;
    const uint8_t type = driver_type == TRANSPORT_NIC ? profile::kNic : profile::kIscsi;
    backend::FwBuffer reply(TOKA_get_profile(adapter, profile::kConfigured, 0, 0));
    if (!reply) return 1;
    profile::Descriptor d{0, 0, View(nullptr, 0)};
    // A function without a descriptor of its own is not an error for reading: the result is 0 and
    // the target's property keeps the value it had. The setter below treats the same case as a
    // failure.
    if (!own_descriptor(reply.data(), type, number, &d)) return 0;
    profile::ChannelLayout layout;
    // The place of the MAC address inside a descriptor depends on its type, so the layout is
    // looked up and no fixed offset is used.
    profile::channel_layout(type, &layout);
    uint8_t mac[6];
    d.bytes.get_bytes(layout.mac, mac, sizeof mac);
    store_mac(target, "PermanentMACAddress", mac);
    return 0;
}

// Builds a one-descriptor edit from the function's existing descriptor and sends it. Starting from
// the existing bytes keeps the settings that are not being changed.
uint32_t TOKA_set_last_configured_mac(toka_node *function, toka_node *target, const char *text,
                                      uint32_t driver_type) {
    if (function == nullptr || target == nullptr || function->parent == nullptr) return 1;
    if (driver_type != TRANSPORT_NIC && driver_type != TRANSPORT_ISCSI) return 1;
    toka_node *adapter = function->parent;
    if (get_qm_type(adapter) == pci::kQmTypeQM2)
        return TOKA_set_legacy_last_configured_mac(function, target, text);
    uint8_t mac[6];
    if (!validated(text, mac)) return fail(status::InvalidValueUseValid);
    char number_text[TOKA_VALUE_LEN];
    uint32_t number = 0;
    if (!backend::function_number_text(function, number_text) || !backend::read_number(number_text, &number))
        return 1;
    // The edit starts from the kCurrent profile, whereas TOKA_get_last_configured_mac reads
    // kConfigured.
    backend::FwBuffer reply(TOKA_get_profile(adapter, profile::kCurrent, 0, 0));
    if (!reply) return 1;
    const uint8_t type = driver_type == TRANSPORT_NIC ? profile::kNic : profile::kIscsi;
    profile::Descriptor d{0, 0, View(nullptr, 0)};
    // Without the function's own descriptor there is nothing the firmware could change.
    if (!own_descriptor(reply.data(), type, number, &d)) return fail(status::MacWriteFailed);
    uint8_t request[profile::kEditSize];
    View edit = profile::begin_edit(request, sizeof request, d);
    // Only the request bits are replaced: the bits in kRequestFlags are cleared, 0x02 is set, and
    // the remaining flags stay as the descriptor had them.
    edit.put_u8(profile::kFlags,
                static_cast<uint8_t>((edit.u8(profile::kFlags) & ~profile::kRequestFlags) | 0x02));
    // The function number takes the low 10 bits of the word and the upper six belong to other
    // settings. With 0xFC05 in the field and function 3 the result is 0xFC00 | 3 = 0xFC03.
    edit.put_u16(profile::kPfNumber,
                 static_cast<uint16_t>((edit.u16(profile::kPfNumber) & ~0x3FF) | (number & 0x3FF)));
    profile::ChannelLayout layout;
    profile::channel_layout(type, &layout);
    edit.put_bytes(layout.mac, mac, sizeof mac);
    backend::Address a = backend::address_of(function);
    if (!a.has_device) a = backend::Address{};  // no device index of its own: device 0, domain 0, port 0
    // Only a NIC descriptor gets its port number set here. It fills the low six bits and the top
    // two are kept: 0xC1 with port 2 becomes 0xC2.
    if (type == profile::kNic)
        edit.put_u8(layout.link_number,
                    static_cast<uint8_t>((edit.u8(layout.link_number) & ~0x3F) | (a.phba_port & 0x3F)));
    if (ioctl_set_profile_config(a.qm_port_number, request, sizeof request, a.domain, a.phba_port,
                                 driver_type) != 0)
        return fail(status::MacWriteFailed);
    return 0;
}

}  // extern "C"

namespace {

// Resets the stored address of the function to its factory address, read from the factory list.
uint32_t reset_mac(toka_node *function, toka_node *target, toka_node *action, uint32_t transport) {
    // Works in three steps whose order matters: read the factory address, have the adapter store
    // it, and only then change the shown property. A failure in either of the first two leaves the
    // tree showing the old address.
    char text[TOKA_VALUE_LEN];
    uint32_t number = 0;
    if (!backend::function_number_text(function, text) || !backend::read_number(text, &number)) return 1;
    // The device address comes from the action node, while the function node supplies only the
    // number.
    const backend::Address a = backend::address_of(action);
    if (!a.has_device) return 1;
    fw::mac_query query{};
    query.view().put_u8(mac_query::kAddressType, mac_query::kFunctionList);
    // The factory list holds PCI functions 0 to 7.
    if (number >= mac_query::kListedFunctions ||
        ioctl_get_mac_query(a.qm_port_number, query, a.domain, a.phba_port, transport) != 0)
        return fail(status::FactoryMacFailed);
    uint8_t m[6];
    // The addresses lie at a fixed stride indexed by function number. The range check above runs
    // before the firmware call, so this offset is not computed for a function the list does not
    // hold.
    query.view().get_bytes(mac_query::kFunctionAddresses + mac_query::kFunctionStride * number, m, sizeof m);
    // Six pairs of digits and five dashes make 17 characters, plus the terminator. The address
    // goes back to text because the setter accepts text and validates it again.
    char mac[18];
    snprintf(mac, sizeof mac, "%02x-%02x-%02x-%02x-%02x-%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
    if (TOKA_set_last_configured_mac(function, target, mac, transport == TRANSPORT_NIC ? 2 : 1) != 0)
        return 1;
    set_prop_val(target, "PermanentMACAddress", "%s", mac);
    // The call still returns 0. The status tells the user that the new address takes effect after
    // a reboot.
    toka_set_status(status::ChangedRebootToApply);
    return 0;
}

}  // namespace

// For a NIC function the record's owner and the group showing the address are the same node, so it
// is passed twice. The node comes from the action's parent; `group` is only checked for null.
extern "C" uint32_t do_NICPhysicalHBA_ResetMACAddress(toka_node *group, toka_node *action) {
    if (group == nullptr || action == nullptr) return 1;
    toka_node *function = action->parent;
    return reset_mac(function, function, action, TRANSPORT_NIC);
}

extern "C" uint32_t do_iSCSIPhysicalHBA_Network_NICConfiguration_ResetMACAddress(toka_node *group,
                                                                                 toka_node *action) {
    if (group == nullptr || action == nullptr) return 1;
    // Here the two nodes differ: the address is shown in the NICConfiguration group, while the
    // function number belongs to the iSCSI function two levels above it.
    toka_node *nic_configuration = action->parent;
    toka_node *function = backend::ancestor(nic_configuration, 2);  // Network, then the iSCSI function
    if (function == nullptr) return 1;
    return reset_mac(function, nic_configuration, action, TRANSPORT_ISCSI);
}
