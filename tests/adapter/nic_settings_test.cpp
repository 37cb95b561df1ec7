// Bandwidth limits, flow control and VEPA, network boot with its VLAN and volatile MAC address, the
// advanced mode and personalities, through the tag API against the simulated adapter.
#include <string>
#include <vector>

#include "adapter/adapter_test.h"
#include "backend/addressing.h"
#include "backend/tree_helpers.h"
#include "engine/node.h"
#include "schema/constructors_adapter.h"
#include "schema/constructors_iscsi.h"

namespace toka::test {
namespace {

// Starts a simulated adapter of one generation per scenario, reads or writes its settings through
// get, set and act, and checks both the answer and the commands that reached the simulator. State
// is planted in the adapter model, either in the callback given to start or through model()
// afterwards, and it comes back as property text, status codes or payload bytes. Tests that use
// several scenarios call TOKA_exit before the next start, so every scenario begins with its own
// tree and command journal. Reading with stored looks at the tree as it stands, while get goes
// through the property's handler.
constexpr uint8_t kCommon = 1;
constexpr uint8_t kGetProfile = 0xA4, kSetProfile = 0xA5, kMgmtFlow = 0xCD, kHswSet = 0x99;
constexpr uint8_t kSetBoot = 0x43, kOemSubsystem = 21, kOemExec = 0x04, kSetQmConf = 0x52;

const std::string kNic = "Quilmar0/NICPhysicalHBA0/";
const std::string kBoot = "Quilmar0/NICPhysicalHBA0/NetworkBootConfiguration";
const std::string kPort1 = "Quilmar0/PortDiscoveryAndConfiguration1/";

// The descriptor of the function in a profile view, by type.
sim::ProfileDescriptor *descriptor(sim::DescriptorList &list, uint8_t type, uint8_t pf) {
    // The function number is ten bits wide: byte 6 holds the low eight and the low two bits of
    // byte 7 the rest, so bytes 6 and 7 of 0x02 and 0x01 mean 258. With an 8-bit pf such a
    // descriptor never matches. The result is null when nothing fits, and the callers use it
    // unchecked, so the scenario must contain the descriptor they ask for.
    for (sim::ProfileDescriptor &d : list)
        if (d.bytes[0] == type && (d.bytes[6] | ((d.bytes[7] & 3) << 8)) == pf) return &d;
    return nullptr;
}

void put32(std::vector<uint8_t> &b, size_t at, uint32_t v) {
    // Little-endian, lowest byte first: 25 becomes 19 00 00 00 in hex. The vector is not grown, so
    // at + 3 must already lie inside it.
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The configured profile's Port0, as the profile trees make it.
toka_node *configured_port0() {
    // MCType can be written only where a Port0 node exists. One that startup built is reused,
    // which keeps a second port from being added beside it; otherwise the schema constructor makes
    // one under ConfiguredProfile.
    toka_node *configured = find_node("Quilmar0/ProfileManagement/ConfiguredProfile");
    toka_node *port = find_node("Quilmar0/ProfileManagement/ConfiguredProfile/Port0");
    return port != nullptr ? port : initialize_ConfiguredProfile_Port(configured, nullptr, nullptr, nullptr);
}

using NicSettingsTest = AdapterTest;

// ---- bandwidth ---------------------------------------------------------------------------------------

TEST_F(NicSettingsTest, BandwidthFromTheProfileAndTheLinkSpeed) {
    struct Case {
        uint8_t speed;
        uint32_t bw_min, bw_max;
        const char *min, *max;
    };
    // The speed code picks the factor applied to the descriptor's numbers: 0.1 for code 3, 1 for
    // 4, 4 for 7 and 10 for 8. So 25 at code 3 reads "2.5" and at code 7 "100". The 0xFFFFFFFF row
    // gives 4294967295 * 10 = 42949672950, which no longer fits 32 bits and would wrap in narrower
    // arithmetic. Codes 2 and 0 give "0" whatever the descriptor says.
    const Case cases[] = {
        {4, 10, 25, "10", "25"},  {3, 25, 100, "2.5", "10"}, {8, 0, 0xFFFFFFFF, "0", "42949672950"},
        {7, 10, 25, "40", "100"}, {2, 10, 25, "0", "0"},     {0, 10, 25, "0", "0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.speed) + " " + c.max);
        start("ferrox", [&](sim::Host &h) {
            h.adapters[0].functions[0].net.link.physical_speed = c.speed;
            sim::ProfileDescriptor *d =
                descriptor(sim::adapter_model(h.adapters[0]).profile.current, 0x51, 0);
            // Offset 48 of the 0x51 descriptor is the minimum and offset 52 the maximum. They go
            // into the current view, the one this read takes its numbers from.
            put32(d->bytes, 48, c.bw_min);
            put32(d->bytes, 52, c.bw_max);
        });
        EXPECT_EQ(get(kNic + "MinBitsPerSecond").value, c.min);
        EXPECT_EQ(get(kNic + "MaxBitsPerSecond").value, c.max);
        if (c.speed <= 2) {
            EXPECT_TRUE(sent(kCommon, kGetProfile).empty()) << "no profile read below 1 Gb/s";
        }
        TOKA_exit();
    }
}

TEST_F(NicSettingsTest, BandwidthWithoutADescriptorOrOnOlderGenerations) {
    start("ferrox");
    // The scenario has no bandwidth descriptor for function 7, so the read succeeds without
    // finding a number. "kept" is a marker no calculation could produce: seeing it again proves
    // that the handler left the stored value alone.
    set_prop_val(find_node(kNic + "PCI"), "FunctionNumber", "0x7");
    set_prop_val(find_node("Quilmar0/NICPhysicalHBA0"), "MaxBitsPerSecond", "kept");
    const Outcome o = get(kNic + "MaxBitsPerSecond");
    EXPECT_EQ(o.result, 0u);
    EXPECT_EQ(o.value, "kept");
    TOKA_exit();

    // This generation takes the maximum straight from the model's qos_max, unscaled, and has no
    // minimum to offer, hence "N/A" for that half alone.
    start("qm2", [](sim::Host &h) { sim::adapter_model(h.adapters[0]).nic.qos_max[0] = 40; });
    EXPECT_EQ(get(kNic + "MinBitsPerSecond").value, "N/A");
    EXPECT_EQ(get(kNic + "MaxBitsPerSecond").value, "40");
    TOKA_exit();

    start("vondrel");
    EXPECT_EQ(get(kNic + "MaxBitsPerSecond").status, 259u);
}

TEST_F(NicSettingsTest, FailedIscsiBandwidthReadsNotAvailable) {
    start("ferrox");
    // The scenario may come up without a logical HBA, and the iSCSIQoS path below resolves only
    // when one exists.
    if (find_node("Quilmar0/iSCSIPhysicalHBA0/LogicalHBA0") == nullptr) {
        ASSERT_NE(initialize_LogicalHBA(find_node("Quilmar0/iSCSIPhysicalHBA0"), nullptr, nullptr, nullptr),
                  nullptr);
    }
    // The injected failure hits command 0x05, which this read depends on. Only the maximum is
    // asked for, yet both limits must drop to "N/A", so that no old minimum is left standing
    // beside a failed maximum.
    sim.fail_commands(kCommon, 0x05, 1, 2);
    const std::string qos = "Quilmar0/iSCSIPhysicalHBA0/LogicalHBA0/iSCSIQoS/";
    const Outcome o = get(qos + "MaxBitsPerSecond");
    EXPECT_EQ(o.result, 1u);
    EXPECT_EQ(o.status, 93u);
    EXPECT_EQ(stored(qos + "MinBitsPerSecond"), "N/A");
    EXPECT_EQ(stored(qos + "MaxBitsPerSecond"), "N/A");
}

TEST_F(NicSettingsTest, ABandwidthReadThatCannotFindItsFunctionsNumberNamesItsFailure) {
    start("ferrox");
    toka_node *pci = find_node(kNic + "PCI");
    ASSERT_NE(pci, nullptr);
    // The PCI node holds the FunctionNumber that the bandwidth lookup starts from. Losing it is an
    // error with status 93, unlike a known function without a descriptor, which succeeds and keeps
    // the old value.
    ASSERT_EQ(delete_node(pci), 0u);
    const Outcome o = get(kNic + "MaxBitsPerSecond");
    EXPECT_EQ(o.result, 1u);
    EXPECT_EQ(o.status, 93u) << o.text;
}

// ---- flow control and VEPA ---------------------------------------------------------------------------

TEST_F(NicSettingsTest, FlowControlByGeneration) {
    for (const char *scenario : {"qm2", "vondrel"}) {
        start(scenario);
        EXPECT_EQ(get(kPort1 + "TxFlowControl").value, "N/A") << scenario;
        EXPECT_EQ(set(kPort1 + "RxFlowControl", "Enabled").status, 291u) << scenario;
        TOKA_exit();
    }
    // The pair is transmit first, then receive, so {1, 0} must read as Enabled and Disabled.
    // Unequal values are needed here, since equal ones would hide a swap of the two directions.
    start("qm3", [](sim::Host &h) { sim::adapter_model(h.adapters[0]).nic.ports[1] = {1, 0}; });
    EXPECT_EQ(get(kPort1 + "TxFlowControl").value, "Enabled");
    EXPECT_EQ(get(kPort1 + "RxFlowControl").value, "Disabled");
    // Two property reads cost two commands: the reply to the first is not kept for the second.
    // Reading works on this generation, but writing is still refused with 291.
    EXPECT_EQ(sent(kCommon, 0x25).size(), 2u);
    EXPECT_EQ(set(kPort1 + "TxFlowControl", "Disabled").status, 291u);
}

TEST_F(NicSettingsTest, FlowControlWriteKeepsTheOtherDirectionAndFollowsPort0sType) {
    for (const char *type : {"NPAR", "None"}) {
        SCOPED_TRACE(type);
        start("ferrox", [](sim::Host &h) { sim::adapter_model(h.adapters[0]).nic.ports[1] = {1, 0}; });
        toka_node *port0 = configured_port0();
        ASSERT_NE(port0, nullptr);
        ASSERT_EQ(set("Quilmar0/ProfileManagement/ConfiguredProfile/Port0/MCType", type).result, 0u);
        // Setting MCType above is preparation, and clearing the journal keeps its traffic out of
        // the count that follows.
        sim.clear_journal();
        EXPECT_EQ(set(kPort1 + "RxFlowControl", "Enabled").result, 0u);
        // The list also holds the read that fetches the present state, at index 0; the write is at
        // index 1. Transmit was on and receive is being turned on, so both nibbles of byte 0 are
        // 1, giving 0x11. A write that forgot transmit would leave one nibble at zero. Byte 1
        // follows Port0's MCType, 11 for NPAR and 8 for None.
        const auto writes = sent(kCommon, kMgmtFlow);
        ASSERT_EQ(writes.size(), 2u) << "the other direction is read first";
        EXPECT_EQ(writes[1].payload[0], 0x11);
        EXPECT_EQ(writes[1].payload[1], std::string(type) == "NPAR" ? 11 : 8);
        EXPECT_EQ(writes[1].payload[3], 1);
        TOKA_exit();
    }
}

TEST_F(NicSettingsTest, FlowControlReplyNibbles) {
    start("ferrox", [](sim::Host &h) { sim::adapter_model(h.adapters[0]).nic.ports[1] = {0, 1}; });
    EXPECT_EQ(get(kPort1 + "TxFlowControl").value, "Disabled");
    EXPECT_EQ(get(kPort1 + "RxFlowControl").value, "Enabled");
    // A nibble of 2 is neither off nor on, and it must read as Disabled: the handler tests for
    // exactly 1, not for non-zero. The model is changed after start, which works because the next
    // get asks the adapter again.
    model().nic.ports[1] = {2, 2};
    EXPECT_EQ(get(kPort1 + "TxFlowControl").value, "Disabled");
}

TEST_F(NicSettingsTest, VepaState) {
    for (const char *scenario : {"qm2", "qm3", "vondrel"}) {
        start(scenario);
        EXPECT_EQ(get(kNic + "VEPAState").value, "N/A") << scenario;
        EXPECT_EQ(set(kNic + "VEPAState", "Enabled").status, 297u) << scenario;
        TOKA_exit();
    }
    start("ferrox");
    EXPECT_EQ(get(kNic + "VEPAState").value, "Disabled");
    EXPECT_EQ(set(kNic + "VEPAState", "Enabled").status, 297u) << "SR-IOV is disabled";
    EXPECT_TRUE(sent(kCommon, kHswSet).empty());
    // Byte 12 of the function's 0x50 descriptor is the SR-IOV switch that the refusal above
    // depended on. It is set in the configured view, not the current one, and that is enough for
    // the writes below to be accepted.
    descriptor(model().profile.configured, 0x50, 0)->bytes[12] = 1;
    EXPECT_EQ(set(kNic + "VEPAState", "Disabled").result, 0u);
    EXPECT_TRUE(sent(kCommon, kHswSet).empty()) << "an unchanged value sends nothing";
    EXPECT_EQ(set(kNic + "VEPAState", "Enabled").result, 0u);
    const auto writes = sent(kCommon, kHswSet);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(le16(writes[0].payload, 4), 0x00C0);
    EXPECT_EQ(writes[0].payload[3], 0x80);
    EXPECT_EQ(get(kNic + "VEPAState").value, "Enabled");
    // Once the adapter stops supporting the query, the read fails and the stored text turns to
    // "N/A". The "Enabled" read just before must not survive as if it were still known.
    model().nic.ports[0].hsw_supported = false;
    const Outcome refused = get(kNic + "VEPAState");
    EXPECT_EQ(refused.result, 1u);
    EXPECT_EQ(stored(kNic + "VEPAState"), "N/A");
}

// ---- network boot, VLAN and the advanced mode ---------------------------------------------------------

TEST_F(NicSettingsTest, SetNetworkBootChecksAndWrites) {
    start("qm3");
    // Enabling needs a second argument naming the boot method: leaving it out gives 274, and a
    // method this generation does not take gives 273. Both checks come before any command is sent.
    EXPECT_EQ(act(kBoot, "SetNetworkBoot", {"Enabled"}).status, 274u);
    EXPECT_EQ(act(kBoot, "SetNetworkBoot", {"Enabled", "iBFT"}).status, 273u);
    EXPECT_TRUE(sent(kCommon, kSetBoot).empty());
    // Distinct bytes show which ones the write touches. Disabling clears bytes 0 and 3 and must
    // carry the other six over from the adapter's present configuration, so 1 9 1 1 7 6 5 4 turns
    // into 0 9 1 0 7 6 5 4.
    adapter().functions[0].net.boot_config = {1, 9, 1, 1, 7, 6, 5, 4};
    EXPECT_EQ(act(kBoot, "SetNetworkBoot", {"Disabled"}).result, 0u);
    auto writes = sent(kCommon, kSetBoot);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].payload, (std::vector<uint8_t>{0, 9, 1, 0, 7, 6, 5, 4}));
    EXPECT_EQ(stored(kBoot + "/NetworkBootState"), "Disabled");
    TOKA_exit();
    // The same arguments that were refused above are accepted on this generation, where iBFT is
    // sent as 2 in byte 3.
    start("vondrel");
    EXPECT_EQ(act(kBoot, "SetNetworkBoot", {"Enabled", "iBFT"}).result, 0u);
    writes = sent(kCommon, kSetBoot);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].payload[0], 1);
    EXPECT_EQ(writes[0].payload[3], 2);
}

