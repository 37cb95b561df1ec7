// Loopback tests of the adapter's Diagnostics group: entering and leaving a loopback mode on a port or
// a pair of ports, and the network loopback test with its counts in the group's result properties.
#include "port/loopback.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "backend/addressing.h"
#include "backend/toolkit.h"
#include "backend/tree_helpers.h"
#include "engine/log.h"
#include "engine/status.h"
#include "engine/tree.h"
#include "firmware/cntr_attribs.h"
#include "firmware/codec.h"
#include "firmware/loopback_records.h"
#include "firmware/pci_ids.h"
#include "firmware/state.h"
#include "firmware/wrappers.h"
#include "port/handlers.h"

using toka::backend::Address;
using toka::backend::address_of;
using toka::backend::fail;
using toka::backend::read_number;
using toka::backend::read_number64;
using toka::backend::read_property;
using toka::backend::refuse_on_virtual_function;
using toka::backend::same_text;
using toka::codec::View;
using namespace toka::port;

namespace {

// The position is the code sent to the firmware, both as the loopback mode and as the test type,
// so the order must not change. kMac, kPhy and kTwoPort below name positions 0, 1 and 3 of this
// table.
constexpr const char *kTypes[] = {"MacLoopBack", "PhyLoopBack", "OnePortLoopBack", "TwoPortLoopBack"};
constexpr uint32_t kMac = 0, kPhy = 1, kTwoPort = 3;
namespace mode_params = toka::getloopbackmodeparams;
using mode_params::kNoMode;
namespace result = toka::fw::result;
// loop_back_params: the request's type, loop count, pattern (low and high word), ports and byte count;
// the reply's test status, packets sent and received and total test time.
constexpr size_t kTestType = 0, kTestLoops = 4, kTestPatternLow = 8, kTestPatternHigh = 12, kTestSource = 16,
                 kTestDestination = 20, kTestBytes = 24;
// The reply is read from the same record as the request, and its offsets overlap the request's:
// offset 0 is the test type going out and the test status coming back. Request values needed after
// the command have to be kept in variables of their own.
constexpr size_t kTestStatus = 0, kTestSent = 4, kTestReceived = 8, kTestTime = 16;

// The last status for the failing test statuses 1 to 5 of the reply.
constexpr const toka::status::Entry *kTestStatuses[] = {
    &toka::status::LoopbackTransmitError,
    &toka::status::LoopbackReceiveError,
    &toka::status::LoopbackDataMismatch,
    &toka::status::LoopbackTimedOut,
    &toka::status::FwLinkDown,
};

// Returns 4 for an unknown name, one past the last code; the callers refuse it by testing for more
// than 3.
uint32_t type_code(const char *name) {
    for (uint32_t i = 0; i < 4; ++i)
        if (same_text(name, kTypes[i])) return i;
    return 4;
}

// What the three actions share: the checks in their order, the two port numbers and the port group of
// the source port, which addresses every command.
struct Preamble {
    toka_node *adapter = nullptr;
    toka_node *port = nullptr;
    uint32_t qm_type = 0;
    uint32_t source = 0, destination = 0;
    // Comes from the source port's group, never the destination's, so a two-port command is also
    // issued through the source port.
    Address address;
};

// Tells preamble which action it serves: Exit leaves out one log line, and Enter reports a missing
// destination with a status entry of its own.
enum class Action { Enter, Exit, Test };

// Codes 0 to 2 loop within one port and need the same number twice; code 3 needs two different
// ones. Source 0 with destination 1 therefore passes only as TwoPortLoopBack. The status is set
// here, so callers just return 1.
bool port_rules(uint32_t type, uint32_t source, uint32_t destination) {
    if (type != kTwoPort && source != destination) {
        fail(toka::status::LoopbackPortsDiffer);
        return false;
    }
    if (type == kTwoPort && source == destination) {
        fail(toka::status::LoopbackPortsSame);
        return false;
    }
    return true;
}

// The PHY-loopback capability bit of the source port's controller attributes.
bool phy_loopback_capable(const Preamble &p, uint32_t *result) {
    toka::fw::cntr_attribs attributes{};
    const Address &a = p.address;
    const uint32_t status =
        ioctl_fetch_controller_attribs(a.qm_port_number, attributes, a.domain, a.phba_port, a.transport);
    // A failed read hands the command's own status to the caller, while a missing capability hands
    // over what fail returns.
    if (status != 0) {
        toka_set_status(toka::status::ControllerAttributesFailed);
        *result = status;
        return false;
    }
    if ((attributes.view().u8(toka::cntr_attribs::kPhyLoopback) & 1) == 0) {
        *result = fail(toka::status::PhyLoopbackUnsupported);
        return false;
    }
    return true;
}

// Returns true only with all of p filled in; on false the action must return *result at once.
// source_slot is the index of the source port in params, and the destination is taken from the
// slot after it: 0 and 1 for enter and exit, 3 and 4 for the test. *result starts as 1, so the
// early exits below need not set it.
bool preamble(toka_node *diagnostics, char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN], Action action,
              size_t source_slot, Preamble *p, uint32_t *result) {
    *result = 1;
    if (vm_flag) {
        refuse_on_virtual_function();
        return false;
    }
    p->adapter = diagnostics ? diagnostics->parent : nullptr;
    toka_node *diag = toka::backend::child_group(p->adapter, "Diagnostics");
    char supported[TOKA_VALUE_LEN] = {};
    if (p->adapter == nullptr || diag == nullptr || !read_property(diag, "IsLoopbackSupported", supported))
        return false;
    // Looks for "False" anywhere in the text, so other values of the property, whatever they say,
    // let the action go on.
    if (strstr(supported, "False") != nullptr) {
        fail(toka::status::LoopbackUnsupported);
        return false;
    }
    p->qm_type = get_qm_type(p->adapter);
    if (p->qm_type == toka::pci::kQmTypeUnknown) {
        pdebug(LOG_BACKEND, 3, "%s:Failed to get qm_type\n", __func__);
        return false;
    }
    if (action != Action::Exit) pdebug(LOG_BACKEND, 6, "%s:qm_type = %u\n", __func__, p->qm_type);
    if (!read_number(params[source_slot], &p->source)) {
        fail(toka::status::SourcePortInvalid);
        return false;
    }
    if (!read_number(params[source_slot + 1], &p->destination)) {
        fail(toka::status::DestinationPortInvalid);
        return false;
    }
    pdebug(LOG_BACKEND, 6, "%s:param0=%u,param1=%u\n", __func__, p->source, p->destination);
    const int32_t instance = get_qm_instance(p->adapter);
    // Both ports must have a physical function before the port groups are searched, so an absent
    // port is reported as such and not as a port group that was not found.
    if (get_port_bitmap(instance, static_cast<int32_t>(p->source)) == TRANSPORT_NO_PHBA) {
        fail(toka::status::NoSourcePhba);
        return false;
    }
    if (get_port_bitmap(instance, static_cast<int32_t>(p->destination)) == TRANSPORT_NO_PHBA) {
        fail(action == Action::Enter ? toka::status::NoDestinationPhba
                                     : toka::status::NoDestinationPhbaExitAndTest);
        return false;
    }
    toka_node *first = get_first_instance(p->adapter, "PortDiscoveryAndConfiguration");
    if (first == nullptr) return false;
    bool failed = false;
    // The callback returns true to go on and false to stop. A port group whose PortNumber cannot
    // be read ends the whole search through failed, whereas one whose text is not a number is
    // passed over like a group of another port.
    toka::backend::for_each_instance(p->adapter, "PortDiscoveryAndConfiguration", [&](toka_node *port) {
        char number[TOKA_VALUE_LEN] = {};
        if (!read_property(port, "PortNumber", number)) {
            failed = true;
            return false;
        }
        uint32_t n = 0;
        if (!read_number(number, 10, &n) || n != p->source) return true;
        p->port = port;
        return false;
    });
    if (failed) return false;
    if (p->port == nullptr) {
        fail(toka::status::SourcePortNotFound);
        return false;
    }
    p->address = address_of(p->port);
    pdebug(LOG_BACKEND, 6, "%s: qm_port_number = %u\n", __func__, p->address.qm_port_number);
    return true;
}

