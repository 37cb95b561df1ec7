// 10GBASE-T data: the 19 counter and register properties read together in one command and served from
// their stored values for ten seconds per port, the NVP value and the PHY's link-down reason.
#include <array>
#include <cstdio>
#include <optional>

#include "backend/addressing.h"
#include "backend/nic_services.h"
#include "backend/toolkit.h"
#include "backend/tree_helpers.h"
#include "engine/log.h"
#include "engine/status.h"
#include "engine/tree.h"
#include "firmware/baset_stats.h"
#include "firmware/codec.h"
#include "firmware/pci_ids.h"
#include "firmware/state.h"
#include "firmware/wrappers.h"
#include "host/host.h"
#include "port/baset_stats.h"
#include "port/handlers.h"
#include "port/port_support.h"
#include "port/startup.h"

using toka::backend::Address;
using toka::backend::address_of;
using toka::backend::copy_stored;
using toka::backend::copy_value;
using toka::backend::fail;
using toka::backend::generation_of;
using toka::backend::read_number;
using toka::backend::read_property;
using toka::backend::refuse_on_virtual_function;
using toka::backend::same_text;
using toka::codec::View;
namespace fw = toka::fw;
using namespace toka::port;

namespace {

// The limit is inclusive: values 9999 ms old are still served, and at 10000 ms the firmware is
// asked again.
constexpr uint64_t kFreshMs = 9999;

// One refresh stamp per port of every adapter, in the host's monotonic milliseconds; empty until the
// port's first refresh after start-up.
std::array<std::array<std::optional<uint64_t>, TOKA_MAX_PORTS>, TOKA_MAX_ADAPTERS> stamps;

// Null when the adapter or port number lies outside the table. fresh() then reports stale values
// and the update skips its stamp, so such a port is read from the firmware each time.
std::optional<uint64_t> *stamp_of(toka_node *port_group) {
    const int32_t adapter = get_qm_instance(port_group);
    const int32_t port = get_phba_port_number(port_group);
    if (adapter < 0 || adapter >= TOKA_MAX_ADAPTERS || port < 0 || port >= TOKA_MAX_PORTS) return nullptr;
    return &stamps[static_cast<size_t>(adapter)][static_cast<size_t>(port)];
}

bool fresh(toka_node *port_group) {
    const std::optional<uint64_t> *stamp = stamp_of(port_group);
    if (stamp == nullptr || !stamp->has_value()) return false;
    const uint64_t now = toka::host::clock().monotonic_ms();
    // The first test keeps the unsigned subtraction from wrapping. A stamp of 5000 with the clock
    // at 6200 gives an age of 1200 and is fresh; a stamp ahead of the clock counts as stale.
    return now >= **stamp && now - **stamp <= kFreshMs;
}

// One property of the statistics record. The word is an index of 32-bit words, turned into a byte
// offset by kWordSize where the record is read, and the form selects the text format. The indexes
// need not be consecutive: the table below goes from 16 to 18.
struct Counter {
    const char *name;
    size_t word;
    enum Form { Hex, Signed, Unsigned } form;
};

// The 18 properties after PHYFrameCounter, in the order they are stored.
constexpr Counter kCounters[] = {
    {"10GBaseTDiagStatus", 0, Counter::Hex},
    {"Temperature", 1, Counter::Signed},
    {"PairASNR", 2, Counter::Hex},
    {"PairBSNR", 3, Counter::Hex},
    {"PairCSNR", 4, Counter::Hex},
    {"PairDSNR", 5, Counter::Hex},
    {"TimeSinceLinkHigh", 6, Counter::Signed},
    {"TimeSinceLinkLow", 7, Counter::Signed},
    {"AverageMSEPairA", 8, Counter::Signed},
    {"AverageMSEPairB", 9, Counter::Signed},
    {"AverageMSEPairC", 10, Counter::Signed},
    {"AverageMSEPairD", 11, Counter::Signed},
    {"LDPCFrameHigh", 12, Counter::Unsigned},
    {"LDPCFrameLow", 13, Counter::Unsigned},
    {"PHYCRC8High", 14, Counter::Unsigned},
    {"PHYCRC8Low", 15, Counter::Unsigned},
    {"MDIPLLEventCounter", 16, Counter::Signed},
    {"10GEMIEventCounter", 18, Counter::Signed},
};
using toka::baseT_stats::kFrameHigh;
using toka::baseT_stats::kFrameLow;
using toka::baseT_stats::kWordSize;
// nvp_query: the u32 port, then the reply's u32 value; nvp_value: the u32 port and the u32 value.
constexpr size_t kNvpPort = 0, kNvpReply = 0, kNvpValue = 4;

// The same word reads differently by form: 0xFFFFFFFB is stored as "0xfffffffb" for Hex, "-5" for
// Signed and "4294967291" for Unsigned. Unsigned leaves the switch and uses the last return.
uint32_t store_counter(toka_node *group, const Counter &c, uint32_t word) {
    switch (c.form) {
        case Counter::Hex:
            return set_prop_val(group, c.name, "0x%x", word);
        case Counter::Signed:
            return set_prop_val(group, c.name, "%d", static_cast<int32_t>(word));
        case Counter::Unsigned:
            break;
    }
    return set_prop_val(group, c.name, "%u", word);
}

// The results are combined with OR, so one failed store does not keep the remaining properties
// from being set, yet the caller still learns of it.
uint32_t all_na(toka_node *group) {
    uint32_t result = set_prop_val(group, "PHYFrameCounter", "N/A");
    for (const Counter &c : kCounters) result |= set_prop_val(group, c.name, "N/A");
    return result;
}

}  // namespace