TEST_F(NicSettingsTest, ConfigureVlanWritesTheVlanFields) {
    // The id may be decimal or hexadecimal, and 0x64 is 100, so both rounds must produce the same
    // request and read back as "100".
    for (const char *id : {"100", "0x64"}) {
        SCOPED_TRACE(id);
        start("qm3");
        // The action is called with the id alone. The priority in byte 14 of the request then has
        // to come from this stored property, which is why it is set first.
        set_prop_val(find_node(kBoot), "VLANPriority", "3");
        EXPECT_EQ(act(kBoot, "ConfigureVLAN", {id}).result, 0u);
        const auto writes = sent(kOemSubsystem, kOemExec);
        ASSERT_EQ(writes.size(), 1u);
        const std::vector<uint8_t> &r = writes[0].payload;
        EXPECT_EQ(r[0], 0x02);
        EXPECT_EQ(r[3], 0x80);
        EXPECT_EQ(r[15], 0x80);
        EXPECT_EQ(le16(r, 12), 100);
        EXPECT_EQ(r[14], 3);
        EXPECT_EQ(get(kBoot + "/VLANId").value, "100");
        EXPECT_EQ(get(kBoot + "/VLANPriority").value, "3");
        TOKA_exit();
    }
    start("qm2");
    EXPECT_EQ(act(kBoot, "ConfigureVLAN", {"100"}).status, 291u);
    EXPECT_EQ(get(kBoot + "/VLANId").value, "N/A");
}