// The source port's loopback mode; false with the status set when it cannot be read.
bool current_mode(const Preamble &p, uint8_t *mode, uint32_t *result) {
    // The request needs the port number alone; it is one byte wide, so only the low eight bits of
    // the source port are sent. The mode then comes back in the same record.
    toka::fw::getloopbackmodeparams record{};
    record.view().put_u8(mode_params::kPortNum, static_cast<uint8_t>(p.source));
    pdebug(LOG_BACKEND, 6, "%s: getloopbackmodeparams.request.port_num = %u\n", __func__, p.source);
    const Address &a = p.address;
    const uint32_t status =
        ioctl_get_loopbackmode(a.qm_port_number, record, a.domain, a.phba_port, a.transport);
    if (status != 0) {
        pdebug(LOG_BACKEND, 3, "%s: ioctl_get_loopbackmode failed with status = %u\n", __func__, status);
        *result = 1;
        // An unsupported loopback type leaves the last status as it stands; other failures record
        // LoopbackModeReadFailed. In both cases the action's result is 1, not the command's
        // status.
        if (status != result::kLoopbackTypeUnsupported) toka_set_status(toka::status::LoopbackModeReadFailed);
        return false;
    }
    *mode = record.view().u8(mode_params::kLoopbackMode);
    return true;
}