namespace toka::port {

// Forgets when the adapter's ports were last read, so the next read of a counter property on each
// of them is not served as fresh. An adapter number outside the table is ignored and still gives
// 0.
uint32_t reset_baset_stamps(toka_node *adapter) {
    const int32_t n = toka::backend::instance_number(adapter);
    if (n >= 0 && n < TOKA_MAX_ADAPTERS)
        for (auto &stamp : stamps[static_cast<size_t>(n)]) stamp.reset();
    return 0;
}

// The record is both request and reply. The port number has to be written after the zeroing, which
// would otherwise erase it.
uint32_t read_baset_stats(const Address &a, fw::baseT_stats &record) {
    record = {};
    record.view().put_u32(toka::baseT_stats::kPort, a.phba_port);
    return ioctl_get_baseT_stats(a.qm_port_number, record, a.domain, a.phba_port, a.transport);
}

// Without the clear flag this is a plain read, which the property handler uses; do_ClearCounters
// passes true.
uint32_t read_baset_stats(const Address &a, bool clear, fw::baseT_stats_v1 &record) {
    record = {};
    View r = record.view();
    r.put_u32(toka::baseT_stats::kPort, a.phba_port);
    if (clear) r.put_u32(toka::baseT_stats::kFlags, toka::baseT_stats::kClearCounters);
    return ioctl_get_baseT_stats_v1(a.qm_port_number, record, a.domain, a.phba_port, a.transport);
}

}  // namespace toka::port

