// Loopback tests and port diagnostics through TOKA_do_action against the simulated adapter: the shared
// checks, entering and leaving loopback modes, the network test and its arithmetic, the beacon, the
// transceiver dump, the erase, the PHY tests and what a long-lived client's exit leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "backend/tree_helpers.h"
#include "engine/status.h"
#include "firmware/state.h"
#include "port/handlers.h"
#include "port/loopback.h"
#include "port/port_fixture.h"
#include "sim/model_adapter.h"
#include "startup/startup.h"

namespace toka::test {
namespace {

// Runs port actions by tree path and checks three things about each: the action's result, the
// status code and text it leaves, and the commands that reached the simulated adapter. Tests
// arrange a case by writing the model's port state or the driver's globals, then call the action
// through thin wrappers that fix its parameter order. Many cases are about what is not sent, so
// the command journal is cleared wherever earlier traffic would spoil a count. Two tests leave the
// action path: one calls the erase handler directly, the other feeds numbers to the loopback
// arithmetic with no adapter.
constexpr const char *kDiag = "Quilmar0/Diagnostics";
// kLoop and kCommon select a command group and the other two a command within kLoop; the journal
// and failure helpers take them in that order.
constexpr uint8_t kLoop = 11, kSetMode = 0x13, kTest = 0x12, kCommon = 1;

class DiagnosticsTest : public PortTest {
  protected:
    // Returns a reference into the model, so a test can preset a port's mode without sending a
    // command. A port at rest holds 255; MAC loopback is 0, PHY 1, one-port 2 and two-port 3.
    std::array<uint8_t, 4> &modes() {
        return sim::adapter_model(sim.host().adapters[0]).identity.loopback_mode;
    }
    static ActionRun enter(const std::string &src, const std::string &dst, const std::string &type) {
        return act(kDiag, "EnterLoopBackMode", {src, dst, type});
    }
    static ActionRun exit_mode(const std::string &src, const std::string &dst) {
        return act(kDiag, "ExitLoopBackMode", {src, dst});
    }
    // The action wants the ports before the type. The wrapper moves them last so that they can
    // default to port 0 looped to itself.
    static ActionRun test(const std::string &pattern, const std::string &bytes, const std::string &loops,
                          const std::string &type, const std::string &src = "0",
                          const std::string &dst = "0") {
        return act(kDiag, "NetworkLoopBackTest", {pattern, bytes, loops, src, dst, type});
    }
    // Reads what the tree holds, in the order the expected vectors below use: cycles, send,
    // receive and compare errors, completed count, completed cycles, error cycles.
    static std::vector<std::string> results() {
        std::vector<std::string> out;
        for (const char *n : {"TotalTestCycles", "SendErrorCount", "ReceiveErrorCount", "DataMiscompareCount",
                              "TotalCompleteCount", "TotalCompleteCycles", "TotalErrorCycles"})
            out.push_back(stored(std::string(kDiag) + "/" + n));
        return out;
    }
};

TEST_F(DiagnosticsTest, SharedChecksSendNothing) {
    // The flags default to false, so a row names just the condition it is about.
    struct Row {
        const char *name;
        std::vector<std::string> params;  // EnterLoopBackMode's
        uint32_t status;
        const char *text;  // nullptr: not checked
        bool vf = false, unsupported = false, phantom_port = false;
    } rows[] = {
        {"virtual function", {"0", "0", "MacLoopBack"}, 256, nullptr, true},
        {"not supported",
         {"0", "0", "MacLoopBack"},
         324,
         "Loopback test is not supported on specific adapter",
         false,
         true},
        {"malformed port", {"1x", "0", "MacLoopBack"}, 6, nullptr},
        {"no source function",
         {"2", "2", "MacLoopBack"},
         231,
         "There is no PhysicalHBA for the given SourcePortNumber."},
        {"no destination function",
         {"0", "3", "TwoPortLoopBack"},
         231,
         "There is no PhysicalHBA for the given DestinationPortNumber."},
        {"no port group",
         {"2", "2", "MacLoopBack"},
         170,
         "Failed to get PhysicalHBA for the given SourcePortNumber.",
         false,
         false,
         true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // All three conditions are written on every pass, in either direction, so that no row
        // inherits the one before it.
        vm_flag = row.vf ? 1 : 0;
        set_prop_val(find_node(kDiag), "IsLoopbackSupported", "%s", row.unsupported ? "False" : "True");
        // Marks port 2 as present although the tree has no group for it. With the bit clear the
        // same parameters stop at 231; with it set they pass that check and fail on the group
        // lookup with 170.
        toka_glob.port_bitmap[0][2] = row.phantom_port ? 1 : 0;
        sim.clear_journal();
        const ActionRun r = enter(row.params[0], row.params[1], row.params[2]);
        EXPECT_EQ(r.result, 1u);
        EXPECT_EQ(r.status.code, row.status) << r.status.text;
        if (row.text != nullptr) {
            EXPECT_EQ(r.status.text, row.text);
        }
        EXPECT_TRUE(sim.commands().empty());
    }
    // The last row leaves port 2 marked as present, which must be undone before the exit action is
    // tried.
    vm_flag = 0;
    toka_glob.port_bitmap[0][2] = 0;
    const ActionRun e = exit_mode("0", "3");
    EXPECT_EQ(e.status.text, "There is no PhysicalHBA for thie given DestinationPortNumber.");
}

TEST_F(DiagnosticsTest, EnterAndExitFollowTheModeState) {
    // MAC loopback needs source and destination to be the same port, two-port loopback needs them
    // to differ. Both refusals come before the mode command.
    EXPECT_EQ(enter("0", "1", "MacLoopBack").status.code, 67u);
    EXPECT_EQ(enter("1", "1", "TwoPortLoopBack").status.code, 68u);
    EXPECT_EQ(sent(kLoop, kSetMode), 0u);

    ActionRun r = enter("0", "0", "MacLoopBack");
    EXPECT_EQ(r.result, 0u) << r.status.text;
    // The third byte is the mode and the fourth is 1 on entering. Leaving sends 255 and 0 in their
    // place.
    EXPECT_EQ(last_payload(kLoop, kSetMode), (std::vector<uint8_t>{0, 0, 0, 1}));
    EXPECT_EQ(modes()[0], 0);
    // Asking for the mode already set has its own code, 172; asking for a different one while
    // looped gives 154.
    EXPECT_EQ(enter("0", "0", "MacLoopBack").status.code, 172u);
    r = enter("0", "0", "PhyLoopBack");
    EXPECT_EQ(r.status.code, 154u) << "sent, and refused by the firmware";
    EXPECT_EQ(
        r.status.text,
        "The given port is already in loopback state, only after exiting this loopback mode, a new loopback "
        "type can be applied.");
    r = exit_mode("0", "0");
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(last_payload(kLoop, kSetMode), (std::vector<uint8_t>{0, 0, 255, 0}));
    EXPECT_EQ(exit_mode("0", "0").status.code, 171u);

    // The model now refuses mode 2, which is one-port loopback, so 153 reports the adapter's
    // answer.
    port(1).refused_loopback = {2};
    r = enter("1", "1", "OnePortLoopBack");
    EXPECT_EQ(r.status.code, 153u);
    EXPECT_EQ(r.status.text, "This LoopBack type is not supported on this Quilmar controller.");

    // Without the PHY capability the action stops by itself. The journal is cleared first because
    // the earlier enters have already sent the mode command.
    sim.host().adapters[0].ports.phy_loopback = false;
    sim.clear_journal();
    EXPECT_EQ(enter("1", "1", "PhyLoopBack").status.code, 168u);
    EXPECT_EQ(sent(kLoop, kSetMode), 0u);

    // The destination's slot is checked to show that the mode reaches the second port of the pair
    // too.
    EXPECT_EQ(enter("0", "1", "TwoPortLoopBack").result, 0u);
    EXPECT_EQ(modes()[1], 3);
    EXPECT_EQ(exit_mode("1", "1").status.code, 68u);
    // Leaving depends on two commands and the status tells which failed: 234 for 0x14, 233 for the
    // mode command. One injected failure is used up by one command, so the second exit gets past
    // 0x14. The same mode command failing on entry is 232.
    sim.fail_commands(kLoop, 0x14, 1, 2, 2);
    EXPECT_EQ(exit_mode("0", "1").status.code, 234u);
    sim.fail_commands(kLoop, kSetMode, 1, 2, 2);
    EXPECT_EQ(exit_mode("0", "1").status.code, 233u);
    sim.fail_commands(kLoop, kSetMode, 1, 2, 2);
    EXPECT_EQ(enter("1", "1", "MacLoopBack").status.code, 232u);
}

// The missing capability that gives 168 on the default adapter does not stop PHY loopback here,
// and command 0x20 is not sent at all.
TEST_F(DiagnosticsTest, VondrelSkipsThePhyLoopbackBit) {
    restart("vondrel", [](sim::Host &h) { h.adapters[0].ports.phy_loopback = false; });
    EXPECT_EQ(enter("0", "0", "PhyLoopBack").result, 0u);
    EXPECT_EQ(sent(kCommon, 0x20), 0u);
}

TEST_F(DiagnosticsTest, NetworkTestRequestAndRefusals) {
    // 4057 bytes are refused for MAC loopback but accepted for PHY loopback further down, so the
    // size limit depends on the type. The second call fails on the G, which is no hex digit.
    EXPECT_EQ(test("5A5A", "4057", "10", "MacLoopBack").status.code, 167u);
    EXPECT_EQ(test("5A5G", "1500", "10", "MacLoopBack").status.code, 78u);
    EXPECT_EQ(sent(kLoop, kTest), 0u);
    // Set in the model directly, since the test is refused with 155 when the port is not in a
    // loopback mode.
    modes()[0] = 1;
    ActionRun r = test("0123456789ABCDEF", "4057", "10", "PhyLoopBack");
    EXPECT_EQ(r.result, 0u) << r.status.text;
    const auto request = sim.commands(kLoop, kTest).back().payload;
    EXPECT_EQ(le32(request, 0), 1u);
    EXPECT_EQ(le32(request, 4), 10u);
    // Sixteen hex digits travel as two 32-bit words, low half first: the last eight digits at
    // offset 8, the first eight at offset 12.
    EXPECT_EQ(le32(request, 8), 0x89ABCDEFu);
    EXPECT_EQ(le32(request, 12), 0x01234567u);
    EXPECT_EQ(le32(request, 24), 4057u);
    EXPECT_EQ(results(), (std::vector<std::string>{"100", "0", "0", "0", "10", "100", "0"}));
}

TEST_F(DiagnosticsTest, FailedTestsAndTheirStatuses) {
    modes()[0] = 0;
    // The reply holds status, sent, received and time. With 10 loops and 8 received, two are
    // missing, and a time of 0 is counted as one cycle.
    port(0).loopback_replies = {{0, 10, 8, 0}};
    ASSERT_EQ(test("FFF", "1500", "10", "MacLoopBack").result, 0u);
    const std::vector<std::string> kept = results();
    EXPECT_EQ(kept, (std::vector<std::string>{"1", "0", "2", "2", "8", "0", "0"}));
    struct Reply {
        uint32_t status, code;
    } replies[] = {{1, 248}, {2, 249}, {3, 250}, {4, 251}, {5, 52}, {9, 62}};
    // Replies 1 to 5 have codes of their own; 9 falls to 62, the code a failed command also gets.
    for (const Reply &reply : replies) {
        port(0).loopback_replies = {{reply.status, 1, 1, 1}};
        const ActionRun r = test("FFF", "1500", "10", "MacLoopBack");
        EXPECT_EQ(r.result, 1u);
        EXPECT_EQ(r.status.code, reply.code) << reply.status;
        EXPECT_EQ(results(), kept) << "a failed test keeps the last results";
    }
    struct Refusal {
        const char *name;
        uint32_t code;
    } refusals[] = {{"mode not set", 155}, {"no module", 198}, {"firmware failure", 62}};
    // These refusals differ from the failed replies above: they zero the seven results instead of
    // keeping them.
    for (const Refusal &refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        modes()[0] = refusal.code == 155 ? 255 : 0;
        port(0).module_inserted = refusal.code != 198;
        if (refusal.code == 62) sim.fail_commands(kLoop, kTest, 1, 2, 2);
        // Seeds a non-zero value so that the zeros expected afterwards must have been written by
        // this run.
        set_prop_val(find_node(kDiag), "TotalTestCycles", "7");
        const ActionRun r = test("FFF", "1500", "10", "MacLoopBack");
        EXPECT_EQ(r.status.code, refusal.code);
        EXPECT_EQ(results(), std::vector<std::string>(7, "0"));
    }
}

// Cycles are multiplied by the count first and divided by the loops afterwards, in wrapping signed
// 32-bit arithmetic. With 4 loops, 3 received and 100 cycles, 100 * 3 / 4 gives 75 completed and
// 25 in error. With 0x80000000 cycles the product by 3 wraps back to INT32_MIN, and a quarter of
// that is -536870912; dividing first would give another number. More sent than looped makes the
// error negative: 2 - 5 is -3, and 10 * -3 / 2 is -15.
TEST(LoopbackArithmetic, WrapsAndDividesSigned) {
    struct Row {
        uint32_t loops, sent, received, time;
        port::LoopbackResults expected;
    } rows[] = {
        {10, 10, 8, 0, {1, 0, 2, 2, 8, 0, 0}},
        {4, 4, 3, 100, {100, 0, 1, 1, 3, 75, 25}},
        {4, 4, 3, 0x80000000u, {INT32_MIN, 0, 1, 1, 3, -536870912, -536870912}},
        {2, 5, 2, 10, {10, -3, 0, 0, 5, 25, -15}},
    };
    for (const Row &row : rows) {
        const port::LoopbackResults r = port::loopback_results(row.loops, row.sent, row.received, row.time);
        EXPECT_EQ(r.total_test_cycles, row.expected.total_test_cycles);
        EXPECT_EQ(r.send_errors, row.expected.send_errors);
        EXPECT_EQ(r.receive_errors, row.expected.receive_errors);
        EXPECT_EQ(r.miscompares, row.expected.miscompares);
        EXPECT_EQ(r.complete_count, row.expected.complete_count);
        EXPECT_EQ(r.complete_cycles, row.expected.complete_cycles) << row.time;
        EXPECT_EQ(r.error_cycles, row.expected.error_cycles) << row.time;
    }
}

TEST_F(DiagnosticsTest, BeaconMatrix) {
    // Disabling a beacon that is not on succeeds without a command and says so with status 244.
    ActionRun r = act(kPort0, "Beacon", {kAbsent, kAbsent, "Disabled"});
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.status.code, 244u);
    EXPECT_EQ(sent(kCommon, 0x45), 0u);
    EXPECT_EQ(act(kPort0, "Beacon", {"10", kAbsent, "Enabled"}).status.code, 134u);
    r = act(kPort0, "Beacon", {"10", "20", "Enabled"});
    EXPECT_EQ(r.result, 0u) << r.status.text;
    // The bytes are port, on or off, and the two intervals. Disabling without intervals sends
    // zeros for them.
    EXPECT_EQ(last_payload(kCommon, 0x45), (std::vector<uint8_t>{0, 1, 10, 20}));
    EXPECT_EQ(get(std::string(kPort0) + "/BeaconState").value, "Enabled");
    r = act(kPort1, "Beacon", {"10", "20", "Enabled"});
    EXPECT_EQ(r.status.code, 236u) << "one port beacons at a time";
    EXPECT_EQ(act(kPort0, "Beacon", {kAbsent, kAbsent, "Disabled"}).result, 0u);
    EXPECT_EQ(last_payload(kCommon, 0x45), (std::vector<uint8_t>{0, 0, 0, 0}));

    sim.host().adapters[0].ports.beacon = false;
    EXPECT_EQ(get(std::string(kPort0) + "/BeaconState").value, "Not Supported");
    EXPECT_EQ(act(kPort0, "Beacon", {"1", "1", "Enabled"}).status.code, 150u);
    // The beacon capability is still off here, so 256 instead of 150 shows that the virtual
    // function check comes first.
    vm_flag = 1;
    EXPECT_EQ(act(kPort0, "Beacon", {"1", "1", "Enabled"}).status.code, 256u);
}

TEST_F(DiagnosticsTest, TransceiverDumpIsTheStatusText) {
    // Each byte equals its offset, which makes the byte order visible: offsets 0 to 3 print as
    // 03020100, a little-endian word.
    for (size_t i = 0; i < 256; ++i) port(0).page_a2[i] = static_cast<uint8_t>(i);
    const ActionRun r = act(kPort0, "DumpTransceiverData", {"A2"});
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.status.code, 60u);
    EXPECT_EQ(le32(last_payload(kCommon, 0x49), 0), 0xA2u);
    // 256 bytes are 64 words, each eight digits and a space, which makes 576 characters; three
    // line breaks bring it to 579.
    EXPECT_EQ(r.status.text.size(), 579u);
    EXPECT_EQ(std::count(r.status.text.begin(), r.status.text.end(), '\n'), 3);
    EXPECT_EQ(r.status.text.substr(0, 18), "03020100 07060504 ");
    port(0).transceiver = false;
    EXPECT_EQ(act(kPort0, "DumpTransceiverData", {"A0"}).status.code, 191u);
}

TEST_F(DiagnosticsTest, EraseWithTheActionOrThePortGroupAlone) {
    ActionRun r = act(kPort0, "ErasePortandDiscoveryConfiguration", {});
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.status.code, 184u);
    const auto erase = last_payload(kCommon, 0x07);
    ASSERT_EQ(erase.size(), 20u);
    EXPECT_EQ(le32(erase, 0), 3u);
    EXPECT_EQ(le32(erase, 4), 15u);
    // The OR is zero only if all three words are.
    EXPECT_EQ(le32(erase, 8) | le32(erase, 12) | le32(erase, 16), 0u);
    char params[6][256] = {};
    // The direct call does not go through act, and the 184 left by the first erase would otherwise
    // satisfy the check below.
    toka_reset_last_status();
    EXPECT_EQ(do_ErasePortandDiscoveryConfiguration(find_node(kPort1), nullptr, params), 0u);
    EXPECT_EQ(last_status().code, 184u);
    EXPECT_EQ(sent(kCommon, 0x07), 2u);
    vm_flag = 1;
    EXPECT_EQ(act(kPort0, "ErasePortandDiscoveryConfiguration", {}).status.code, 256u);
}