// Enter passes the type's code with state 1, and exit passes kNoMode with state 0. The failure
// entry is the action's own, recorded for statuses that are not singled out below.
uint32_t set_mode(const Preamble &p, uint8_t mode, uint8_t state, const toka::status::Entry &failure) {
    toka::fw::getloopbackmodeparams record{};
    View r = record.view();
    r.put_u8(mode_params::kSrcPort, static_cast<uint8_t>(p.source));
    r.put_u8(mode_params::kDestPort, static_cast<uint8_t>(p.destination));
    r.put_u8(mode_params::kSetMode, mode);
    r.put_u8(mode_params::kSetState, state);
    pdebug(LOG_BACKEND, 6, "%s:src_port = %u dest_port = %u\n", __func__, p.source, p.destination);
    pdebug(LOG_BACKEND, 6, "%s:loopback_mode = %u loopback_state = %u\n", __func__, mode, state);
    const Address &a = p.address;
    const uint32_t status =
        ioctl_set_loopbackmode(a.qm_port_number, record, a.domain, a.phba_port, a.transport);
    if (status == 0) return 0;
    pdebug(LOG_BACKEND, 3, "%s: ioctl_set_loopbackmode failed with status = %u\n", __func__, status);
    // For these statuses the generic failure entry is not recorded, so the last status stays as it
    // was. kLoopbackActive counts only while entering a mode; on exit it is recorded as an
    // ordinary failure.
    const bool mapped =
        status == result::kLoopbackTypeUnsupported || (state == 1 && status == result::kLoopbackActive);
    if (!mapped) toka_set_status(failure);
    return 1;
}

// Covers the same seven properties that a successful test fills, so a property added to one list
// belongs in the other as well.
void zero_results(toka_node *diag) {
    for (const char *name : {"TotalTestCycles", "TotalCompleteCycles", "TotalErrorCycles", "SendErrorCount",
                             "ReceiveErrorCount", "DataMiscompareCount", "TotalCompleteCount"})
        set_prop_val(diag, name, "0");
}

}  // namespace

// Test statuses 1 to 5 pick entry status - 1 of the table: 4 gives LoopbackTimedOut. Higher values
// are outside the table and give LoopbackTestFailed.
extern "C" uint32_t TOKA_check_loop_back_status(uint32_t status) {
    if (status == 0) return 0;
    toka_set_status(status >= 1 && status <= 5 ? *kTestStatuses[status - 1]
                                               : toka::status::LoopbackTestFailed);
    return 1;
}

