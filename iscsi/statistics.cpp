// The initiator's statistics below LogicalHBA/iSCSIStatistics: node attributes, initiator instance and
// login statistics. Each read of one property runs its group's query once and refreshes its siblings.

#include "iscsi/statistics.h"

#include <cstdio>
#include <cstring>

#include "backend/addressing.h"
#include "backend/conversions.h"
#include "backend/host_services.h"
#include "backend/toolkit.h"
#include "backend/tree_helpers.h"
#include "engine/status.h"
#include "engine/tree.h"
#include "firmware/codec.h"
#include "firmware/wrappers.h"
#include "iscsi/handlers.h"

using toka::codec::View;
using namespace toka::backend;

namespace {

// Hex is written with "%x", so without a prefix or leading zeros: a two-byte value of 26 is stored
// as "1a", where Decimal gives "26".
enum class Format { Decimal, Hex };

// One numeric field of a firmware record and the property it is published under. The offset counts
// bytes from the start of the record, so a table is only valid with the record type its query
// reads.
struct Counter {
    const char *property;
    size_t offset;
    uint8_t width;  // bytes
    Format format;
};

// initiator_stats: the last session failure's type and remote node name. login_stats: the last login
// failure's type, target name and address type and address.
constexpr size_t kSessionFailureType = 16, kSessionFailureNode = 20, kSessionFailureNodeWidth = 224;
// The target name takes bytes 236 to 459. The one-byte address type at 467 sits directly before
// the 16 address bytes, 468 to 483, and decides how these are turned into text.
constexpr size_t kLoginFailureType = 232, kLoginFailureTarget = 236, kLoginFailureTargetWidth = 224,
                 kLoginFailureAddressType = 467, kLoginFailureAddress = 468;

constexpr Counter kNodeCounters[] = {
    {"NodeCount", 0, 4, Format::Decimal},   {"NodeRoles", 12, 2, Format::Hex},
    {"PortalCount", 14, 2, Format::Hex},    {"PortRowStatus", 724, 4, Format::Decimal},
    {"PortalRole", 728, 1, Format::Hex},    {"PortalProtocol", 729, 1, Format::Hex},
    {"PortalTag", 732, 2, Format::Decimal},
};
// The same names as in kNodeCounters, used only to store "N/A". A counter added there needs its
// name here too, or it keeps its old value when the group is not applicable.
constexpr const char *kNodeProperties[] = {"NodeRoles",  "PortalCount",    "NodeCount", "PortRowStatus",
                                           "PortalRole", "PortalProtocol", "PortalTag"};

constexpr Counter kInstanceCounters[] = {
    {"SessionCount", 8, 4, Format::Decimal},          {"SessionFailureCount", 12, 4, Format::Decimal},
    {"SessionDigestErrors", 244, 4, Format::Decimal}, {"SessionConnectionTimeout", 248, 4, Format::Decimal},
    {"SessionFormatErrors", 252, 4, Format::Decimal},
};
// Holds the five counters and also the two properties stored outside the counter table, the
// failure type and the remote node name.
constexpr const char *kInstanceProperties[] = {
    "SessionCount",        "SessionFailureCount",      "LastSessionFailureType", "LastSessionRmtNodeName",
    "SessionDigestErrors", "SessionConnectionTimeout", "SessionFormatErrors"};
// Indexed by the firmware's code, so the order is significant: code 2 gives
// "ConnectionTimeoutErrors".
constexpr const char *kSessionFailureTypes[] = {"OtherErrors", "DigestErrors", "ConnectionTimeoutErrors",
                                                "FormatErrors"};

constexpr Counter kLoginCounters[] = {
    {"LoginFailures", 224, 4, Format::Decimal},     {"LastFailureTime", 228, 4, Format::Decimal},
    {"LoginAcceptRsps", 488, 4, Format::Decimal},   {"LoginOtherFailRsps", 492, 4, Format::Decimal},
    {"LoginRedirectRsps", 496, 4, Format::Decimal}, {"LoginAuthFailRsps", 500, 4, Format::Decimal},
    {"LoginAuthFails", 504, 4, Format::Decimal},    {"LoginNegoFails", 508, 4, Format::Decimal},
    {"LogoutNormals", 512, 4, Format::Decimal},     {"LogoutOthers", 516, 4, Format::Decimal},
};
// The ten counters plus the failure type, target name and address, which get_login_stats_Params
// stores one by one.
constexpr const char *kLoginProperties[] = {
    "LoginFailures",   "LastFailureTime",    "LastFailureType",   "LastTgtFailureName", "LastTgtFailureAddr",
    "LoginAcceptRsps", "LoginOtherFailRsps", "LoginRedirectRsps", "LoginAuthFailRsps",  "LoginAuthFails",
    "LoginNegoFails",  "LogoutNormals",      "LogoutOthers"};
// Indexed by the failure code, 0 to 6; the order must stay as it is.
constexpr const char *kLoginFailureTypes[] = {
    "UnknownFailure",         "LoginAcceptFailure",        "OtherFailure",
    "LoginRedirectFailure",   "LoginAuthorizationFailure", "LoginAuthenticationFailure",
    "LoginNegotiationFailure"};

// Goes on after a failed store, so that one missing property does not leave the others with stale
// numbers; any failure still makes the result 1.
template <size_t N>
uint32_t store_not_applicable(toka_node *statistics, const char *const (&properties)[N]) {
    uint32_t failed = 0;
    for (const char *p : properties) failed |= set_prop_val(statistics, p, "N/A");
    return failed != 0 ? 1 : 0;
}

// Stores every counter of the table even when one fails. The result is the OR of the single
// results, not necessarily 0 or 1, so callers reduce it themselves.
template <size_t N>
uint32_t store_counters(toka_node *statistics, View &r, const Counter (&counters)[N]) {
    uint32_t failed = 0;
    for (const Counter &c : counters) {
        // Any width other than 1 or 2 is read as four bytes.
        const uint32_t v = c.width == 1 ? r.u8(c.offset) : c.width == 2 ? r.u16(c.offset) : r.u32(c.offset);
        if (c.format == Format::Hex)
            failed |= set_prop_val(statistics, c.property, "%x", v);
        else
            failed |= set_prop_val(statistics, c.property, "%u", v);
    }
    return failed;
}

// A code beyond the table is not a failure: the property keeps its previous text and the result is
// 0. With the four session failure texts, codes 0 to 3 are stored and 4 changes nothing.
template <size_t N>
uint32_t store_code(toka_node *statistics, const char *property, uint32_t code,
                    const char *const (&texts)[N]) {
    return code < N ? set_prop_val(statistics, property, "%s", texts[code]) : 0;
}

// The text passes through "%s" because it comes from the firmware: a percent sign in a name must
// not be taken as a format.
uint32_t store_text(toka_node *statistics, const char *property, View &r, size_t offset, size_t field) {
    char text[TOKA_VALUE_LEN];
    r.get_text(offset, field, text, sizeof text);
    return set_prop_val(statistics, property, "%s", text);
}

}  // namespace

