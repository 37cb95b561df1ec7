// The IPv6 side of an iSCSI function's interface: the link-local and routable addresses, the IPv6
// default gateway and automatic assignment. QM2 and QM3 have no IPv6.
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
#include "firmware/wrappers.h"
#include "iscsi/handlers.h"
#include "iscsi/interfaces.h"
#include "iscsi/ipv6_addresses.h"
#include "iscsi/net_support.h"
#include "iscsi/tcpip_records.h"

using toka::codec::View;
using namespace toka::iscsi;
using namespace toka::backend;

namespace {

// Reads and changes the IPv6 addresses, gateway and assignment mode of an iSCSI function. The
// property handlers query the firmware and keep the answer in the tree, and the actions below them
// delete or add records through the shared interface commands. Deletions take the address to
// remove from the group's property, not from the caller, so the tree has to show the current
// address for the right record to go. The all-zero text stands for "no address" throughout: it is
// shown when nothing is found and makes a deletion do nothing. Texts are compared with it only in
// their full form.
constexpr const char kZeroText[] = "0000:0000:0000:0000:0000:0000:0000:0000";
// Eight groups of four digits and seven colons: 32 + 7 = 39, which is why the text buffers below
// hold 40 bytes.
constexpr size_t kFullFormLength = 39;

// Decides by the adapter generation; handlers answer such adapters with "N/A" and actions refuse
// them.
bool no_ipv6(toka_node *node) {
    return is_qm2_or_qm3(generation_of(node));
}

// The full form of 16 address bytes; the zero text for the all-zero address.
void ipv6_text(const uint8_t bytes[16], char out[TOKA_VALUE_LEN]) {
    char shortened[40];
    U8IPv6ToStr(bytes, shortened);
    // The conversion leaves an empty text for the all-zero address, which is replaced by the form
    // that the comparisons expect.
    if (shortened[0] == '\0') {
        snprintf(out, TOKA_VALUE_LEN, "%s", kZeroText);
        return;
    }
    snprintf(out, TOKA_VALUE_LEN, "%s", shortened);
    // Called for its effect on the text, which it expands in place; the input came from address
    // bytes, so the result is not examined.
    validateIPv6Address(out);
}

// A client's IPv6 text in its full form with its 16 bytes. A text over 39 characters is no address: cut
// to 39 it could become another valid one.
bool client_ipv6(const char *text, char full[TOKA_VALUE_LEN], uint8_t bytes[16]) {
    if (std::strlen(text) > kFullFormLength) return false;
    snprintf(full, TOKA_VALUE_LEN, "%s", text);
    // A text without a colon is turned away before the validator sees it. The validator also
    // rewrites the copy in its full form, so the client's own text stays as it was.
    if (std::strchr(full, ':') == nullptr || validateIPv6Address(full) != 0) return false;
    StrToU8IPv6(full, bytes);
    return true;
}

// The interface id and then the interface records of one address type.
uint32_t query_interface(const Address &a, uint32_t type, uint32_t version, FwBuffer &info) {
    FwBuffer ids(net::kIfIdListSize);
    if (!info.ok()) return allocation_failed();
    if (get_interface_ids(a, ids) != 0) return 1;
    // Uses the first interface id of the list. The query's own status is returned unchanged,
    // because handle_IPv6State tells an unsupported query from other failures by it.
    return get_interface_info(a, View(ids.data(), ids.size()).u32(net::kIfIdFirst), type, version, info);
}

// The command addressing of the function above the property: false before the function has its record.
bool function_address(toka_node *property, Address *a) {
    // The port number is taken from the function's record, while domain and physical port come
    // from the property's place in the tree.
    const nhandle *record = toka_nhandle_of(enclosing_group(property, "iSCSIPhysicalHBA"));
    if (record == nullptr) return false;
    *a = {record->qm_port_number, static_cast<uint8_t>(get_domain_id(property)),
          static_cast<uint8_t>(get_phba_port_number(property))};
    return true;
}

// Answers with what the tree now holds, so the reply and the stored property agree.
uint32_t store_and_copy(toka_node *property, const char *text, char buffer[TOKA_VALUE_LEN]) {
    SET_CACHE_PROP_VAL(property, "%s", text);
    copy_stored(property, buffer);
    return 0;
}

}  // namespace

