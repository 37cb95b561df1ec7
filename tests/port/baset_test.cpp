// 10GBASE-T data through the tag API with the fixed clock: the ten-second window per port, the two
// record forms and their fallback, the counters' text forms, the NVP value and the link-down reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backend/tree_helpers.h"
#include "port/port_fixture.h"

namespace toka::test {
namespace {

// The tests set what a simulated port answers in its baset array, read properties by tag path,
// then compare the texts with the number of statistics commands in the sim's journal. One command
// stores all the counters of a port, so later reads are answered from the store until the window
// has passed. Time moves through clock.advance, which is what makes exact command counts possible.
// A restart switches to another named scenario, and its command count starts again from zero.
constexpr uint8_t kPhy = 18, kStats = 0x08;

const char *const kCounters[] = {
    "10GBaseTDiagStatus", "Temperature",        "PairASNR",           "PairBSNR",        "PairCSNR",
    "PairDSNR",           "TimeSinceLinkHigh",  "TimeSinceLinkLow",   "AverageMSEPairA", "AverageMSEPairB",
    "AverageMSEPairC",    "AverageMSEPairD",    "LDPCFrameHigh",      "LDPCFrameLow",    "PHYCRC8High",
    "PHYCRC8Low",         "MDIPLLEventCounter", "10GEMIEventCounter", "PHYFrameCounter",
};

std::string baset(const std::string &port, const std::string &property) {
    return port + "/BaseT10G/" + property;
}

class BaseTTest : public PortTest {
  protected:
    using PortTest::PortTest;
    // Sets the property on the node directly. The tests that expect the 112-byte version 1 request
    // call this after restart and before the first read; those that skip it get the version 0
    // form.
    void allow_clear_counters(const std::string &port = kPort0) {
        set_prop_val(find_node(port + "/BaseT10G"), "IsClearCountersSupported", "True");
    }
};

TEST_F(BaseTTest, NineteenReadsInTheWindowSendOneCommand) {
    port(0).baset[1] = 41;
    for (const char *name : kCounters) {
        EXPECT_EQ(get(baset(kPort0, name)).result, 0u) << name;
        // Half a second per read: the nineteenth read comes 9.0 s after the first, and the loop
        // ends at 9.5 s.
        clock.advance(0, 500000);
    }
    EXPECT_EQ(stored(baset(kPort0, "Temperature")), "41");
    EXPECT_EQ(sent(kPhy, kStats), 1u);
    // 9.5 s after the refresh: still served from the stored values.
    port(0).baset[1] = 43;
    EXPECT_EQ(get(baset(kPort0, "Temperature")).value, "41");
    EXPECT_EQ(sent(kPhy, kStats), 1u);
    // Now 10.5 s after the refresh, past the window, so the next read sends a second command and
    // picks up 43.
    clock.advance(1);
    EXPECT_EQ(get(baset(kPort0, "Temperature")).value, "43");
    EXPECT_EQ(sent(kPhy, kStats), 2u);
    EXPECT_EQ(sim.commands(kPhy, kStats)[0].payload.size(), 84u);
}

// Reads three ports on two adapters, then each adapter's added or first port again: a stamp shared
// between ports would send fewer than three commands, and one overwritten by another port would
// send more.
TEST_F(BaseTTest, EveryPortKeepsItsOwnStamp) {
    restart("two-qm3", [](sim::Host &h) { add_port_function(h, 0, 2); });
    const std::string a0p2 = "Quilmar0/PortDiscoveryAndConfiguration2";
    const std::string a1p0 = "Quilmar1/PortDiscoveryAndConfiguration0";
    get(baset(a0p2, "Temperature"));
    get(baset(a1p0, "Temperature"));
    get(baset(kPort1, "Temperature"));
    EXPECT_EQ(sent(kPhy, kStats), 3u);
    get(baset(a0p2, "PairASNR"));
    get(baset(a1p0, "PairASNR"));
    EXPECT_EQ(sent(kPhy, kStats), 3u);

    // The same check at the high end of the numbering, adapter 15 with port 3, where the second
    // read of the last port must still find its own stamp after port 1 was read.
    restart("max", [](sim::Host &h) {
        add_port_function(h, 15, 2);
        add_port_function(h, 15, 3);
    });
    const std::string last = "Quilmar15/PortDiscoveryAndConfiguration3";
    get(baset(last, "Temperature"));
    get(baset("Quilmar15/PortDiscoveryAndConfiguration1", "Temperature"));
    get(baset(last, "PairASNR"));
    EXPECT_EQ(sent(kPhy, kStats), 2u);
}

TEST_F(BaseTTest, VersionOneFallsBackAndUnsupportedIsStampedNA) {
    restart("ferrox");
    allow_clear_counters();
    port(0).baset_v1 = false;
    EXPECT_EQ(get(baset(kPort0, "Temperature")).result, 0u);
    auto forms = sim.commands(kPhy, kStats);
    // One read, two commands: version 1 is refused, version 0 then answers, and the read as a
    // whole succeeds.
    ASSERT_EQ(forms.size(), 2u);
    EXPECT_EQ(forms[0].header.version, 1);
    EXPECT_EQ(forms[0].payload.size(), 112u);
    EXPECT_EQ(le32(forms[0].payload, 4), 0u) << "no clear flag on a read";
    EXPECT_EQ(forms[1].header.version, 0);

    // Eleven seconds step past the window, so that the read below asks the firmware again instead
    // of using the store.
    clock.advance(11);
    port(0).baset_v0 = false;
    const Read r = get(baset(kPort0, "PairBSNR"));
    // With both forms refused, the read that finds out reports 149, and all nineteen counters
    // become N/A. That answer is stamped like a good one: 9 s later a read succeeds with N/A and
    // sends nothing.
    EXPECT_EQ(r.result, 149u);
    EXPECT_EQ(r.value, "N/A");
    for (const char *name : kCounters) EXPECT_EQ(stored(baset(kPort0, name)), "N/A") << name;
    sim.clear_journal();
    clock.advance(9);
    const Read again = get(baset(kPort0, "Temperature"));
    EXPECT_EQ(again.result, 0u);
    EXPECT_EQ(again.value, "N/A");
    EXPECT_EQ(sent(kPhy, kStats), 0u);
}

// The clock stands still between the two reads, so the second command shows that a failed refresh
// leaves no stamp and the next read tries again at once.
TEST_F(BaseTTest, OtherFailuresStampNothing) {
    sim.fail_commands(kPhy, kStats, 1, 2, 2);
    EXPECT_EQ(get(baset(kPort0, "Temperature")).result, 1u);
    EXPECT_EQ(last_status().code, 215u);
    EXPECT_EQ(get(baset(kPort0, "Temperature")).result, 0u);
    EXPECT_EQ(sent(kPhy, kStats), 2u);
}

TEST_F(BaseTTest, CountersInTheirTextForms) {
    restart("ferrox");
    allow_clear_counters();
    // Each value tells two text forms apart: 0xFFFFFFFF is -1 only when signed, 0x80000000 is
    // 2147483648 only when unsigned, and 0xABC prints as lower-case hex. Words 21 and 19 are the
    // high and low halves of the frame counter: 1 * 4294967296 + 5 = 4294967301.
    port(0).baset[0] = 0xABC;
    port(0).baset[1] = 0xFFFFFFFF;
    port(0).baset[12] = 0x80000000;
    port(0).baset[19] = 5;
    port(0).baset[21] = 1;
    get(baset(kPort0, "Temperature"));
    EXPECT_EQ(stored(baset(kPort0, "PHYFrameCounter")), "4294967301");
    EXPECT_EQ(stored(baset(kPort0, "Temperature")), "-1");
    EXPECT_EQ(stored(baset(kPort0, "10GBaseTDiagStatus")), "0xabc");
    EXPECT_EQ(stored(baset(kPort0, "LDPCFrameHigh")), "2147483648");

    restart("qm3");
    port(0).baset[19] = 0xFFFFFFFF;
    port(0).baset[21] = 7;  // not in the version-0 form
    get(baset(kPort0, "PHYFrameCounter"));
    EXPECT_EQ(stored(baset(kPort0, "PHYFrameCounter")), "4294967295");
}

using BaseTWithoutCounters = OnScenario<BaseTTest>;

// N/A here comes without asking the firmware, unlike the N/A that follows a refused command.
TEST_P(BaseTWithoutCounters, ShowNA) {
    EXPECT_EQ(get(baset(kPort0, "PairCSNR")).value, "N/A");
    EXPECT_EQ(sent(kPhy, kStats), 0u);
}

INSTANTIATE_TEST_SUITE_P(QM2AndVondrel, BaseTWithoutCounters, ::testing::Values("qm2", "vondrel"),
                         scenario_test_name);

TEST_F(BaseTTest, NvpValueReadsWritesAndRefusesNonNumbers) {
    port(0).nvp = 65;
    EXPECT_EQ(get(baset(kPort0, "NVPValue")).value, "65");
    sim.clear_journal();
    // Writing the value the port already has costs one 0x0C command, which reads it, and no 0x0A
    // write.
    EXPECT_EQ(set(baset(kPort0, "NVPValue"), "65"), 0u);
    EXPECT_EQ(sent(kPhy, 0x0C), 1u);
    EXPECT_EQ(sent(kPhy, 0x0A), 0u);

    // The text is checked before anything is sent, so the journal stays empty. A trailing blank is
    // refused, though a leading one is accepted below.
    for (const char *bad : {"abc", "7x", "-1", "66 "}) {
        sim.clear_journal();
        EXPECT_EQ(set(baset(kPort0, "NVPValue"), bad), 1u) << bad;
        EXPECT_EQ(last_status().code, 6u) << bad;
        EXPECT_TRUE(sim.commands().empty()) << bad;
    }
    EXPECT_EQ(set(baset(kPort0, "NVPValue"), " +0x46"), 0u)
        << "blanks and a sign, as the engine reads numbers";
    // Two little-endian words, with the value in the second: 0x46 is 70.
    EXPECT_EQ(last_payload(kPhy, 0x0A), (std::vector<uint8_t>{0, 0, 0, 0, 70, 0, 0, 0}));
    EXPECT_EQ(port(0).nvp, 70u);

    port(1).nvp_known = false;
    const Read unsupported = get(baset(kPort1, "NVPValue"));
    EXPECT_EQ(unsupported.result, 0u);
    EXPECT_EQ(unsupported.value, "N/A");

    restart("qm2");
    EXPECT_EQ(get(baset(kPort0, "NVPValue")).value, "N/A");
    EXPECT_TRUE(sim.commands().empty());
}

TEST_F(BaseTTest, LinkDownReasonFromTheDriver) {
    // Set on each function of the adapter, so the answer does not depend on which one the driver
    // is asked through.
    for (sim::Function &f : sim.host().adapters[0].functions) f.link_down_reason = 5;
    EXPECT_EQ(get(baset(kPort0, "PHYLinkDownReason")).value, "5");
    sim.fail_driver(sim::DeviceKind::Nic, 4, 1, EIO);
    for (sim::Function &f : sim.host().adapters[0].functions) f.link_down_reason = 2;
    const Read failed = get(baset(kPort0, "PHYLinkDownReason"));
    EXPECT_EQ(failed.result, 1u);
    // The driver would now say 2, but the failed read leaves the earlier 5 in the store.
    EXPECT_EQ(stored(baset(kPort0, "PHYLinkDownReason")), "5");

    restart("qm2");
    EXPECT_EQ(get(baset(kPort0, "PHYLinkDownReason")).value, "N/A");
}

}  // namespace
}  // namespace toka::test
