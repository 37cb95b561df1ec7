// The IPv4 side of an iSCSI function's interface: the interface refresh that fills TCPIPConfiguration,
// the gateway, the address, DHCP, VLAN and ping actions, and the NIC-parameter and MAC queries that
// fill NICConfiguration.
#include <cstdio>
#include <cstring>

#include "backend/addressing.h"
#include "backend/conversions.h"
#include "backend/toolkit.h"
#include "backend/tree_helpers.h"
#include "engine/log.h"
#include "engine/status.h"
#include "engine/tree.h"
#include "engine/validators.h"
#include "firmware/codec.h"
#include "firmware/mac_records.h"
#include "firmware/qos_records.h"
#include "firmware/state.h"
#include "firmware/wrappers.h"
#include "iscsi/exports.h"
#include "iscsi/handlers.h"
#include "iscsi/interfaces.h"
#include "iscsi/session_boot.h"
#include "iscsi/tcpip_records.h"

using toka::codec::View;
using namespace toka::iscsi;
using namespace toka::backend;

namespace {

// The speed code from the NIC parameters is the index here, so the order of the entries is the
// mapping: code 3 reads "1Gb".
const char *const kMaxSpeedTexts[] = {"Unknown", "less than 1Mb", "less than 1Gb", "1Gb",
                                      "10Gb",    "20Gb",          "40Gb"};

void ipv4_text(const uint8_t *a, char out[20]) {
    snprintf(out, 20, "%d.%d.%d.%d", a[0], a[1], a[2], a[3]);
}

// Gives two answers: the return value says whether the text is True, and result is 0 when the
// property could be read and 1 when not. A false return means that DHCP is off only when result is
// 0.
bool dhcp_is_on(toka_node *tcpip, uint32_t *result) {
    char dhcp[TOKA_VALUE_LEN];
    *result = read_property(tcpip, "DHCPEnabled", dhcp) ? 0 : 1;
    return same_text(dhcp, "True");
}

}  // namespace

