// Link reconfiguration, PCI function numbering, factory defaults, the NIC erase, the reboot flag and RoCE
// detection, through the tag API against the simulated adapter.
#include <string>
#include <vector>

#include "adapter/adapter_test.h"
#include "adapter/exports.h"
#include "adapter/startup.h"
#include "backend/addressing.h"
#include "backend/tree_helpers.h"

namespace toka::test {
namespace {

// Exercises the adapter's configuration tags on several simulated generations and checks the
// result of a call, the status code it leaves and the bytes that reached the simulated firmware. A
// test starts a scenario, in some cases altering the host model first so that start-up already
// sees the change. Changes made later through model() or fail_commands affect the calls that
// follow them. A result of 0 can still carry a status code, such as 280 or 239, so the two are
// compared separately. Where a test starts another scenario, it ends the current session with
// TOKA_exit first.
constexpr uint8_t kCommon = 1;
// These opcodes select journal entries in sent() and the commands that fail_commands refuses. A
// wrong value would let the checks that nothing was sent pass whatever the code does.
constexpr uint8_t kLinkGet = 0xC9, kLinkSet = 0xCA, kAriSet = 0x5F, kFactory = 0xA9, kSetActive = 0xA8;
constexpr uint8_t kErase = 0x07, kResetNeeded = 0x54;

const std::string kLinks = "Quilmar0/LinkReconfiguration";
const std::string kConfigured = "Quilmar0/ProfileManagement/ConfiguredProfile";
const std::string kManagement = "Quilmar0/ProfileManagement";
// Generations that answer N/A or refuse without sending a request. pyx is not listed because
// SetFactoryDefaults refuses there with 301, where these three give 259.
const char *const kOlder[] = {"qm2", "qm3", "vondrel"};

// Counts the direct instances by walking them; the callback returns true so that the walk goes on
// to the next one.
size_t instances(const std::string &group, const char *name) {
    size_t n = 0;
    backend::for_each_instance(find_node(group), name, [&](toka_node *) {
        ++n;
        return true;
    });
    return n;
}

using FactoryTest = AdapterTest;

// ---- link reconfiguration ---------------------------------------------------------------------------

TEST_F(FactoryTest, LinkConfigurationsOnOlderGenerations) {
    for (const char *scenario : kOlder) {
        SCOPED_TRACE(scenario);
        start(scenario);
        // An unsupported read succeeds with N/A, while an unsupported write is refused with 333
        // before it reaches the firmware.
        EXPECT_EQ(stored(kLinks + "/ActiveLinkConfigID"), "N/A");
        EXPECT_EQ(get(kLinks + "/ConfiguredLinkConfigID").value, "N/A");
        EXPECT_EQ(act(kLinks, "SetLinkConfigID", {"1"}).status, 333u);
        EXPECT_EQ(act(kLinks, "SetLinkConfigFactoryDefaults").status, 333u);
        EXPECT_TRUE(sent(kCommon, kLinkSet).empty());
        TOKA_exit();
    }
}

TEST_F(FactoryTest, LinkConfigurationsOnFerrox) {
    start("ferrox");
    EXPECT_EQ(stored(kLinks + "/ActiveLinkConfigID"), "2");
    EXPECT_EQ(stored(kLinks + "/ConfiguredLinkConfigID"), "N/A");
    ASSERT_EQ(instances(kLinks, "LinkConfig"), 3u);
    // The instance number is not the configuration ID: LinkConfig1 holds ID 2, which is also the
    // active one.
    EXPECT_EQ(stored(kLinks + "/LinkConfig1/LinkConfigID"), "2");
    EXPECT_EQ(stored(kLinks + "/LinkConfig1/LinkConfigDescription"), "4x10G SFP+");
    EXPECT_EQ(get(kLinks + "/ConfiguredLinkConfigID").value, "N/A");
    EXPECT_EQ(instances(kLinks, "LinkConfig"), 3u) << "a read creates no instance";

    EXPECT_EQ(act(kLinks, "SetLinkConfigID", {"0"}).result, 0u);
    EXPECT_EQ(act(kLinks, "SetLinkConfigFactoryDefaults").result, 0u);
    const auto writes = sent(kCommon, kLinkSet);
    ASSERT_EQ(writes.size(), 2u);
    // The payload is one little-endian 32-bit word. ID 0 goes out as it is, and the factory
    // request is 0x80000000, which puts 0x80 in the last byte.
    EXPECT_EQ(writes[0].payload, (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(writes[1].payload, (std::vector<uint8_t>{0, 0, 0, 0x80}));
    EXPECT_EQ(get(kLinks + "/ConfiguredLinkConfigID").value, "1") << "the factory configuration is next";

    // The last argument is the status the firmware answers with. A refused write gives 334 and a
    // refused read 332, so the caller can tell which step failed.
    sim.fail_commands(kCommon, kLinkSet, 1, 2);
    EXPECT_EQ(act(kLinks, "SetLinkConfigID", {"3"}).status, 334u);
    sim.fail_commands(kCommon, kLinkGet, 1, 2);
    EXPECT_EQ(get(kLinks + "/ConfiguredLinkConfigID").status, 332u);
}

TEST_F(FactoryTest, TooManyLinkConfigurationsStopAt32) {
    start("ferrox", [](sim::Host &h) {
        sim::LinkConfigurations &l = sim::adapter_model(h.adapters[0]).factory.links;
        // The model offers 33 distinct entries and claims 40, both above the limit of 32, so
        // neither the list nor the claimed count may decide how many instances are made.
        l.offered.clear();
        for (uint8_t i = 1; i <= 33; ++i) l.offered.push_back({i, "layout " + std::to_string(i)});
        l.claimed_count = 40;
    });
    EXPECT_EQ(instances(kLinks, "LinkConfig"), 32u);
    toka_node *adapter = find_node("Quilmar0");
    // The instances from start-up are removed so that the direct call begins with an empty group.
    // It returns 1 for this reply, although start-up still left 32 usable instances.
    purge_nodes_within(find_node(kLinks), "LinkConfig");
    EXPECT_EQ(TOKA_get_link_reconfig_details(adapter, 0), 1u);
}

// ---- ARI --------------------------------------------------------------------------------------------

TEST_F(FactoryTest, AriOnOlderGenerations) {
    for (const char *scenario : kOlder) {
        SCOPED_TRACE(scenario);
        start(scenario);
        EXPECT_EQ(get(kConfigured + "/MaxFunctionNumber").value, "N/A");
        EXPECT_EQ(get(kConfigured + "/SettableMaxFunctionNumber").value, "N/A");
        const Outcome o = act(kConfigured, "SetMaxFunctionNumber", {"15"});
        EXPECT_EQ(o.result, 1u);
        EXPECT_EQ(o.status, 259u);
        EXPECT_EQ(o.text, "This operation is not supported on this controller.");
        EXPECT_TRUE(sent(kCommon, kAriSet).empty());
        TOKA_exit();
    }
}

TEST_F(FactoryTest, AriReadsAndSets) {
    start("ferrox", [](sim::Host &h) {
        // The next value differs from the active and IPL values, so a read of the wrong field
        // shows: MaxFunctionNumber must give 15 (0x0F), not 7.
        sim::AriSettings &a = sim::adapter_model(h.adapters[0]).factory.ari;
        a.next = 0x0F;
        a.ipl = 7;
        a.active = 7;
    });
    EXPECT_EQ(get(kConfigured + "/IPLMaxFunctionNumber").value, "7");
    EXPECT_EQ(get(kConfigured + "/SettableMaxFunctionNumber").value, "Yes");
    EXPECT_EQ(get(kConfigured + "/MaxFunctionNumber").value, "15");

    // 8 is stopped with status 6 before any request, which is why the three writes counted below
    // are 7, 15 and the default.
    const Outcome eight = act(kConfigured, "SetMaxFunctionNumber", {"8"});
    EXPECT_EQ(eight.status, 6u);
    EXPECT_TRUE(sent(kCommon, kAriSet).empty());
    const Outcome seven = act(kConfigured, "SetMaxFunctionNumber", {"7"});
    EXPECT_EQ(seven.result, 0u);
    // Success also leaves a status: the result is 0 and the code 280.
    EXPECT_EQ(seven.status, 280u);
    EXPECT_EQ(get(kConfigured + "/MaxFunctionNumber").value, "7");
    EXPECT_EQ(act(kConfigured, "SetMaxFunctionNumber", {"15"}).result, 0u);
    EXPECT_EQ(act(kConfigured, "SetMaxFunctionNumber").result, 0u) << "not given restores the default";
    const auto writes = sent(kCommon, kAriSet);
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[0].payload, (std::vector<uint8_t>{7, 0, 0, 0}));
    EXPECT_EQ(writes[1].payload, (std::vector<uint8_t>{15, 0, 0, 0}));
    // With no argument the word is 0x80000000, the same form as the request for the factory link
    // configuration, not a function number of 0.
    EXPECT_EQ(writes[2].payload, (std::vector<uint8_t>{0, 0, 0, 0x80}));

    sim.fail_commands(kCommon, kAriSet, 1, 2);
    EXPECT_EQ(act(kConfigured, "SetMaxFunctionNumber", {"15"}).status, 314u);
    // 0x5E is the command behind the read. Its failure gives the same 314 as a failed set.
    sim.fail_commands(kCommon, 0x5E, 1, 2);
    EXPECT_EQ(get(kConfigured + "/MaxFunctionNumber").status, 314u);
    // Dropping support in the running session turns the next read into N/A, not into an error.
    model().factory.ari.supported = false;
    EXPECT_EQ(get(kConfigured + "/MaxFunctionNumber").value, "N/A");
}

TEST_F(FactoryTest, AnAdapterThatCannotChangeRefusesAtTheFirstCall) {
    // The generation supports the setting but this adapter does not allow a change, so the code is
    // 316 and not the 259 of the older generations.
    start("ferrox", [](sim::Host &h) { sim::adapter_model(h.adapters[0]).factory.ari.changeable = false; });
    const Outcome o = act(kConfigured, "SetMaxFunctionNumber", {"15"});
    EXPECT_EQ(o.result, 1u);
    EXPECT_EQ(o.status, 316u);
    EXPECT_TRUE(sent(kCommon, kAriSet).empty());
}

// ---- factory defaults, erase, reboot and RoCE ----------------------------------------------------

TEST_F(FactoryTest, ResetFactoryDefaults) {
    // These two generations refuse with 338, a code of their own for this action.
    for (const char *scenario : {"qm2", "qm3"}) {
        start(scenario);
        EXPECT_EQ(act("Quilmar0", "ResetFactoryDefaults", {"3"}).status, 338u) << scenario;
        TOKA_exit();
    }
    for (const char *scenario : {"vondrel", "ferrox", "pyx"}) {
        SCOPED_TRACE(scenario);
        start(scenario);
        const Outcome three = act("Quilmar0", "ResetFactoryDefaults", {"3"});
        EXPECT_EQ(three.result, 0u);
        EXPECT_EQ(three.status, 239u);
        EXPECT_EQ(act("Quilmar0", "ResetFactoryDefaults").result, 0u) << "not given: the active profile";
        // This refers to the model's own list, so its contents are checked before later calls in
        // the loop can add to it.
        const auto &requests = model().factory.factory_requests;
        ASSERT_EQ(requests.size(), 2u);
        // Byte 0 carries the profile number. Without an argument byte 0 stays 0 and byte 1 is set
        // to 1 to select the active profile.
        EXPECT_EQ(requests[0], (std::array<uint8_t, 4>{3, 0, 0, 0}));
        EXPECT_EQ(requests[1], (std::array<uint8_t, 4>{0, 1, 0, 0}));
        EXPECT_EQ(sent(kCommon, kFactory)[0].header.version, 1);
        // The profile has a single byte in the request, and 256 would wrap to 0 there, so it has
        // to be refused with status 7 beforehand.
        EXPECT_EQ(act("Quilmar0", "ResetFactoryDefaults", {"256"}).status, 7u);
        EXPECT_EQ(sent(kCommon, kFactory).size(), 2u) << "256 sends nothing";
        // The same successful request now leaves 184 in place of 239, because the firmware no
        // longer reports an immediate reboot.
        model().factory.reboot_at_once = false;
        const Outcome plain = act("Quilmar0", "ResetFactoryDefaults", {"3"});
        EXPECT_EQ(plain.result, 0u);
        EXPECT_EQ(plain.status, 184u);
        sim.fail_commands(kCommon, kFactory, 1, 2);
        EXPECT_EQ(act("Quilmar0", "ResetFactoryDefaults", {"3"}).status, 339u);
        TOKA_exit();
    }
}

TEST_F(FactoryTest, SetFactoryDefaults) {
    for (const char *scenario : kOlder) {
        start(scenario);
        const Outcome o = act(kManagement, "SetFactoryDefaults");
        EXPECT_EQ(o.result, 1u) << scenario;
        EXPECT_EQ(o.status, 259u) << scenario;
        EXPECT_EQ(o.text, "This operation is not supported on this controller.") << scenario;
        EXPECT_TRUE(sent(kCommon, kSetActive).empty()) << scenario;
        TOKA_exit();
    }
    start("pyx");
    EXPECT_EQ(act(kManagement, "SetFactoryDefaults").status, 301u);
    TOKA_exit();
    start("ferrox");
    EXPECT_EQ(act(kManagement, "SetFactoryDefaults").result, 0u);
    const auto writes = sent(kCommon, kSetActive);
    ASSERT_EQ(writes.size(), 1u);
    // Restoring the defaults sends only the flag word 0x80000000 and names no profile.
    EXPECT_EQ(writes[0].payload, (std::vector<uint8_t>{0, 0, 0, 0x80}));
    sim.fail_commands(kCommon, kSetActive, 1, 2);
    EXPECT_EQ(act(kManagement, "SetFactoryDefaults").status, 281u);
}

TEST_F(FactoryTest, EraseNicConfiguration) {
    start("ferrox");
    struct Case {
        uint8_t firmware_status;  // 44 is the firmware's "erased, reboot now"; 2 a failure (116)
        uint32_t result, status;
    };
    for (const Case &c : {Case{0, 0, 184}, Case{44, 0, 239}, Case{2, 116, 188}}) {
        SCOPED_TRACE(c.status);
        // Each case counts exactly one erase request, so the requests of the case before must be
        // gone.
        sim.clear_journal();
        // Status 0 is the normal answer and needs no injected reply.
        if (c.firmware_status != 0) sim.fail_commands(kCommon, kErase, 1, c.firmware_status);
        const Outcome o = act("Quilmar0/NICPhysicalHBA0", "EraseNICConfiguration");
        EXPECT_EQ(o.result, c.result);
        EXPECT_EQ(o.status, c.status);
        const auto requests = sent(kCommon, kErase);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(le32(requests[0].payload, 0), 3u);
        EXPECT_EQ(le32(requests[0].payload, 4), 14u);
        EXPECT_EQ(requests[0].device, sim::DeviceKind::Nic);
    }
    sim.fail_commands(kCommon, kErase, 1, 44);
    // Called directly, the export returns 55 for firmware status 44, while the tag action above
    // turns the same answer into 0. Both leave status 239.
    EXPECT_EQ(TOKA_EraseNICConfiguration(find_node("Quilmar0/NICPhysicalHBA0")), 55u);
    EXPECT_EQ(last_status().code, 239u);
}

TEST_F(FactoryTest, RebootRequiredFollowsTheFirmwareFlag) {
    for (const char *scenario : {"qm2", "ferrox"}) {
        start(scenario);
        EXPECT_EQ(get(kManagement + "/RebootRequired").value, "No") << scenario;
        // The flag changes after start-up, so Yes proves that the read asks the firmware again and
        // does not repeat the stored No.
        model().profile.reset_needed = true;
        EXPECT_EQ(get(kManagement + "/RebootRequired").value, "Yes") << scenario;
        sim.fail_commands(kCommon, kResetNeeded, 1, 2);
        EXPECT_EQ(get(kManagement + "/RebootRequired").status, 279u);
        TOKA_exit();
    }
}

TEST_F(FactoryTest, RoceDetection) {
    start("qm3");
    EXPECT_EQ(get("Quilmar0/NICPhysicalHBA0/IsRoCEEnabled").value, "N/A");
    TOKA_exit();
    for (uint8_t pf : {2, 3}) {
        start("ferrox", [&](sim::Host &h) {
            // The added entry belongs to function 2 in the first pass and to function 3 in the
            // second.
            sim::adapter_model(h.adapters[0])
                .profile.current.push_back(sim::channel_descriptor(0x54, pf, 0, {}, 0, 0));
        });
        // The NIC is made function 2, so only the entry for pf 2 matches it. An entry for function
        // 3 must leave the answer False.
        set_prop_val(find_node("Quilmar0/NICPhysicalHBA0/PCI"), "FunctionNumber", "0x2");
        EXPECT_EQ(get("Quilmar0/NICPhysicalHBA0/IsRoCEEnabled").value, pf == 2 ? "True" : "False");
        TOKA_exit();
    }
    start("ferrox");
    sim.fail_commands(kCommon, 0xA4, 1, 2);
    EXPECT_EQ(get("Quilmar0/NICPhysicalHBA0/IsRoCEEnabled").status, 278u);
}

TEST_F(FactoryTest, VirtualFunctionRefusals) {
    start("ferrox", [](sim::Host &h) {
        for (sim::Function &f : h.adapters[0].functions) f.virtual_function = true;
    });
    ASSERT_NE(vm_flag, 0);
    // The check below covers commands of every opcode, so the requests made during start-up have
    // to be dropped first.
    sim.clear_journal();
    EXPECT_EQ(act(kLinks, "SetLinkConfigID", {"1"}).status, 256u);
    EXPECT_EQ(act(kLinks, "SetLinkConfigFactoryDefaults").status, 256u);
    EXPECT_EQ(act(kConfigured, "SetMaxFunctionNumber", {"15"}).status, 256u);
    EXPECT_EQ(act(kManagement, "SetFactoryDefaults").status, 256u);
    EXPECT_EQ(act("Quilmar0/NICPhysicalHBA0", "EraseNICConfiguration").status, 256u);
    EXPECT_TRUE(sim.commands().empty());
    // Reads are refused as well: they give result 1 and status 256, not the N/A of an unsupported
    // generation.
    for (const std::string &p : {kConfigured + "/MaxFunctionNumber", kManagement + "/RebootRequired"}) {
        const Outcome o = get(p);
        EXPECT_EQ(o.result, 1u) << p;
        EXPECT_EQ(o.status, 256u) << p;
    }
}

}  // namespace
}  // namespace toka::test