namespace toka::port {

// Derives the shown counts from the reply. With 100 loops, 98 sent, 97 received and a time of 200
// there are 2 send errors and 3 receive errors, so 5 errors and 95 complete; the time is then
// shared out as 200 * 95 / 100 = 190 complete cycles and 200 * 5 / 100 = 10 error cycles.
LoopbackResults loopback_results(uint32_t loops, uint32_t sent, uint32_t received, uint32_t time) {
    // 32-bit arithmetic that wraps like the firmware's tools, with the division done on signed values.
    auto s32 = [](uint32_t v) { return static_cast<int32_t>(v); };
    // A reported time of 0 counts as 1, so the total is never shown as 0.
    const uint32_t t = time == 0 ? 1 : time;
    // The subtractions are unsigned so that they wrap with a defined result: 10 loops with 12 sent
    // give 4294967294, which becomes -2 when stored as signed.
    const uint32_t send_errors = loops - sent, receive_errors = loops - received;
    const uint32_t errors = send_errors + receive_errors;
    const uint32_t complete = loops - errors;
    LoopbackResults r;
    r.total_test_cycles = s32(t);
    r.send_errors = s32(send_errors);
    r.receive_errors = s32(receive_errors);
    // The miscompare count repeats the receive errors; the reply offsets used here hold no
    // separate number for it.
    r.miscompares = s32(receive_errors);
    r.complete_count = s32(complete);
    auto divide = [&](uint32_t product) {
        // The product has already wrapped to 32 bits before it is read as signed.
        // do_NetworkLoopBackTest passes 1 to 4096 loops, so the special divisors 0 and -1 matter
        // only to other callers of this function.
        const int32_t n = s32(product), d = s32(loops);
        // INT32_MIN / -1 does not fit: it wraps to INT32_MIN, as the product did.
        if (d == 0) return 0;
        if (d == -1 && n == INT32_MIN) return n;
        return n / d;
    };
    r.complete_cycles = divide(t * complete);
    r.error_cycles = divide(t * errors);
    return r;
}

}  // namespace toka::port

// Checks the request in steps, from the shared preamble through type, port rule and current mode
// to the PHY capability, and only then changes the mode. The slots are source port, destination
// port and type name.
uint32_t do_EnterLoopBackMode(toka_node *group, toka_node *, char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    Preamble p;
    uint32_t result = 1;
    if (!preamble(group, params, Action::Enter, 0, &p, &result)) return result;
    const uint32_t type = type_code(params[2]);
    // An unknown type name returns 1 without setting a status here; a broken port rule has already
    // set its own.
    if (type > 3 || !port_rules(type, p.source, p.destination)) return 1;
    uint8_t mode = 0;
    if (!current_mode(p, &mode, &result)) return result;
    // Only the mode that is already set is refused here. With a different mode active the request
    // goes on, and the firmware's answer decides.
    if (mode == type) return fail(toka::status::LoopbackModeAlreadySet);
    // Only PhyLoopBack needs the capability bit, and kQmTypeVondrel adapters skip that check,
    // which saves them the read of the controller attributes.
    if (type == kPhy && p.qm_type != toka::pci::kQmTypeVondrel && !phy_loopback_capable(p, &result))
        return result;
    return set_mode(p, static_cast<uint8_t>(type), 1, toka::status::EnterLoopbackFailed);
}

// Reads the active mode from the source port and checks the two ports against it, so leaving
// TwoPortLoopBack takes two different ports, as entering it did.
uint32_t do_ExitLoopBackMode(toka_node *group, toka_node *, char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    Preamble p;
    uint32_t result = 1;
    if (!preamble(group, params, Action::Exit, 0, &p, &result)) return result;
    uint8_t mode = 0;
    if (!current_mode(p, &mode, &result)) return result;
    if (mode == kNoMode) return fail(toka::status::NoLoopbackMode);
    // Modes above 3 other than kNoMode have no entry in the type table and so no port rule; they
    // are left without that check.
    if (mode <= 3 && !port_rules(mode, p.source, p.destination)) return 1;
    return set_mode(p, kNoMode, 0, toka::status::ExitLoopbackFailed);
}