namespace toka::iscsi {

// The output is cleared first, so bytes that the validator does not write are zero. The validator
// takes a writable buffer, hence the copy of the const text. The mode goes through unchanged:
// callers here pass 1 for an address, 5 for a new mask and 0 for a stored one.
bool ipv4_bytes(const char *text, uint32_t mode, uint8_t out[16]) {
    std::memset(out, 0, 16);
    char copy[TOKA_VALUE_LEN];
    snprintf(copy, sizeof copy, "%s", text);
    return validateIPAddress(copy, out, mode) == 1;
}

uint32_t get_interface_ids(const Address &a, FwBuffer &ids) {
    if (!ids.ok()) return allocation_failed();
    if (ioctl_get_all_if_id(a.qm_port_number, ids.data(), static_cast<uint32_t>(ids.size()), a.domain,
                            a.phba_port) == 0)
        return 0;
    return fail(toka::status::NoInterfaceIds);
}

// One buffer serves as request and reply. The type word at offset 4 is where the reply has its
// VLAN word, so read that only after the call. Version 1 picks the v1 call, other values the plain
// one. The raw call status is returned; reporting it, and checking the allocation beforehand, is
// left to the caller.
uint32_t get_interface_info(const Address &a, uint32_t interface_handle, uint32_t type, uint32_t version,
                            FwBuffer &info) {
    View r(info.data(), info.size());
    r.put_u32(net::kIfInfoHandle, interface_handle);
    r.put_u32(net::kIfInfoType, type);
    return version == 1
               ? ioctl_get_if_info_params_v1(a.qm_port_number, info.data(),
                                             static_cast<uint32_t>(info.size()), a.domain, a.phba_port)
               : ioctl_get_if_info_params(a.qm_port_number, info.data(), static_cast<uint32_t>(info.size()),
                                          a.domain, a.phba_port);
}

// The reply buffer has a 16-byte head and 40-byte records, so (1296 - 16) / 40 = 32 fit: a count
// of 32 passes, 33 is logged and refused. Ask this before using the firmware's count, or a walk
// over the records could leave the buffer.
bool address_records_fit(uint32_t count, const char *caller) {
    if (count <= net::kIfInfoMaxRecords) return true;
    pdebug(LOG_BACKEND, 3, "%s: the reply counts %u address records, more than it holds\n", caller, count);
    return false;
}

uint32_t get_gateway(const Address &a, uint32_t type, fw::default_gateway_query &reply) {
    reply = {};
    reply.view().put_u32(net::kGatewayGetType, type);
    if (ioctl_get_default_gateway(a.qm_port_number, reply, a.domain, a.phba_port) == 0) return 0;
    return fail(toka::status::GatewayNotRead);
}

// An IPv4 address goes out as its first four bytes, other types as all 16, and what is not written
// stays zero. record_length decides whether the length field is filled: setting a new IPv4 gateway
// fills it, delete_gateway4 leaves it 0.
uint32_t set_gateway(const Address &a, uint32_t action, uint8_t type, const uint8_t address[16],
                     bool record_length) {
    fw::default_gateway_params request{};
    View r = request.view();
    r.put_u32(net::kGatewayAction, action);
    if (record_length) r.put_u16(net::kGatewaySetLength, net::kGatewayRecordLength);
    r.put_u8(net::kGatewaySetType, type);
    r.put_bytes(net::kGatewaySetAddress, address, type == net::kTypeIpv4 ? 4 : 16);
    if (ioctl_set_default_gateway(a.qm_port_number, request, a.domain, a.phba_port) == 0) return 0;
    return fail(toka::status::GatewayNotSet);
}

uint32_t delete_gateway4(const Address &a, const uint8_t address[16]) {
    return set_gateway(a, net::kDelete, net::kTypeIpv4, address, false);
}

// The 56-byte request is a 12-byte head, one 40-byte record and a status word at offset 52. A null
// mask leaves the mask field zero. The return value covers the call as a whole, while the
// firmware's verdict on the address comes back through per_address, so a caller that passes null
// there does not learn of a duplicate.
uint32_t send_address_record(const Address &a, uint32_t interface_handle, uint32_t action, uint8_t type,
                             const uint8_t address[16], const uint8_t mask[16], uint32_t *per_address) {
    uint8_t request[net::kIpRecordParamsSize] = {};
    View r(request, sizeof request);
    r.put_u32(net::kRecordCount, 1);
    r.put_u32(net::kRecordAction, action);
    r.put_u32(net::kRecordInterface, interface_handle);
    r.put_u16(net::kRecord + net::kIpRecordLength, net::kIpRecordSize);
    r.put_u8(net::kRecord + net::kIpRecordType, type);
    r.put_bytes(net::kRecord + net::kIpRecordAddress, address, 16);
    if (mask != nullptr) r.put_bytes(net::kRecord + net::kIpRecordMask, mask, 16);
    if (ioctl_modify_ip_entry(a.qm_port_number, request, sizeof request, a.domain, a.phba_port) != 0)
        return fail(toka::status::AddressRecordNotChanged);
    if (per_address != nullptr) *per_address = r.u32(net::kRecordStatus);
    return 0;
}

uint32_t config_dhcp(const Address &a, uint32_t interface_handle, uint32_t kind) {
    fw::dhcp_params request{};
    View r = request.view();
    r.put_u32(net::kDhcpInterface, interface_handle);
    r.put_u32(net::kDhcpKind, kind);
    r.put_u32(net::kDhcpOnes, 1);
    r.put_u32(net::kDhcpOnes + 4, 1);
    return ioctl_config_dhcp(a.qm_port_number, request, a.domain, a.phba_port) != 0 ? 1 : 0;
}

uint32_t release_dhcp(const Address &a, uint32_t interface_handle, uint32_t kind) {
    fw::dhcp_release request{};
    View r = request.view();
    r.put_u32(net::kDhcpInterface, interface_handle);
    r.put_u32(net::kDhcpKind, kind);
    if (ioctl_release_dhcp(a.qm_port_number, request, a.domain, a.phba_port) == 0) return 0;
    return fail(toka::status::DhcpNotReleased);
}

// The interface record of TCPIPConfiguration: port and interface handle, or false before a refresh.
bool interface_of(toka_node *tcpip, toka_node *action, Address *a, uint32_t *handle) {
    // get_all_interfaces put the port and handle into this record; the domain and PHBA port are
    // instead worked out from the action node.
    const nhandle *record = toka_nhandle_of(tcpip);
    if (record == nullptr) return false;
    a->qm_port_number = record->qm_port_number;
    a->domain = static_cast<uint8_t>(get_domain_id(action));
    a->phba_port = static_cast<uint8_t>(get_phba_port_number(action));
    *handle = record->fw_handle;
    return true;
}

// False stands for three cases: no interface record, DHCP on, or a DHCPEnabled that could not be
// read. The static address and gateway actions call this before they touch the firmware.
bool interface_without_dhcp(toka_node *tcpip, toka_node *action, Address *a, uint32_t *handle) {
    if (!interface_of(tcpip, action, a, handle)) return false;
    uint32_t read = 0;
    if (dhcp_is_on(tcpip, &read)) {
        toka_set_status(toka::status::AddressUnderDhcp);
        return false;
    }
    return read == 0;
}

}  // namespace toka::iscsi

