// The 10GBASE-T PHY's tests: the self test, the cable test (TDR) and the clearing of its counters.
#include <cstdio>

#include "backend/addressing.h"
#include "backend/toolkit.h"
#include "backend/tree_helpers.h"
#include "engine/log.h"
#include "engine/status.h"
#include "engine/tree.h"
#include "firmware/codec.h"
#include "firmware/pci_ids.h"
#include "firmware/wrappers.h"
#include "port/baset_stats.h"
#include "port/handlers.h"
#include "port/port_support.h"

using toka::backend::Address;
using toka::backend::address_of;
using toka::backend::fail;
using toka::backend::read_number;
using toka::backend::read_property;
using toka::backend::same_text;
using toka::codec::View;
using namespace toka::port;

namespace {

// selftest_params: the u32 port, test, source and target pair; the reply's u32 result.
constexpr size_t kSelfTestPort = 0, kSelfTestType = 4, kSelfTestSource = 8, kSelfTestTarget = 12,
                 kSelfTestResult = 0;
// tdr_params: the u32 port; the reply's u32 pair results (4 bits a pair), the pairs' u32 lengths and the
// u32 NVP used.
constexpr size_t kTdrPort = 0, kTdrResults = 0, kTdrLengths = 4, kTdrNvpUsed = 20;

// Runs parallel to kTestCodes, so both need the same order and length: "CrossTalk" at index 2 has
// code 5. do_SelfTest also compares that name directly.
constexpr const char *kTests[] = {"Noise", "NonLinear", "CrossTalk"};
constexpr uint32_t kTestCodes[] = {1, 2, 5};
// The position is the code sent to the firmware, so "PairC" is 2 and the order must not change.
constexpr const char *kPairs[] = {"PairA", "PairB", "PairC", "PairD"};

// Without a code table the index itself is the code. A name that is not in the list gives 0.
uint32_t code_of(const char *name, const char *const *names, const uint32_t *codes, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (same_text(name, names[i])) return codes ? codes[i] : static_cast<uint32_t>(i);
    return 0;
}

// Reads the number the PHY commands expect from the port's PortNumber property. fail() is called
// for the status it names; its result is dropped because the callers return 1 themselves.
bool port_number(toka_node *group, uint32_t *out) {
    char text[TOKA_VALUE_LEN] = {};
    if (!read_property(port_group_of(group), "PortNumber", text)) return false;
    if (read_number(text, 10, out)) return true;
    fail(toka::status::InvalidValue);
    return false;
}

}  // namespace

// Returns 0 once the test has run, whatever its outcome; the verdict is in the SelfTestResult
// property.
uint32_t do_SelfTest(toka_node *group, toka_node *action, char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    uint32_t port = 0;
    if (!port_number(group, &port)) return 1;
    const bool crosstalk = same_text(params[0], "CrossTalk");
    // Checked before anything is sent, since only the cross-talk test involves a second pair.
    if (crosstalk && params[2][0] == '\0') return fail(toka::status::TargetCableMissing);
    const uint32_t test = code_of(params[0], kTests, kTestCodes, 3);
    const uint32_t source = code_of(params[1], kPairs, nullptr, 4);
    // For the other tests the target is sent as 0, even when params[2] holds a text.
    const uint32_t target = crosstalk ? code_of(params[2], kPairs, nullptr, 4) : 0;
    pdebug(LOG_BACKEND, 5, "%s:Params[0] = %s\n", __func__, params[0]);
    pdebug(LOG_BACKEND, 5, "%s:testtype = %u\n", __func__, test);
    pdebug(LOG_BACKEND, 5, "%s:SourceType = %u\n", __func__, source);
    pdebug(LOG_BACKEND, 5, "%s:TargetType = %u\n", __func__, target);
    toka::fw::selftest_params record{};
    View r = record.view();
    r.put_u32(kSelfTestPort, port);
    r.put_u32(kSelfTestType, test);
    r.put_u32(kSelfTestSource, source);
    r.put_u32(kSelfTestTarget, target);
    // The action node supplies the address when there is one, and the group stands in for it
    // otherwise.
    const Address a = address_of(action ? action : group);
    const uint32_t status = ioctl_run_selftest(a.qm_port_number, record, a.domain, a.phba_port, a.transport);
    pdebug(LOG_BACKEND, 5, "%s:ioctl_run_selftest status = %u\n", __func__, status);
    if (status != 0) return fail(toka::status::SelfTestFailed);
    // The reply's result occupies the word that held the port number, so it can be read only after
    // the command has succeeded.
    set_prop_val(group, "SelfTestResult", "%d", static_cast<int32_t>(r.u32(kSelfTestResult)));
    return 0;
}