extern "C" {

// Copies one address of the given type into the caller's text, which needs room for 40 bytes. When
// no record matches, it returns 0 and leaves the text alone, so callers must empty it first. The
// index matters for routable addresses only: 1 means the second one, other values the first.
uint32_t TOKA_get_IPv6configuration_properties(uint32_t port, uint32_t domain, uint32_t phba, uint32_t type,
                                               char *text, uint32_t index) {
    if (text == nullptr) return 1;
    const Address a{port, static_cast<uint8_t>(domain), static_cast<uint8_t>(phba)};
    FwBuffer info(net::kIfInfoSize);
    if (query_interface(a, type, 0, info) != 0) {
        // An allocation failure has recorded its own status, which must not be replaced by this
        // one.
        if (info.ok()) toka_set_status(toka::status::NoInterfaceInfo);
        return 1;
    }
    View r(info.data(), info.size());
    const uint32_t count = r.u32(net::kIfInfoCount);
    // The count comes from the reply and bounds the loop below, so it is checked against the
    // buffer before any record is read.
    if (!address_records_fit(count, __func__)) return 1;
    if (type != net::kTypeRoutable && type != net::kTypeLinkLocal) return 0;
    // With records link-local, routable A, routable B and index 1, the first is passed over by
    // type, A uses up the skip, and B is copied.
    uint32_t skip = type == net::kTypeRoutable && index == 1 ? 1 : 0;
    for (uint32_t i = 0; i < count; ++i) {
        const size_t at = net::kIfInfoRecords + net::kIpRecordSize * i;
        if (r.u8(at + net::kIpRecordType) != type) continue;
        if (skip > 0) {
            --skip;
            continue;
        }
        uint8_t bytes[16];
        r.get_bytes(at + net::kIpRecordAddress, bytes, 16);
        char full[TOKA_VALUE_LEN];
        ipv6_text(bytes, full);
        // At most 39 characters are copied, which leaves the fortieth byte for the terminator.
        const size_t n = strnlen(full, kFullFormLength);
        std::memcpy(text, full, n);
        text[n] = '\0';
        return 0;
    }
    return 0;
}

// Deletes the address that the named property shows. A missing group, the zero address or a text
// that is no address leaves nothing to send and returns 0, so a caller replacing an address can go
// on; the invalid text also records a status.
uint32_t TOKA_delete_ipv6_address(toka_node *group, const char *property, uint32_t type, uint32_t port,
                                  uint32_t domain, uint32_t phba, uint32_t interface_handle) {
    if (group == nullptr || property == nullptr) return 0;
    char shown[TOKA_VALUE_LEN];
    if (!read_property(group, property, shown)) return 1;
    if (std::strcmp(shown, kZeroText) == 0) return 0;
    if (validateIPv6Address(shown) != 0) {
        toka_set_status(toka::status::ValueNotValid);
        return 0;
    }
    uint8_t bytes[16];
    // The validation just above has put the text in its full form, and the bytes are taken from
    // that.
    StrToU8IPv6(shown, bytes);
    const Address a{port, static_cast<uint8_t>(domain), static_cast<uint8_t>(phba)};
    return send_address_record(a, interface_handle, net::kDelete, static_cast<uint8_t>(type), bytes, nullptr,
                               nullptr);
}

// Deletes the gateway that the group shows. The zero address and text such as "N/A" count as no
// gateway: the result is 0 and no command is sent.
uint32_t TOKA_delete_IPv6Gateway(uint32_t port, uint32_t domain, uint32_t phba, toka_node *group) {
    if (group == nullptr) return 1;
    char shown[TOKA_VALUE_LEN];
    if (!read_property(group, "DefaultIPv6Gateway", shown)) return 1;
    if (std::strcmp(shown, kZeroText) == 0 || validateIPv6Address(shown) != 0) return 0;
    uint8_t bytes[16];
    StrToU8IPv6(shown, bytes);
    return set_gateway({port, static_cast<uint8_t>(domain), static_cast<uint8_t>(phba)}, net::kDelete,
                       net::kTypeIpv6Gateway, bytes, true);
}

}  // extern "C"

// Serves both routable address properties, telling them apart by name. Other operations than a
// read return 0 and change nothing, since addresses are set through do_ConfigureIPv6Address.
uint32_t handle_InitiatorRoutableAddress(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op) {
    if (op != TOKA_OP_GET) return 0;
    Address a;
    if (adapter_of(property->parent) == nullptr || !function_address(property, &a)) return 1;
    const uint32_t index = same_text(property->name, "InitiatorRoutableAddress1") ? 0 : 1;
    // Starts empty because the query leaves the text alone when the function has no such address;
    // the empty text then becomes the zero address.
    char text[40] = {};
    TOKA_get_IPv6configuration_properties(a.qm_port_number, a.domain, a.phba_port, net::kTypeRoutable, text,
                                          index);
    return store_and_copy(property, text[0] == '\0' ? kZeroText : text, buffer);
}