extern "C" {

uint32_t get_all_interfaces(uint32_t port, uint32_t phba, uint32_t domain, toka_node *tcpip) {
    if (tcpip == nullptr) return 1;
    FwBuffer ids(net::kIfIdListSize);
    if (get_interface_ids({port, static_cast<uint8_t>(domain), static_cast<uint8_t>(phba)}, ids) != 0)
        return 1;
    View r(ids.data(), ids.size());
    const uint32_t count = r.u32(net::kIfIdCount);
    // The list is 132 bytes: a 4-byte count and room for (132 - 4) / 4 = 32 handles. A larger
    // count makes the whole reply unusable.
    if (count > net::kIfIdMaxHandles) {
        pdebug(LOG_BACKEND, 3, "%s: the reply counts %u interfaces, more than it holds\n", __func__, count);
        return 1;
    }
    const uint32_t handle = r.u32(net::kIfIdFirst);
    // A later refresh updates the record in place, and one is attached only when there is none
    // yet. The actions take their port and handle from it through interface_of.
    nhandle *record = toka_nhandle_of(tcpip);
    if (record != nullptr) {
        record->qm_port_number = port;
        record->fw_handle = handle;
    } else if (toka_attach_nhandle(tcpip, port, handle) == nullptr) {
        return fail(toka::status::NoMemory);
    }
    return get_if_info_params(port, handle, tcpip, domain, phba);
}

// Stops at the first of address, mask or DHCP state that cannot be stored, which leaves the ones
// before it updated. send_vlan calls it as well, after a change of the tag.
uint32_t get_if_info_params(uint32_t port, uint32_t interface_handle, toka_node *tcpip, uint32_t domain,
                            uint32_t phba) {
    if (tcpip == nullptr) return 1;
    FwBuffer info(net::kIfInfoSize);
    if (!info.ok()) return allocation_failed();
    if (get_interface_info({port, static_cast<uint8_t>(domain), static_cast<uint8_t>(phba)}, interface_handle,
                           net::kTypeIpv4, 0, info) != 0) {
        return fail(toka::status::NoInterfaceInfo);
    }
    View r(info.data(), info.size());
    const uint32_t count = r.u32(net::kIfInfoCount);
    if (!address_records_fit(count, __func__)) return 1;
    // With no address record in the reply both texts stay 0.0.0.0. Otherwise the first record
    // alone is used, and of its 16-byte fields the first four bytes.
    char address[20] = "0.0.0.0", mask[20] = "0.0.0.0";
    if (count != 0) {
        uint8_t bytes[4];
        r.get_bytes(net::kIfInfoRecords + net::kIpRecordAddress, bytes, 4);
        ipv4_text(bytes, address);
        r.get_bytes(net::kIfInfoRecords + net::kIpRecordMask, bytes, 4);
        ipv4_text(bytes, mask);
    }
    if (set_prop_val(tcpip, "InitiatorIPAddress", "%s", address) != 0) return 1;
    if (set_prop_val(tcpip, "InitiatorSubnetMask", "%s", mask) != 0) return 1;
    if (set_prop_val(tcpip, "DHCPEnabled", "%s", r.u32(net::kIfInfoDhcp) != 0 ? "True" : "False") != 0)
        return 1;
    // The tag packs the VLAN id in bits 0 to 11 and the priority in bits 13 to 15. A tag of 24676
    // (0x6064) gives id 100 and priority 3; 0xFFFF means no VLAN and empties both texts.
    const uint32_t tag = r.u32(net::kIfInfoVlan);
    if (tag == net::kNoVlan) {
        set_prop_val(tcpip, "VLANEnabled", "False");
        set_prop_val(tcpip, "VLANId", "%s", "");
        return set_prop_val(tcpip, "Priority", "%s", "");
    }
    set_prop_val(tcpip, "VLANEnabled", "True");
    set_prop_val(tcpip, "VLANId", "%u", tag & 0xFFF);
    return set_prop_val(tcpip, "Priority", "%u", (tag >> 13) & 7);
}

uint32_t TOKA_delete_ip_from_firmware(uint32_t port, uint32_t interface_handle, toka_node *, uint32_t domain,
                                      uint32_t phba, const uint8_t address[16], const uint8_t mask[16]) {
    const Address a{port, static_cast<uint8_t>(domain), static_cast<uint8_t>(phba)};
    return send_address_record(a, interface_handle, net::kDelete, net::kTypeIpv4, address, mask, nullptr);
}

uint32_t TOKA_get_iscsi_ntwk_params(uint32_t port, uint32_t domain, uint32_t phba, toka_node *group) {
    if (group == nullptr) return 1;
    uint8_t params[net::kNicParamsSize] = {};
    if (ioctl_get_NIC_params(port, params, sizeof params, static_cast<uint8_t>(domain),
                             static_cast<uint8_t>(phba)) != 0)
        return fail(toka::status::NicParamsNotRead);
    View r(params, sizeof params);
    uint32_t result = set_prop_val(group, "MaxMTUSize", "%d", static_cast<int>(r.u32(net::kNicMaxMtu)));
    const uint32_t speed = r.u32(net::kNicMaxSpeed);
    // A speed code past the table, 7 or more, leaves PortMaxSpeed as it was and is not an error.
    // The speed is stored even if storing the MTU failed, and the combined result still shows that
    // failure.
    if (speed < sizeof kMaxSpeedTexts / sizeof kMaxSpeedTexts[0])
        result |= set_prop_val(group, "PortMaxSpeed", "%s", kMaxSpeedTexts[speed]);
    return result;
}

// The asking node is used for its name alone: MACAddress is written when that is its name,
// PermanentMACAddress otherwise. The text has two lower-case hex digits for each byte, so bytes 0,
// 10, 255 begin it as 00-0a-ff.
uint32_t TOKA_get_iscsi_ntwk_mac(uint32_t port, uint32_t domain, uint32_t phba, toka_node *group,
                                 toka_node *asking) {
    if (group == nullptr || asking == nullptr) return 1;
    toka::fw::mac_query query{};
    query.view().put_u8(toka::mac_query::kPermanent, 1);
    if (ioctl_get_mac_query(port, query, static_cast<uint8_t>(domain), static_cast<uint8_t>(phba),
                            TRANSPORT_ISCSI) != 0)
        return 1;
    uint8_t m[6];
    query.view().get_bytes(toka::mac_query::kAddress, m, sizeof m);
    const char *name = same_text(asking->name, "MACAddress") ? "MACAddress" : "PermanentMACAddress";
    return set_prop_val(group, name, "%02x-%02x-%02x-%02x-%02x-%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
}

uint32_t get_nicphba_params(uint32_t port, toka_node *group) {
    if (group == nullptr) return 1;
    toka::fw::qos_query qos{};
    const uint32_t status = ioctl_qos_get(port, qos, 0, 0, TRANSPORT_NIC);
    if (status != 0) {
        return fail(toka::status::QosReadFailed, status);
    }
    set_prop_val(group, "MaxBitsPerSecond", "%d", static_cast<int>(qos.view().u32(toka::qos::kMaxRate)));
    return 0;
}

}  // extern "C"

// A read refreshes the whole group from the firmware before it copies the one stored value, so the
// sibling properties become current too. Other operations return 0 and leave the buffer untouched.
uint32_t handle_tcpip_properties(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op) {
    if (op != TOKA_OP_GET) return 0;
    toka_node *tcpip = property->parent;
    toka_node *phba = enclosing_group(tcpip, "iSCSIPhysicalHBA");
    const nhandle *record = toka_nhandle_of(phba);
    if (record == nullptr) return 1;
    if (get_all_interfaces(record->qm_port_number, static_cast<uint32_t>(get_phba_port_number(property)),
                           static_cast<uint32_t>(get_domain_id(property)), tcpip) != 0)
        return 1;
    copy_stored(property, buffer);
    return 0;
}

// Read and write both start from the gateway the firmware holds: a read stores and returns it, a
// write needs it for the delete that precedes the add. A write must pass these gates in order:
// DHCP off, address and mask readable, new text valid.
uint32_t handle_DefaultGateway(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op) {
    if (op != TOKA_OP_GET && op != TOKA_OP_SET) return 0;
    toka_node *tcpip = property->parent;
    const Address a = address_of(property);
    toka::fw::default_gateway_query current;
    if (get_gateway(a, net::kTypeIpv4, current) != 0) return 1;
    uint8_t old[16];
    current.view().get_bytes(net::kGatewayGetAddress, old, sizeof old);
    if (op == TOKA_OP_GET) {
        char text[20];
        ipv4_text(old, text);
        const uint32_t stored = set_prop_val(tcpip, "DefaultGateway", "%s", text);
        copy_stored(property, buffer);
        return stored;
    }
    uint32_t read = 0;
    if (dhcp_is_on(tcpip, &read)) return fail(toka::status::GatewayUnderDhcp);
    if (read != 0) return 1;
    char scratch[TOKA_VALUE_LEN];
    // Only the success of the two reads matters; the second text overwrites the first in scratch
    // and neither is used.
    if (!read_property(tcpip, "InitiatorIPAddress", scratch) ||
        !read_property(tcpip, "InitiatorSubnetMask", scratch))
        return 1;
    // The new text is checked before the old gateway goes, so a refused text leaves the port as it was.
    uint8_t wanted[16];
    if (!ipv4_bytes(buffer, 1, wanted)) return fail(toka::status::InvalidValueUseValid);
    if (old[0] != 0 && delete_gateway4(a, old) != 0) return 1;
    return set_gateway(a, net::kAdd, net::kTypeIpv4, wanted, true);
}

// Replaces the static address by deleting the old record and adding the new one. The DHCP gate,
// the boot session check and the validation of both texts come before the delete, so input refused
// by them leaves the firmware's address in place.
uint32_t do_ConfigureIPAddress(toka_node *group, toka_node *action,
                               char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    Address a;
    uint32_t handle = 0;
    if (!interface_without_dhcp(group, action, &a, &handle)) return 1;
    const uint32_t boot = check_for_boot_session(enclosing_group(group, "iSCSIPhysicalHBA"));
    if (boot != 0) return boot;
    uint8_t address[16] = {}, mask[16] = {};
    const bool address_ok = same_text(params[0], "0.0.0.0") || ipv4_bytes(params[0], 1, address);
    const bool mask_ok = same_text(params[1], "0.0.0.0") || ipv4_bytes(params[1], 5, mask);
    if (!address_ok || !mask_ok) return fail(toka::status::InvalidValueUseValid);
    std::string stored_ip, stored_mask;
    if (!stored_value(group, "InitiatorIPAddress", stored_ip) ||
        !stored_value(group, "InitiatorSubnetMask", stored_mask))
        return 1;
    // Texts are compared, and both must match; an unchanged pair counts as success and sends
    // nothing to the firmware.
    if (stored_ip == params[0] && stored_mask == params[1]) {
        toka_set_status(toka::status::AddressUnchanged);
        return 0;
    }
    uint8_t old_address[16], old_mask[16];
    // A stored pair that fails validation is taken as nothing to delete, and the add still goes
    // ahead.
    if (ipv4_bytes(stored_ip.c_str(), 1, old_address) && ipv4_bytes(stored_mask.c_str(), 0, old_mask)) {
        const uint32_t deleted = TOKA_delete_ip_from_firmware(a.qm_port_number, handle, group, a.domain,
                                                              a.phba_port, old_address, old_mask);
        if (deleted != 0) return deleted;
    }
    uint32_t per_address = 0;
    if (send_address_record(a, handle, net::kAdd, net::kTypeIpv4, address, mask, &per_address) != 0) return 1;
    // A duplicate address is told through the status while the action returns 0; codes 11 and 13
    // are only logged.
    if (per_address == net::kDuplicateAddress) {
        toka_set_status(toka::status::DuplicateIpAddress);
    } else if (per_address == 11 || per_address == 13) {
        pdebug(LOG_BACKEND, 4, "%s: the firmware answered the address with status %u\n", __func__,
               per_address);
    }
    return 0;
}

// Moves the interface from static settings to DHCP: the old address record and gateway are deleted
// from the firmware before DHCP is configured. If DHCP is already on, that counts as success and
// nothing is sent.
uint32_t do_DHCPEnable(toka_node *group, toka_node *action, char[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    Address a;
    uint32_t handle = 0;
    if (!interface_of(group, action, &a, &handle)) return 1;
    uint32_t read = 0;
    if (dhcp_is_on(group, &read)) {
        toka_set_status(toka::status::DhcpAlreadyOn);
        return 0;
    }
    std::string ip, mask, gateway;
    // All three texts are fetched before the first delete, so a property that cannot be had ends
    // the action with the firmware unchanged.
    if (!stored_value(group, "InitiatorIPAddress", ip) || !stored_value(group, "InitiatorSubnetMask", mask) ||
        !stored_value(group, "DefaultGateway", gateway))
        return 1;
    const uint32_t boot = check_for_boot_session(enclosing_group(group, "iSCSIPhysicalHBA"));
    if (boot != 0) return boot;
    uint8_t old_address[16], old_mask[16], old_gateway[16];
    if (ipv4_bytes(ip.c_str(), 1, old_address) && ipv4_bytes(mask.c_str(), 0, old_mask)) {
        const uint32_t deleted = TOKA_delete_ip_from_firmware(a.qm_port_number, handle, group, a.domain,
                                                              a.phba_port, old_address, old_mask);
        if (deleted != 0) return deleted;
    }
    if (ipv4_bytes(gateway.c_str(), 1, old_gateway) && delete_gateway4(a, old_gateway) != 0) return 1;
    if (config_dhcp(a, handle, net::kDhcpIpv4) != 0) return 1;
    char dhcp[TOKA_VALUE_LEN];
    // The success of the request is not taken as proof: the property is read again, and the text
    // False turns the action into a failure.
    if (!read_property(group, "DHCPEnabled", dhcp)) return 1;
    if (same_text(dhcp, "False")) return fail(toka::status::DhcpNotEnabled);
    return 0;
}

uint32_t do_DHCPDisable(toka_node *group, toka_node *action, char[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    Address a;
    uint32_t handle = 0;
    if (!interface_of(group, action, &a, &handle)) return 1;
    const uint32_t boot = check_for_boot_session(enclosing_group(group, "iSCSIPhysicalHBA"));
    if (boot != 0) return boot;
    if (release_dhcp(a, handle, net::kDhcpIpv4) != 0) return 1;
    // The single | calls all three stores even if one fails, where || would stop early, and any
    // failure makes the result nonzero.
    return set_prop_val(group, "DHCPEnabled", "False") |
           set_prop_val(group, "InitiatorIPAddress", "0.0.0.0") |
           set_prop_val(group, "InitiatorSubnetMask", "0.0.0.0");
}

namespace {

// Setting and disabling a VLAN differ in the tag alone. The refresh after the call rewrites the
// VLAN properties from the firmware's reply, so they show what it reports and not what was asked;
// its result becomes the action's.
uint32_t send_vlan(toka_node *group, toka_node *action, uint32_t tag) {
    Address a;
    uint32_t handle = 0;
    if (!interface_of(group, action, &a, &handle)) return 1;
    toka::fw::vlan_params request{};
    View r = request.view();
    r.put_u32(net::kVlanInterface, handle);
    r.put_u32(net::kVlanTag, tag & 0xFFFF);
    if (ioctl_set_vlan_params(a.qm_port_number, request, a.domain, a.phba_port) != 0)
        return fail(toka::status::VlanPrioritySetFailed);
    return get_if_info_params(a.qm_port_number, handle, group, a.domain, a.phba_port);
}

}  // namespace

// Id 100 with priority 3 gives (3 << 13) | 100 = 24676, and an empty priority text means 0. With
// the id at most 4094 and the priority at most 7, bit 12 stays clear: the largest tag is 61438, so
// the no-VLAN value 0xFFFF cannot arise here.
uint32_t do_ConfigureVLAN(toka_node *group, toka_node *action,
                          char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    uint32_t id = 0, priority = 0;
    if (!read_number_in_place(params[0], 0, 4094, &id) ||
        (params[1][0] != '\0' && !read_number_in_place(params[1], 0, 7, &priority)))
        return fail(toka::status::InvalidValue);
    return send_vlan(group, action, (priority << 13) | id);
}

// When the refresh reads this tag back, VLANEnabled becomes False and the id and priority texts
// are emptied.
uint32_t do_VLANDisable(toka_node *group, toka_node *action, char[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    return send_vlan(group, action, net::kNoVlan);
}

uint32_t do_DeleteDefaultGateway(toka_node *group, toka_node *action,
                                 char[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    Address a;
    uint32_t handle = 0;
    if (!interface_without_dhcp(group, action, &a, &handle)) return 1;
    char gateway[TOKA_VALUE_LEN];
    if (!read_property(group, "DefaultGateway", gateway)) return 1;
    uint8_t bytes[16];
    // A gateway text that is no valid address means there is nothing to delete, which counts as
    // success.
    if (!ipv4_bytes(gateway, 1, bytes)) return 0;
    return delete_gateway4(a, bytes);
}

uint32_t do_Ping(toka_node *group, toka_node *action, char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    char text[TOKA_VALUE_LEN];
    snprintf(text, sizeof text, "%s", params[0]);
    toka::fw::ping_params request{};
    View r = request.view();
    bool valid = false;
    // A colon in a text longer than two characters selects IPv6; a bare :: has just two and goes
    // to the IPv4 check.
    if (std::strchr(text, ':') != nullptr && std::strlen(text) > 2) {
        // The validators answer in opposite ways: this one gives 0 for a valid text, while
        // validateIPAddress gives 1, which ipv4_bytes turns into true.
        if (validateIPv6Address(text) == 0) {
            uint8_t bytes[16];
            StrToU8IPv6(text, bytes);
            r.put_u8(net::kPingKind, net::kPingIpv6);
            r.put_bytes(net::kPingAddress, bytes, 16);
            valid = true;
        }
    } else {
        uint8_t bytes[16];
        if (ipv4_bytes(text, 1, bytes)) {
            r.put_u8(net::kPingKind, net::kTypeIpv4);
            r.put_bytes(net::kPingAddress, bytes, 4);
            valid = true;
        }
    }
    if (!valid) return fail(toka::status::InvalidValueUseValid);
    const Address a = address_of(group, action);
    if (ioctl_ping(a.qm_port_number, request, a.domain, a.phba_port) != 0)
        return fail(toka::status::IscsiPingFailed);
    return 0;
}

// One query refreshes the MTU and the speed together, and the asked value is then copied from the
// stored ones.
uint32_t handle_NICprop(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op) {
    if (op != TOKA_OP_GET) return 0;
    toka_node *group = property->parent;
    const Address a = address_of(property);
    if (TOKA_get_iscsi_ntwk_params(a.qm_port_number, a.domain, a.phba_port, group) != 0) return 1;
    copy_stored(property, buffer);
    return 0;
}

// The permanent address node, with a link followed to its target, is passed on so that its name
// picks the property the MAC goes to. Both queries run even if the first fails, because | does not
// short-circuit.
uint32_t do_RefreshNICConfig(toka_node *group, toka_node *action, char[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    toka_node *permanent = final_target(internal_get_node(group, "PermanentMACAddress", NODE_PROPERTY));
    if (permanent == nullptr) return 1;
    const Address a = address_of(group, action);
    return TOKA_get_iscsi_ntwk_params(a.qm_port_number, a.domain, a.phba_port, group) |
           TOKA_get_iscsi_ntwk_mac(a.qm_port_number, a.domain, a.phba_port, group, permanent);
}