// Runs the cable test and spreads its single reply over the result and length properties of the
// four pairs. As with the self test, 0 means that the command ran, not that the cable is good.
uint32_t do_RunTDR(toka_node *group, toka_node *action, char[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    uint32_t port = 0;
    if (!port_number(group, &port)) return 1;
    toka::fw::tdr_params record{};
    View r = record.view();
    r.put_u32(kTdrPort, port);
    pdebug(LOG_BACKEND, 5, "%s:phy_addr = %u\n", __func__, port);
    const Address a = address_of(action ? action : group);
    const uint32_t status = ioctl_run_tdr_test(a.qm_port_number, record, a.domain, a.phba_port, a.transport);
    pdebug(LOG_BACKEND, 5, "%s:ioctl_run_tdr_test status = %u\n", __func__, status);
    if (status != 0) return fail(toka::status::TdrTestFailed);
    const uint32_t results = r.u32(kTdrResults);
    static constexpr const char *kResults[] = {"PairAResult", "PairBResult", "PairCResult", "PairDResult"};
    static constexpr const char *kLengths[] = {"PairALengthEstimation", "PairBLengthEstimation",
                                               "PairCLengthEstimation", "PairDLengthEstimation"};
    // The lengths follow the result word, one 32-bit word a pair, so that of PairC is at 4 + 4 * 2
    // = 12. Each is multiplied by ten when stored: 7 in the reply becomes "70".
    for (size_t pair = 0; pair < 4; ++pair) {
        // PairA has the lowest four bits. Results of 0x4121 give 1 for PairA, 2 for PairB, 1 for
        // PairC and 4 for PairD.
        const uint32_t result = (results >> (4 * pair)) & 0xF;
        set_prop_val(group, kResults[pair], "%d", static_cast<int32_t>(result));
        // Result 1 is a good pair without an estimate: the last estimate stays.
        if (result != 1)
            set_prop_val(group, kLengths[pair], "%d",
                         static_cast<int32_t>(r.u32(kTdrLengths + 4 * pair) * 10));
    }
    set_prop_val(group, "NVPUsed", "%d", static_cast<int32_t>(r.u32(kTdrNvpUsed)));
    return 0;
}

// Clearing is a version 1 statistics read with the clear flag set, so it needs an adapter that
// takes that version.
uint32_t do_ClearCounters(toka_node *group, toka_node *, char[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    toka_node *port = port_group_of(group);
    toka_node *adapter = port ? port->parent : nullptr;
    if (adapter == nullptr) return 1;
    // Two conditions must hold, the adapter type here and the group's own property below. Failing
    // either gives the same status.
    if (get_qm_type(adapter) != toka::pci::kQmTypeFerrox) return fail(toka::status::ClearCountersUnsupported);
    char supported[TOKA_VALUE_LEN] = {};
    if (!read_property(group, "IsClearCountersSupported", supported)) return 1;
    pdebug(LOG_BACKEND, 6, "%s:clr_counter = %s\n", __func__, supported);
    if (!same_text(supported, "True")) return fail(toka::status::ClearCountersUnsupported);
    // Left unset here because read_baset_stats zeroes it before use. The counters in the reply are
    // not stored.
    toka::fw::baseT_stats_v1 record;
    const uint32_t status = read_baset_stats(address_of(port), true, record);
    pdebug(LOG_BACKEND, 6, "%s:Get 10GBaseT stats V1 command = %u\n", __func__, status);
    // The firmware's own status is passed on, whereas the two tests above replace it with a named
    // failure.
    return status;
}