TEST_F(NicSettingsTest, VolatileMacAddress) {
    start("qm3");
    const std::string mac = kBoot + "/VolatileMACAddress";
    const std::string now = get(mac).value;
    EXPECT_EQ(set(mac, now).result, 0u);
    // The count covers the get and the set together. Writing the address already held therefore
    // adds no command of its own.
    EXPECT_TRUE(sent(kOemSubsystem, kOemExec).size() == 1u) << "only the read";
    EXPECT_EQ(set(mac, "00:11:22:33:44:zz").status, 17u);
    EXPECT_EQ(set(mac, "00:11:22:33:44:55").result, 0u);
    // Colons are accepted on input, but the address is always shown with dashes, so a client
    // comparing text must expect the other separator.
    EXPECT_EQ(get(mac).value, "00-11-22-33-44-55");
    sim.fail_commands(kOemSubsystem, kOemExec, 1, 2);
    EXPECT_EQ(set(mac, "00:11:22:33:44:66").status, 328u);
}

TEST_F(NicSettingsTest, AdvancedModeOnlyOnQm3) {
    // Byte 2 of the boot configuration is the advanced mode flag. A write to AdvancedMode returns
    // result 0 together with status 312, so callers must judge success by the result and not by a
    // zero status.
    start("qm3", [](sim::Host &h) { h.adapters[0].functions[0].net.boot_config[2] = 1; });
    EXPECT_EQ(get("Quilmar0/AdvancedMode").value, "Enabled");
    const Outcome o = set("Quilmar0/AdvancedMode", "Disabled");
    EXPECT_EQ(o.result, 0u);
    EXPECT_EQ(o.status, 312u);
    EXPECT_EQ(get("Quilmar0/AdvancedMode").value, "Disabled");
    TOKA_exit();
    start("ferrox");
    EXPECT_EQ(get("Quilmar0/AdvancedMode").value, "N/A");
    EXPECT_EQ(set("Quilmar0/AdvancedMode", "Enabled").status, 311u);
}