uint32_t do_NetworkLoopBackTest(toka_node *group, toka_node *,
                                char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    Preamble p;
    uint32_t result = 1;
    if (!preamble(group, params, Action::Test, 3, &p, &result)) return result;
    const uint32_t type = type_code(params[5]);
    // The capability check comes before pattern, type and counts, so a PHY test on an adapter
    // without the capability reports that first, even when other parameters are wrong too.
    if (type == kPhy && p.qm_type != toka::pci::kQmTypeVondrel && !phy_loopback_capable(p, &result))
        return result;
    uint64_t pattern = 0;
    // The pattern is read as hexadecimal and later split into two words: 1122334455667788 is sent
    // as 0x55667788 in the low word and 0x11223344 in the high one.
    if (!read_number64(params[0], 16, &pattern)) return fail(toka::status::InvalidPattern);
    if (type > 3 || !port_rules(type, p.source, p.destination)) return 1;
    uint32_t bytes = 0, loops = 0;
    // Byte counts from 1500 to 8192 and loop counts from 1 to 4096 are accepted. The lower bound
    // on loops also keeps the division in loopback_results away from zero.
    if (!toka::backend::read_number_in_place(params[1], 1500, 8192, &bytes) ||
        !toka::backend::read_number_in_place(params[2], 1, 4096, &loops))
        return fail(toka::status::InvalidValue);
    // MacLoopBack has a tighter upper limit than the general range: 4056 bytes pass, 4057 are
    // refused.
    if (type == kMac && bytes > 4056) return fail(toka::status::MacLoopbackByteCount);
    toka::fw::loop_back_params record{};
    View r = record.view();
    r.put_u32(kTestType, type);
    r.put_u32(kTestLoops, loops);
    r.put_u32(kTestPatternLow, static_cast<uint32_t>(pattern));
    r.put_u32(kTestPatternHigh, static_cast<uint32_t>(pattern >> 32));
    r.put_u32(kTestSource, p.source);
    r.put_u32(kTestDestination, p.destination);
    r.put_u32(kTestBytes, bytes);
    const Address &a = p.address;
    toka_node *diag = toka::backend::child_group(p.adapter, "Diagnostics");
    const uint32_t status =
        ioctl_loop_back_test(a.qm_port_number, record, a.domain, a.phba_port, a.transport);
    if (status != 0) {
        // An unsupported type returns before the counts are cleared and without a new status; the
        // other command failures record their entry and set the seven results to 0.
        if (status == result::kLoopbackTypeUnsupported) return 1;
        toka_set_status(status == result::kLoopbackModeNotSet ? toka::status::LoopbackModeNotSet
                        : status == result::kLoopbackNoModule ? toka::status::LoopbackNoModule
                                                              : toka::status::LoopbackTestFailed);
        zero_results(diag);
        return 1;
    }
    pdebug(LOG_BACKEND, 6, "%s:loop_back_params.response.status = %u\n", __func__, r.u32(kTestStatus));
    // The command can succeed while the test itself fails, so the status inside the reply is
    // checked separately. On such a failure the function returns before it writes the result
    // properties.
    if (TOKA_check_loop_back_status(r.u32(kTestStatus)) != 0) return 1;
    // Uses the loop count from the request's variable, since the record now holds the reply.
    const LoopbackResults res =
        loopback_results(loops, r.u32(kTestSent), r.u32(kTestReceived), r.u32(kTestTime));
    return set_prop_val(diag, "TotalTestCycles", "%d", res.total_test_cycles) |
           set_prop_val(diag, "SendErrorCount", "%d", res.send_errors) |
           set_prop_val(diag, "ReceiveErrorCount", "%d", res.receive_errors) |
           set_prop_val(diag, "DataMiscompareCount", "%d", res.miscompares) |
           set_prop_val(diag, "TotalCompleteCount", "%d", res.complete_count) |
           set_prop_val(diag, "TotalCompleteCycles", "%d", res.complete_cycles) |
           set_prop_val(diag, "TotalErrorCycles", "%d", res.error_cycles);
}