TEST_F(DiagnosticsTest, PhyTests) {
    const std::string baset = std::string(kPort0) + "/BaseT10G";
    // Cross talk is measured between two pairs, so leaving out the second is refused.
    EXPECT_EQ(act(baset, "SelfTest", {"CrossTalk", "PairA", kAbsent}).status.code, 216u);
    port(0).selftest_result = 4;
    // Noise concerns one pair: PairC is accepted but goes out as 0 at offset 12, where the cross
    // talk request carries 3 for PairD.
    EXPECT_EQ(act(baset, "SelfTest", {"Noise", "PairB", "PairC"}).result, 0u);
    auto request = last_payload(18, 0x09);
    EXPECT_EQ(le32(request, 4), 1u);
    EXPECT_EQ(le32(request, 8), 1u);
    EXPECT_EQ(le32(request, 12), 0u);
    EXPECT_EQ(stored(baset + "/SelfTestResult"), "4");
    EXPECT_EQ(act(baset, "SelfTest", {"CrossTalk", "PairA", "PairD"}).result, 0u);
    EXPECT_EQ(le32(last_payload(18, 0x09), 12), 3u);

    // Seeded because the run must leave it alone: pair B's result is 1, and no length is stored
    // for it.
    set_prop_val(find_node(baset), "PairBLengthEstimation", "33");
    // One hex digit per pair, pair A lowest, so A to D get the results 0 to 3. Lengths are shown
    // times ten, 5 becoming 50.
    port(0).tdr_pairs = 0x3210;
    port(0).tdr_lengths = {5, 6, 7, 8};
    port(0).tdr_nvp = 69;
    EXPECT_EQ(act(baset, "RunTDR", {}).result, 0u);
    EXPECT_EQ(stored(baset + "/PairALengthEstimation"), "50");
    EXPECT_EQ(stored(baset + "/PairBLengthEstimation"), "33");
    EXPECT_EQ(stored(baset + "/PairCLengthEstimation"), "70");
    EXPECT_EQ(stored(baset + "/PairDLengthEstimation"), "80");
    EXPECT_EQ(stored(baset + "/PairDResult"), "3");
    EXPECT_EQ(stored(baset + "/NVPUsed"), "69");

    // The default adapter refuses to clear the counters before any command; the restart on ferrox
    // brings an adapter that supports it.
    sim.clear_journal();
    EXPECT_EQ(act(baset, "ClearCounters", {}).status.code, 325u);
    EXPECT_TRUE(sim.commands().empty());
    restart("ferrox");
    port(0).baset[1] = 50;
    EXPECT_EQ(stored(baset + "/IsClearCountersSupported"), "True");
    EXPECT_EQ(act(baset, "ClearCounters", {}).result, 0u);
    const auto clear = sim.commands(18, 0x08).back();
    EXPECT_EQ(clear.header.version, 1);
    EXPECT_EQ(le32(clear.payload, 4), 1u);
    EXPECT_EQ(port(0).baset[1], 0u);
}

TEST_F(DiagnosticsTest, ClientExitLeavesNoBeaconAndNoLoop) {
    ASSERT_EQ(act(kPort1, "Beacon", {"30", "5", "Enabled"}).result, 0u);
    ASSERT_EQ(enter("0", "1", "TwoPortLoopBack").result, 0u);
    // Called in-process with both a beacon and a loop left on. One exit command is enough for the
    // pair, as both ports return to 255.
    backend_client_exit(0);
    EXPECT_FALSE(port(1).beaconing);
    EXPECT_EQ(modes()[0], 255);
    EXPECT_EQ(modes()[1], 255);
    EXPECT_EQ(sent(kCommon, 0x45), 2u) << "the enable, then the exit's disable";
    EXPECT_EQ(sent(kLoop, kSetMode), 2u) << "the enter, then one exit";
}

}  // namespace
}  // namespace toka::test
