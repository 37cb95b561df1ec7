// Start-up of the logical HBAs: one per iSCSI function with its interface name and the login options,
// targets and portals of exactly its key, and the configuration signature that decides whether an
// adapter's initiator records are kept.
#include <gtest/gtest.h>

#include <string>

#include "engine/node.h"
#include "initiator_fixture.h"

namespace {

using namespace toka::test;

// The order matters: entry k belongs to adapter k / 2 and function k % 2, so
// "Quilmar1,iSCSIPhysicalHBA0" is entry 2, which the first test reaches again as 2 * a + f.
const char *const kKeys[] = {
    "Quilmar0,iSCSIPhysicalHBA0,LogicalHBA0", "Quilmar0,iSCSIPhysicalHBA1,LogicalHBA0",
    "Quilmar1,iSCSIPhysicalHBA0,LogicalHBA0", "Quilmar1,iSCSIPhysicalHBA1,LogicalHBA0"};

class LhbaStartupTest : public InitiatorTest {
  protected:
    // Fills all three data files with one record per key, so that start-up has to pick out each
    // function's own record from among those of the other three.
    void prepare() override {
        two_adapters();
        // SignatureTest shows that a signature of 5 or 0 makes start-up drop the adapter's
        // initiator records. With 3 on both adapters, the records written below survive to be
        // checked.
        for (auto &a : sim.host().adapters) a.config_signature[0] = 3;
        std::string options, targets, portals;
        for (size_t k = 0; k < 4; ++k) {
            const std::string n = std::to_string(k);
            // Each key's own ImmediateData and target, portal and login option, so a mix-up shows.
            options += initiator_record(kKeys[k], "Yes," + std::string(k % 2 ? "No" : "Yes") +
                                                      ",None,None,None,,,,,Prohibited,Prohibited,Prohibited");
            // ImmediateData only alternates between Yes and No, so it cannot tell entry 0 from
            // entry 2. The target name and the addresses end in k and are unique to each key.
            targets += target_record(kKeys[k], "iqn.2001-05.com.example:t" + n, "10.0.0." + n, "3260");
            portals += portal_record(kKeys[k], "10.9.9." + n, "3260");
        }
        write_file(kLoginOptions, options);
        write_file(kTargets, targets);
        write_file(kPortals, portals);
    }
};

TEST_F(LhbaStartupTest, EveryIscsiFunctionGetsItsLogicalHbaAndItsOwnRecords) {
    for (size_t a = 0; a < 2; ++a) {
        for (size_t f = 0; f < 2; ++f) {
            const size_t k = 2 * a + f;
            const std::string l = lhba(a, f);
            SCOPED_TRACE(l);
            EXPECT_EQ(read(l + "/IfName").value, iscsi(a, f).hba_name);
            EXPECT_EQ(read(l + "/Enabled").value, "True");
            EXPECT_EQ(read(l + "/InitiatorLoginOptions/ImmediateData").value, k % 2 ? "No" : "Yes");
            // The file holds four targets, so exactly one instance, number 0, shows that the other
            // keys' records were filtered out. It is an assertion because the reads below need
            // Target0 to exist.
            ASSERT_EQ(instances_of(l, "Target"), (Numbers{0}));
            EXPECT_EQ(read(l + "/Target0/TargetISCSIName").value,
                      "iqn.2001-05.com.example:t" + std::to_string(k));
            EXPECT_EQ(read(l + "/Target0/TargetPortal0/TargetIPAddress").value,
                      "10.0.0." + std::to_string(k));
            // prepare() names no ETO, so this is the value expected when a test gives none.
            EXPECT_EQ(read(l + "/Target0/ETO").value, "30");
            ASSERT_EQ(instances_of(l + "/Discovery", "SendTargetPortal"), (Numbers{0}));
            EXPECT_EQ(read(l + "/Discovery/SendTargetPortal0/IPAddress").value,
                      "10.9.9." + std::to_string(k));
        }
    }
    EXPECT_EQ(records(kLoginOptions).size(), 4u) << "every function had its record: none appended";
    // The signature has to be 3 after start-up as well, or the next start would drop the records.
    for (auto &a : sim.host().adapters) EXPECT_EQ(a.config_signature[0], 3);
}

// One start-up situation: the signature found on the adapter, whether reading it fails, and what
// must have happened to the records and the signature afterwards.
struct SignatureCase {
    const char *what;
    uint8_t signature;
    bool read_fails;
    bool records_kept;
    // Number of 0x4F commands expected in the journal of start-up.
    size_t signature_writes;
};

// Each case goes through a whole start-up, and the test body only looks at what it left behind:
// the tree, the login-options file, the command journal and the adapter's signature.
class SignatureTest : public InitiatorTest, public ::testing::WithParamInterface<SignatureCase> {
  protected:
    void prepare() override {
        sim.host().adapters[0].config_signature[0] = GetParam().signature;
        // The adapter's own record says "No" for ImmediateData, while a function without a kept
        // record reads "Yes", so one read tells whether the record survived. The second record
        // belongs to an adapter other than the one whose signature is varied.
        write_file(kLoginOptions, initiator_record(kKeys[0], "No,No,None,None,None,,,,,,,") +
                                      initiator_record("Quilmar7,iSCSIPhysicalHBA0,LogicalHBA0"));
        if (GetParam().read_fails) sim.fail_commands(1, 0x4E, 1, 2, 0);
    }
    // SimTest's version is called directly, bypassing InitiatorTest's, because the test counts
    // commands that start-up itself sent.
    void SetUp() override {
        SimTest::SetUp();  // keeps the journal of start-up
    }
};

TEST_P(SignatureTest, DecidesWhetherTheAdaptersInitiatorRecordsStay) {
    const SignatureCase &c = GetParam();
    EXPECT_EQ(read(lhba() + "/InitiatorLoginOptions/ImmediateData").value, c.records_kept ? "No" : "Yes");
    const auto saved = records(kLoginOptions);
    bool other_kept = false;
    // Field 0 is the adapter name. The results are combined with "or" because the record's
    // position depends on whether the first adapter's record was dropped.
    for (const auto &r : saved) other_kept = other_kept || r[0] == "Quilmar7";
    EXPECT_TRUE(other_kept) << "another adapter's record stays";
    // A signature that is already 3 is still written once. Only the failed read leaves it
    // unwritten.
    EXPECT_EQ(sim.commands(1, 0x4F).size(), c.signature_writes);
    // After a failed read the adapter keeps its 5. In the other cases it ends at 3, whatever it
    // held before.
    EXPECT_EQ(sim.host().adapters[0].config_signature[0], c.read_fails ? c.signature : 3);
}

// A failed read counts as "unknown", not as "different": the records stay although the signature
// is 5. The cases are named by index because their descriptions contain spaces, which test names
// do not allow.
INSTANTIATE_TEST_SUITE_P(Signatures, SignatureTest,
                         ::testing::Values(SignatureCase{"written by the library", 3, false, true, 1},
                                           SignatureCase{"another signature", 5, false, false, 1},
                                           SignatureCase{"none", 0, false, false, 1},
                                           SignatureCase{"a read that fails", 5, true, true, 0}),
                         [](const auto &info) { return std::to_string(info.index); });

}  // namespace