// ---- personalities -----------------------------------------------------------------------------------

TEST_F(NicSettingsTest, CurrentPersonalityFromTheProfile) {
    struct Case {
        uint8_t pf_type, pf_state;
        bool storage;
        const char *expected;
    };
    // Type 2 means iSCSI and 4 means FCoE, but the type counts only when the function's state is 1
    // and its storage bit is set; otherwise the answer is NIC. A type outside the known ones, such
    // as 9, gives "Illegal".
    const Case cases[] = {{2, 1, true, "iSCSI"},
                          {4, 1, true, "FCoE"},
                          {9, 1, true, "Illegal"},
                          {2, 0, true, "NIC"},
                          {2, 1, false, "NIC"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        start("ferrox", [&](sim::Host &h) {
            // Functions 2 and 3 are the storage functions of the two ports, and both get the same
            // values so that the ports agree. In byte 20, 0x3 has the storage bit 0x2 set and 0x1
            // lacks it.
            for (uint8_t pf : {2, 3}) {
                sim::ProfileDescriptor *d =
                    descriptor(sim::adapter_model(h.adapters[0]).profile.current, 0x50, pf);
                d->bytes[13] = c.pf_state;
                d->bytes[14] = c.pf_type;
                d->bytes[20] = c.storage ? 0x3 : 0x1;
            }
        });
        EXPECT_EQ(stored("Quilmar0/Personality/CurrentPersonality"), c.expected);
        TOKA_exit();
    }
}

TEST_F(NicSettingsTest, CurrentPersonalityFromTheLegacyLists) {
    struct Case {
        uint8_t type3, state3;
        const char *expected;
    };
    // The legacy list codes things differently from the profile: type 1 is iSCSI, and state 0, not
    // 1, is the usable state. Anything else here ends as "Unknown" and not as NIC.
    for (const Case &c : {Case{1, 0, "iSCSI"}, Case{1, 1, "Unknown"}, Case{0, 0, "Unknown"}}) {
        SCOPED_TRACE(c.expected);
        start("qm3", [&](sim::Host &h) {
            sim::AdapterModel &m = sim::adapter_model(h.adapters[0]);
            // Turning profile commands off makes the code fall back to the legacy list. That list
            // has a 4-byte head and 68-byte records, so the state of function 3 is at 4 + 68 * 3 +
            // 5 = 213 and its type at 214.
            m.profile.commands = false;
            m.functions.qm_conf_v1[4 + 68 * 3 + 5] = c.state3;
            m.functions.qm_conf_v1[4 + 68 * 3 + 6] = c.type3;
        });
        EXPECT_EQ(stored("Quilmar0/Personality/CurrentPersonality"), c.expected);
        TOKA_exit();
    }
}

TEST_F(NicSettingsTest, VondrelPersonalities) {
    struct Case {
        uint8_t type, state;
        const char *expected;
    };
    // Type 2 is "Illegal" on this generation although the newer profile reads it as iSCSI, so the
    // two type tables must stay separate.
    for (const Case &c : {Case{4, 1, "FCoE"}, Case{4, 0, "NIC"}, Case{2, 1, "Illegal"}, Case{1, 1, "NIC"}}) {
        SCOPED_TRACE(c.expected);
        start("vondrel", [&](sim::Host &h) {
            // The size is a 4-byte head plus 256 records of 72 bytes: 4 + 72 * 256 = 18436. Byte 0
            // is the record count. Functions 0 and 1 stay plain NIC, and functions 2 and 3 carry
            // the case under test.
            std::vector<uint8_t> list(18436, 0);
            list[0] = 4;
            for (uint8_t pf = 0; pf < 4; ++pf) {
                uint8_t *d = list.data() + 4 + 72 * pf;
                d[0] = 0x40;
                d[6] = pf;
                d[13] = pf >= 2 ? c.state : 1;
                d[14] = pf >= 2 ? c.type : 1;
            }
            sim::adapter_model(h.adapters[0]).profile.older_list = list;
        });
        EXPECT_EQ(stored("Quilmar0/Personality/CurrentPersonality"), c.expected);
        EXPECT_EQ(stored("Quilmar0/Personality/AvailablePersonalities"), "");
        EXPECT_EQ(get("Quilmar0/Personality/ConfiguredPersonality").value, "N/A");
        TOKA_exit();
    }
}

TEST_F(NicSettingsTest, AvailableAndConfiguredPersonalityTexts) {
    start("qm3", [](sim::Host &h) {
        sim::NicSettings &n = sim::adapter_model(h.adapters[0]).nic;
        n.available_personalities = "NIC,iSCSI";
        // The text has nine characters and the reported length is 12, yet eight are shown: the
        // handler must cap the copy itself and not rely on the length in the reply.
        n.configured_personality = "iSCSIiSCS";
        n.configured_length = 12;
    });
    EXPECT_EQ(stored("Quilmar0/Personality/AvailablePersonalities"), "NIC,iSCSI");
    EXPECT_EQ(get("Quilmar0/Personality/ConfiguredPersonality").value, "iSCSIiSC");
}

TEST_F(NicSettingsTest, SetPersonality) {
    start("ferrox");
    ASSERT_EQ(stored("Quilmar0/Personality/CurrentPersonality"), "iSCSI");
    // Asking for the personality already in force succeeds without status 143, which is kept for a
    // real change.
    const Outcome same = act("Quilmar0/Personality", "SetPersonality", {"iSCSI"});
    EXPECT_EQ(same.result, 0u);
    EXPECT_NE(same.status, 143u);
    const Outcome other = act("Quilmar0/Personality", "SetPersonality", {"FCoE"});
    EXPECT_EQ(other.result, 0u);
    EXPECT_EQ(other.status, 143u);
    const auto writes = sent(kCommon, kSetProfile);
    ASSERT_EQ(writes.size(), 2u);
    const std::vector<uint8_t> &r = writes[1].payload;
    // The request has a fixed size with room for 257 records: 8 + 88 * 257 = 22624. Its count
    // field says 2, so only the first two records, at offsets 8 and 96, carry meaning. They name
    // functions 2 and 3 and give type 4, FCoE, with state 1.
    ASSERT_EQ(r.size(), 22624u);
    EXPECT_EQ(le32(r, 4), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const size_t at = 8 + 88 * i;
        EXPECT_EQ(r[at], 0x50);
        EXPECT_EQ(r[at + 1], 88);
        EXPECT_EQ(r[at + 3], 0x80);
        EXPECT_EQ(le16(r, at + 6), 2 + i);
        EXPECT_EQ(r[at + 13], 1);
        EXPECT_EQ(r[at + 14], 4);
        EXPECT_EQ(r[at + 12], 0xFF) << "bytes the write does not name are all ones";
    }
    EXPECT_EQ(stored("Quilmar0/Personality/CurrentPersonality"), "iSCSI") << "shown until the next start";
    TOKA_exit();

    // With the storage bit gone from the PCIe descriptors, iSCSI has nothing to run on. The action
    // must find this out before it writes, so no profile command may appear.
    start("ferrox", [](sim::Host &h) {
        for (sim::ProfileDescriptor &d : sim::adapter_model(h.adapters[0]).profile.current)
            if (d.bytes[0] == 0x50) d.bytes[20] = 0x1;
    });
    EXPECT_EQ(act("Quilmar0/Personality", "SetPersonality", {"iSCSI"}).status, 151u);
    EXPECT_TRUE(sent(kCommon, kSetProfile).empty());
    TOKA_exit();

    // The legacy write goes out as version 0, whose records are 52 bytes, not the 68 of the
    // version 1 list read earlier. Function 2's type is thus at 4 + 52 * 2 + 6 = 114. FCoE is type
    // 2 here and the enabled state is 0; neither number matches the profile's coding.
    start("qm3", [](sim::Host &h) { sim::adapter_model(h.adapters[0]).profile.commands = false; });
    EXPECT_EQ(act("Quilmar0/Personality", "SetPersonality", {"FCoE"}).result, 0u);
    const auto legacy = sent(kCommon, kSetQmConf);
    ASSERT_EQ(legacy.size(), 1u);
    EXPECT_EQ(legacy[0].header.version, 0);
    for (size_t record : {2, 3}) {
        EXPECT_EQ(legacy[0].payload[4 + 52 * record + 6], 2) << record;
        EXPECT_EQ(legacy[0].payload[4 + 52 * record + 5], 0) << record;
    }
    EXPECT_EQ(legacy[0].payload[4 + 6], 0) << "records of other functions stay";
}

// ---- on a virtual function ---------------------------------------------------------------------

TEST_F(NicSettingsTest, VirtualFunctionRefusals) {
    start("ferrox", [](sim::Host &h) {
        for (sim::Function &f : h.adapters[0].functions) f.virtual_function = true;
    });
    // The refusals below rest on this flag, which startup sets from the functions; without it they
    // would be testing an ordinary adapter.
    ASSERT_NE(vm_flag, 0);
    for (const std::string &p : {kNic + "MaxBitsPerSecond", kNic + "VEPAState",
                                 std::string("Quilmar0/Personality/ConfiguredPersonality")}) {
        const Outcome o = get(p);
        EXPECT_EQ(o.result, 1u) << p;
        EXPECT_EQ(o.status, 256u) << p;
    }
    EXPECT_EQ(stored("Quilmar0/Personality/CurrentPersonality"), "N/A");
    EXPECT_EQ(stored("Quilmar0/Personality/AvailablePersonalities"), "N/A");
    // Startup and the reads above may have sent commands. Clearing the journal lets the last check
    // prove that the three refused changes stop before they reach the adapter.
    sim.clear_journal();
    EXPECT_EQ(act(kBoot, "ConfigureVLAN", {"100"}).status, 256u);
    EXPECT_EQ(set(kBoot + "/VolatileMACAddress", "00:11:22:33:44:55").status, 256u);
    EXPECT_EQ(act("Quilmar0/Personality", "SetPersonality", {"NIC"}).status, 256u);
    EXPECT_TRUE(sim.commands().empty());
}

}  // namespace
}  // namespace toka::test