// Stores a whole reply at once, so a single command serves all the properties of the group. The
// mode matters only when both replies are null.
extern "C" uint32_t TOKA_update_10GbaseT_properties(toka_node *group, const uint8_t *v0, const uint8_t *v1,
                                                    int32_t mode) {
    // The port above the group and the adapter above that are needed to find the stamp.
    if (group == nullptr || group->parent == nullptr || group->parent->parent == nullptr) return 1;
    if (v0 == nullptr && v1 == nullptr) {
        const uint32_t result = all_na(group);
        // Returning before the stamp leaves the port stale, so the next read takes the full path
        // again.
        if (mode == 0) return result;
    }
    // One stamp covers the whole group: after the first property has been read, the others are
    // answered from their stored values until the window ends.
    if (std::optional<uint64_t> *stamp = stamp_of(group->parent)) *stamp = toka::host::clock().monotonic_ms();
    if (v0 == nullptr && v1 == nullptr) return 0;
    uint32_t result;
    if (v0 != nullptr) {
        // View takes a pointer to writable bytes. The cast is sound because the record is only
        // read here.
        View r(const_cast<uint8_t *>(v0), fw::baseT_stats::kSize);
        result = set_prop_val(group, "PHYFrameCounter", "%u", r.u32(kWordSize * kFrameLow));
        for (const Counter &c : kCounters) result |= store_counter(group, c, r.u32(kWordSize * c.word));
    } else {
        View r(const_cast<uint8_t *>(v1), fw::baseT_stats_v1::kSize);
        // Version 1 splits the frame counter over two words, while version 0 has only the low one.
        // The high word is widened before the shift, because shifting a 32-bit value by 32 is
        // undefined. High 1 and low 5 give 4294967301.
        const unsigned long long frames =
            (static_cast<unsigned long long>(r.u32(kWordSize * kFrameHigh)) << 32) |
            r.u32(kWordSize * kFrameLow);
        result = set_prop_val(group, "PHYFrameCounter", "%llu", frames);
        for (const Counter &c : kCounters) result |= store_counter(group, c, r.u32(kWordSize * c.word));
    }
    return result;
}

// Serves any property of the group: it makes sure that the stored values are recent, then copies
// out the one asked for. The operation is ignored.
uint32_t handle_10GbaseT_properties(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t) {
    toka_node *group = property ? property->parent : nullptr;
    toka_node *port = group ? group->parent : nullptr;
    if (port == nullptr || port->parent == nullptr) return fail(toka::status::BaseTStatsFailed);
    const uint32_t qm_type = get_qm_type(port->parent);
    if (qm_type == toka::pci::kQmTypeUnknown) return 1;
    // These adapter types get "N/A" without a command being sent. Mode 0 leaves no stamp, so this
    // branch is taken on each read.
    if (qm_type == toka::pci::kQmTypeQM2 || qm_type == toka::pci::kQmTypeVondrel) {
        if (TOKA_update_10GbaseT_properties(group, nullptr, nullptr, 0) != 0) return 1;
        return copy_stored(property, buffer);
    }
    char clear_supported[TOKA_VALUE_LEN] = {};
    // Read ahead of the freshness test, so a failure here is reported even when recent values are
    // stored.
    if (!read_property(group, "IsClearCountersSupported", clear_supported))
        return fail(toka::status::BaseTStatsFailed);
    if (fresh(port)) return copy_stored(property, buffer);

    const Address a = address_of(property);
    if (same_text(clear_supported, "True")) {
        // Version 1 is tried first where clearing is supported. Only kNotSupported falls through
        // to version 0; any other failure ends the read, since the older version would not explain
        // it.
        fw::baseT_stats_v1 v1;
        const uint32_t status = read_baset_stats(a, false, v1);
        if (status == 0) {
            if (TOKA_update_10GbaseT_properties(group, nullptr, v1.data(), 0) != 0) return 1;
            return copy_stored(property, buffer);
        }
        if (status != fw::result::kNotSupported) return fail(toka::status::BaseTStatsFailed);
    }
    fw::baseT_stats v0;
    const uint32_t status = read_baset_stats(a, v0);
    if (status == 0) {
        if (TOKA_update_10GbaseT_properties(group, v0.data(), nullptr, 0) != 0) return 1;
        return copy_stored(property, buffer);
    }
    // Neither version is available. Mode 1 stores "N/A" and stamps the port, so for the length of
    // the window further reads return the stored text without another command. This first read
    // still hands back the firmware's status.
    if (status == fw::result::kNotSupported) {
        TOKA_update_10GbaseT_properties(group, nullptr, nullptr, 1);
        copy_stored(property, buffer);
        return status;
    }
    return fail(toka::status::BaseTStatsFailed);
}