extern "C" {

uint32_t get_NodeAttr_Params(uint32_t port, uint32_t domain, uint32_t phba, toka_node *lhba) {
    toka_node *statistics = toka::backend::child_group(lhba, "iSCSIStatistics");
    if (statistics == nullptr) return 1;
    // Decided before the firmware is asked: with the flag set no query is sent, and a read
    // succeeds with "N/A" as its value.
    if (OPEN_ISCSI_DRIVER_LOADED != 0) return store_not_applicable(statistics, kNodeProperties);
    toka::fw::node_params record{};
    // A failed query returns before anything is stored, so the properties keep the values of the
    // last good read.
    if (ioctl_get_node_params(port, record, static_cast<uint8_t>(domain), static_cast<uint8_t>(phba)) != 0)
        return fail(toka::status::NodeAttributesNotRead);
    View r = record.view();
    return store_counters(statistics, r, kNodeCounters) != 0 ? 1 : 0;
}

uint32_t get_intr_stats_Params(uint32_t port, uint32_t domain, uint32_t phba, toka_node *lhba) {
    toka_node *statistics = toka::backend::child_group(lhba, "iSCSIStatistics");
    if (statistics == nullptr) return 1;
    if (OPEN_ISCSI_DRIVER_LOADED != 0) return store_not_applicable(statistics, kInstanceProperties);
    toka::fw::initiator_stats record{};
    if (ioctl_get_intr_inst_params(port, record, static_cast<uint8_t>(domain), static_cast<uint8_t>(phba)) !=
        0)
        return fail(toka::status::InitiatorStatisticsNotRead);
    View r = record.view();
    // Failures are collected rather than returned at once, so the type and node name are still
    // refreshed when a counter could not be stored.
    uint32_t failed = store_counters(statistics, r, kInstanceCounters);
    failed |=
        store_code(statistics, "LastSessionFailureType", r.u32(kSessionFailureType), kSessionFailureTypes);
    failed |=
        store_text(statistics, "LastSessionRmtNodeName", r, kSessionFailureNode, kSessionFailureNodeWidth);
    return failed != 0 ? 1 : 0;
}

uint32_t get_login_stats_Params(uint32_t port, uint32_t domain, uint32_t phba, toka_node *lhba) {
    toka_node *statistics = toka::backend::child_group(lhba, "iSCSIStatistics");
    if (statistics == nullptr) return 1;
    if (OPEN_ISCSI_DRIVER_LOADED != 0) return store_not_applicable(statistics, kLoginProperties);
    toka::fw::login_stats record{};
    if (ioctl_get_login_params(port, record, static_cast<uint8_t>(domain), static_cast<uint8_t>(phba)) != 0)
        return fail(toka::status::LoginStatisticsNotRead);
    View r = record.view();
    uint32_t failed = store_counters(statistics, r, kLoginCounters);
    failed |= store_code(statistics, "LastFailureType", r.u32(kLoginFailureType), kLoginFailureTypes);
    failed |= store_text(statistics, "LastTgtFailureName", r, kLoginFailureTarget, kLoginFailureTargetWidth);
    uint8_t address[16];
    r.get_bytes(kLoginFailureAddress, address, sizeof address);
    // Room for the longest plain IPv6 text: eight groups of four digits and seven colons make 39
    // characters, plus the terminator.
    char text[40];
    ipaddr_to_string(address, text, r.u8(kLoginFailureAddressType));
    failed |= set_prop_val(statistics, "LastTgtFailureAddr", "%s", text);
    return failed != 0 ? 1 : 0;
}

}  // extern "C"

namespace {

using Query = uint32_t (*)(uint32_t, uint32_t, uint32_t, toka_node *);

// Shared body of the three property handlers. The query works on the whole group two levels above
// the property, and the answer is then taken from the property itself, so the query must come
// first. Operations other than a get return 0 with the buffer untouched.
uint32_t read_statistic(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op, Query query) {
    if (op != TOKA_OP_GET) return 0;
    toka_node *lhba = property->parent == nullptr ? nullptr : property->parent->parent;
    const Address a = address_of(property);
    // A query also fails when a sibling could not be stored; the buffer is then left unfilled even
    // if this property was refreshed.
    if (query(a.qm_port_number, a.domain, a.phba_port, lhba) != 0) return 1;
    copy_stored(property, buffer);
    return 0;
}

}  // namespace

uint32_t handle_NodeAttr_properties(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op) {
    return read_statistic(property, buffer, op, get_NodeAttr_Params);
}

uint32_t handle_intrInstStat_properties(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op) {
    return read_statistic(property, buffer, op, get_intr_stats_Params);
}

uint32_t handle_intrLoginStat_properties(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op) {
    return read_statistic(property, buffer, op, get_login_stats_Params);
}