uint32_t handle_InitiatorLinkLocalAddress(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op) {
    if (op != TOKA_OP_GET) return 0;
    // Answered before any command, so an adapter without IPv6 is never queried for it.
    if (no_ipv6(property)) return store_and_copy(property, "N/A", buffer);
    Address a;
    if (!function_address(property, &a)) return 1;
    char text[40] = {};
    // A failed query leaves nothing to show: the caller gets the failure and its status.
    if (TOKA_get_IPv6configuration_properties(a.qm_port_number, a.domain, a.phba_port, net::kTypeLinkLocal,
                                              text, 0) != 0)
        return 1;
    return store_and_copy(property, text[0] == '\0' ? kZeroText : text, buffer);
}

uint32_t handle_IPv6State(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op) {
    if (op != TOKA_OP_GET) return 0;
    if (no_ipv6(property)) return store_and_copy(property, "N/A", buffer);
    Address a;
    if (!function_address(property, &a)) return 1;
    FwBuffer info(net::kIfInfoSize);
    // Checked here so that a failed allocation keeps its own status; further down it would be
    // reported as missing interface information.
    if (!info.ok()) return allocation_failed();
    const uint32_t status = query_interface(a, net::kTypeIpv6Gateway, 1, info);
    uint32_t result = 0;
    if (status == 0) {
        const uint32_t states = View(info.data(), info.size()).u32(net::kIfInfoDhcp);
        // The highest bit wins: 0x600 gives "AutoAssign" and 0x300 gives "DHCP". With none of the
        // three bits set, the stored value stays as it was.
        const char *text = (states & 0x400)   ? "AutoAssign"
                           : (states & 0x200) ? "DHCP"
                           : (states & 0x100) ? "Static"
                                              : nullptr;
        if (text != nullptr) SET_CACHE_PROP_VAL(property, "%s", text);
    } else if (status == toka::fw::result::kQueryUnsupported) {
        // Firmware that does not know this query is no error: the property reads "N/A" and the
        // result stays 0.
        SET_CACHE_PROP_VAL(property, "%s", "N/A");
    } else {
        toka_set_status(toka::status::NoInterfaceInfo);
        result = 1;
    }
    // Reached after a failed query too: the buffer then gets the previously stored value together
    // with the result 1.
    copy_stored(property, buffer);
    return result;
}

// A read asks the firmware and stores the answer; a write replaces the gateway by deletion and
// addition. Without IPv6 both succeed, with "N/A" stored and no command sent.
uint32_t handle_DefaultIPv6Gateway(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op) {
    if (op != TOKA_OP_GET && op != TOKA_OP_SET) return 0;
    toka_node *group = property->parent;
    if (no_ipv6(property)) {
        SET_CACHE_PROP_VAL(property, "%s", "N/A");
        if (op == TOKA_OP_GET) copy_stored(property, buffer);
        return 0;
    }
    const Address a = address_of(property);
    if (op == TOKA_OP_GET) {
        toka::fw::default_gateway_query request;
        if (get_gateway(a, net::kTypeIpv6Gateway, request) != 0) return 1;
        uint8_t address[16];
        request.view().get_bytes(net::kGatewayGetAddress, address, sizeof address);
        char text[TOKA_VALUE_LEN];
        ipv6_text(address, text);
        return store_and_copy(property, text, buffer);
    }
    char full[TOKA_VALUE_LEN];
    uint8_t bytes[16];
    // Checked before the old gateway is touched, so a bad value changes nothing. The zero address
    // is refused here because removal has its own action, do_DeleteDefaultIPv6Gateway.
    if (!client_ipv6(buffer, full, bytes) || std::strcmp(full, kZeroText) == 0)
        return fail(toka::status::InvalidValueUseValid);
    // The old gateway goes first, and a failed deletion stops the replacement. If the addition
    // then fails, the function is left without a gateway.
    if (TOKA_delete_IPv6Gateway(a.qm_port_number, a.domain, a.phba_port, group) != 0) return 1;
    return set_gateway(a, net::kAdd, net::kTypeIpv6Gateway, bytes, true);
}

namespace {

// The IPv6 actions run on IPv6Configuration; the interface record hangs on its parent.
bool ipv6_interface(toka_node *group, toka_node *action, Address *a, uint32_t *handle) {
    // Passing the IPv6 group itself would miss the interface record, and the action would fail.
    return interface_of(group->parent, action, a, handle);
}

// Returns true when the action must stop, with the status already recorded.
bool refuse_without_ipv6(toka_node *group) {
    if (!no_ipv6(group)) return false;
    toka_set_status(toka::status::AdapterUnsupported);
    return true;
}

}  // namespace