namespace {

class StartupAllocationTest : public toka::test::InitiatorTest {
  protected:
    // The test calls TOKA_init() itself with a failure armed, so the fixture is told in the
    // constructor, ahead of SetUp(), to leave initialisation out.
    StartupAllocationTest() { defer_init(); }
    void prepare() override {
        // A firmware target, a saved target and a saved portal give start-up more kinds of objects
        // to allocate for, and so more places to fail in.
        firmware_target(initiator(), "iqn.2001-05.com.example:a", {"10.1.1.1:3260"});
        write_file(kTargets, target_record(kKeys[1], "iqn.2001-05.com.example:saved", "10.0.0.1", "3260"));
        write_file(kPortals, portal_record(kKeys[1], "10.9.9.9", "3260"));
    }
};

// Start-up with allocations failing here and there: it leaves a tree or none, never a leak or a crash.
TEST_F(StartupAllocationTest, SurvivesFailedAllocations) {
    // Samples the failure points instead of trying each one: n runs 1, 38, 75 and so on up to
    // 2998, which makes 82 start-ups.
    for (int32_t n = 1; n <= 3000; n += 37) {
        SCOPED_TRACE(n);
        toka_fail_allocation(n);
        const uint32_t result = TOKA_init();
        // Disarmed before TOKA_exit(), so that a failure still pending from a successful start-up
        // cannot hit the shutdown.
        toka_fail_allocation(-1);
        if (result == 0) {
            EXPECT_EQ(TOKA_exit(), 0u);
        }
        // Checked on both paths. After a failed TOKA_init() no TOKA_exit() is called, so the
        // failed start-up must have released everything it had made by itself.
        EXPECT_EQ(toka_counter, counter_baseline());
    }
}

}  // namespace