// Reads or writes the NVP value of the port. Both operations need the PortNumber property as a
// decimal number, since that number and not the address's port goes into the record.
uint32_t handle_10baseT_nvpvalue(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op) {
    toka_node *group = property ? property->parent : nullptr;
    toka_node *port = port_group_of(group);
    char port_text[TOKA_VALUE_LEN] = {};
    if (port == nullptr || !read_property(port, "PortNumber", port_text))
        return fail(op == TOKA_OP_SET ? toka::status::NvpValueWriteFailed : toka::status::NvpValueReadFailed);
    uint32_t port_number = 0;
    if (!read_number(port_text, 10, &port_number)) return fail(toka::status::InvalidValue);
    const Address a = address_of(property);
    if (op == TOKA_OP_GET) {
        if (vm_flag) return refuse_on_virtual_function(buffer);
        const uint32_t qm_type = generation_of(property);
        if (qm_type == toka::pci::kQmTypeUnknown) return 1;
        if (qm_type == toka::pci::kQmTypeQM2) {
            if (set_prop_val(group, "NVPValue", "N/A") != 0) return 1;
            return copy_stored(property, buffer);
        }
        fw::nvp_query record{};
        View r = record.view();
        r.put_u32(kNvpPort, port_number);
        const uint32_t status =
            ioctl_get_nvp_value(a.qm_port_number, record, a.domain, a.phba_port, a.transport);
        // Lack of support is not treated as an error: "N/A" is stored and returned, and the result
        // is that of the store.
        if (status == fw::result::kNotSupported) {
            const uint32_t result = set_prop_val(group, "NVPValue", "N/A");
            copy_stored(property, buffer);
            return result;
        }
        if (status != 0) return fail(toka::status::NvpValueReadFailed);
        // The reply puts its value in the word that carried the port number in the request, so the
        // port can no longer be read from the record here.
        if (set_prop_val(group, "NVPValue", "%d", static_cast<int32_t>(r.u32(kNvpReply))) != 0) return 1;
        return copy_stored(property, buffer);
    }
    if (op != TOKA_OP_SET) return 0;
    // A text that is no number would otherwise reach the firmware as 0.
    uint32_t value = 0;
    if (!read_number(buffer, &value)) return fail(toka::status::ValueNotValid);
    char current[TOKA_VALUE_LEN] = {};
    // The present value is fetched first, and a matching text ends the call without a write. The
    // comparison is between texts, not numbers. A failed read does not prevent the write.
    const uint32_t read = handle_10baseT_nvpvalue(property, current, 0);
    if (read == 0 && same_text(current, buffer)) return 0;
    fw::nvp_value record{};
    View r = record.view();
    r.put_u32(kNvpPort, port_number);
    r.put_u32(kNvpValue, value);
    // The stored property is not changed here; the next read fetches the value from the firmware.
    if (ioctl_set_nvp_value(a.qm_port_number, record, a.domain, a.phba_port, a.transport) != 0)
        return fail(toka::status::NvpValueWriteFailed);
    return 0;
}

uint32_t handle_over_temperature(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t) {
    if (vm_flag && buffer != nullptr) copy_value(buffer, "N/A");
    toka_node *group = property ? property->parent : nullptr;
    const uint32_t qm_type = generation_of(property);
    if (qm_type == toka::pci::kQmTypeUnknown) return 1;
    if (qm_type == toka::pci::kQmTypeQM2) {
        if (set_prop_val(group, "PHYLinkDownReason", "N/A") != 0) return 1;
    } else {
        // A port number that cannot be determined is negative and would turn into a huge index
        // when made unsigned, so 0 is used in its place.
        const int32_t index = get_port_number(property);
        // A failed driver read keeps the stored reason, and the client learns that it is not fresh.
        if (TOKA_get_over_temperature(group, index < 0 ? 0 : static_cast<uint32_t>(index)) != 0)
            return toka::backend::name_failure(1, toka::status::LinkDownReasonFailed);
    }
    // Both branches answer from the stored property, so the reason has to be in the tree by now.
    return copy_stored(property, buffer);
}