uint32_t do_DeleteDefaultIPv6Gateway(toka_node *group, toka_node *action,
                                     char[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    if (refuse_without_ipv6(group)) return 1;
    Address a;
    uint32_t handle = 0;
    // The handle is not needed for the gateway, but the lookup supplies the command address and
    // fails before the first interface refresh.
    if (!ipv6_interface(group, action, &a, &handle)) return 1;
    return TOKA_delete_IPv6Gateway(a.qm_port_number, a.domain, a.phba_port, group) != 0 ? 1 : 0;
}

// Clears the manual settings before handing over to automatic assignment: the gateway, then both
// routable addresses. The link-local address is left alone.
uint32_t do_AutoAssignEnable(toka_node *group, toka_node *action, char[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    if (refuse_without_ipv6(group)) return 1;
    Address a;
    uint32_t handle = 0;
    if (!ipv6_interface(group, action, &a, &handle)) return 1;
    // Only the gateway's deletion can stop the action; the results of the two address deletions
    // are not consulted.
    if (TOKA_delete_IPv6Gateway(a.qm_port_number, a.domain, a.phba_port, group) != 0) return 1;
    TOKA_delete_ipv6_address(group, "InitiatorRoutableAddress2", net::kTypeRoutable, a.qm_port_number,
                             a.domain, a.phba_port, handle);
    TOKA_delete_ipv6_address(group, "InitiatorRoutableAddress1", net::kTypeRoutable, a.qm_port_number,
                             a.domain, a.phba_port, handle);
    return config_dhcp(a, handle, net::kDhcpIpv6Auto);
}

// Only releases the assignment; addresses and a gateway have to be configured separately
// afterwards.
uint32_t do_AutoAssignDisable(toka_node *group, toka_node *action, char[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    if (refuse_without_ipv6(group)) return 1;
    Address a;
    uint32_t handle = 0;
    if (!ipv6_interface(group, action, &a, &handle)) return 1;
    return release_dhcp(a, handle, net::kDhcpIpv6Auto);
}

// Replaces one address. The first parameter selects it, "0" for link-local, "1" for the first
// routable and anything else for the second, and the second parameter is the new address. The
// order is check, delete, release automatic assignment, add, store; a failure after the deletion
// leaves the old address removed.
uint32_t do_ConfigureIPv6Address(toka_node *group, toka_node *action,
                                 char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    if (refuse_without_ipv6(group)) return 1;
    const bool link_local = std::strcmp(params[0], "0") == 0;
    const char *property = link_local                         ? "InitiatorLinkLocalAddress"
                           : std::strcmp(params[0], "1") == 0 ? "InitiatorRoutableAddress1"
                                                              : "InitiatorRoutableAddress2";
    const uint8_t type = link_local ? net::kTypeLinkLocal : net::kTypeRoutable;
    Address a;
    uint32_t handle = 0;
    if (!ipv6_interface(group, action, &a, &handle)) return 1;
    char full[TOKA_VALUE_LEN];
    uint8_t bytes[16];
    // Comes before the deletion, so a mistyped address does not cost the function its present one.
    if (!client_ipv6(params[1], full, bytes)) return fail(toka::status::InvalidValueUseValid);
    if (TOKA_delete_ipv6_address(group, property, type, a.qm_port_number, a.domain, a.phba_port, handle) != 0)
        return 1;
    // The zero address asks for removal only, and that has just been done.
    if (std::strcmp(full, kZeroText) == 0) return 0;
    // A manual routable address takes the place of automatic assignment, so that is released
    // first; a link-local address leaves it running.
    if (!link_local && release_dhcp(a, handle, net::kDhcpIpv6Auto) != 0) return 1;
    uint32_t per_address = 0;
    // Two results are checked: whether the command went through and, below, what the firmware said
    // about this address.
    if (send_address_record(a, handle, net::kAdd, type, bytes, nullptr, &per_address) != 0) return 1;
    // The property is updated only once the firmware has accepted the address, since later
    // deletions rely on it.
    if (per_address == 0) return set_prop_val(group, property, "%s", full);
    if (per_address == net::kDuplicateAddress) {
        toka_set_status(toka::status::DuplicateIpAddress);
    } else {
        // Only a duplicate has a status of its own; other refusals are logged with their number,
        // and both return 1.
        pdebug(LOG_BACKEND, 3, "%s: the firmware refused the address with status %u\n", __func__,
               per_address);
    }
    return 1;
}
