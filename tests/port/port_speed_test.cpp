// A port's speeds through the tag API: the supported-speed masks stored at start-up, the speed setting
// read from the firmware, and SetPortSpeed's checks with the request bytes it sends.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "backend/tree_helpers.h"
#include "port/port_fixture.h"
#include "schema/constructors_adapter.h"

namespace toka::test {
namespace {

constexpr uint8_t kCommon = 1, kGetSpeed = 0x86, kSetSpeed = 0x39;

std::string at0(const std::string &property) {
    return std::string(kPort0) + "/" + property;
}

class PortSpeedTest : public PortTest {};

TEST_F(PortSpeedTest, SupportedSpeedMasksBecomeLists) {
    // Each mask bit stands for a speed, from the lowest bit up: 0x0F lists 10Mb, 100Mb, 1Gb and
    // 10Gb, and 0x3C (bits 2 to 5) lists 1Gb, 10Gb, 20Gb and 40Gb. An empty mask gives "0", while
    // 0x40 alone gives an empty text. Vondrel with the signature 0x1234 shows "N/A", and qm2 shows
    // it even with 0xFEEC.
    struct Row {
        const char *scenario;
        uint16_t signature, mask;
        const char *text;
    } rows[] = {
        {"qm3", 0xFEEC, 0x0F, "10Mb,100Mb,1Gb,10Gb"},
        {"ferrox", 0xFEEC, 0x3C, "1Gb,10Gb,20Gb,40Gb"},
        {"qm3", 0xFEEC, 0x00, "0"},
        {"qm3", 0xFEEC, 0x40, ""},
        {"vondrel", 0x1234, 0x0F, "N/A"},
        {"qm2", 0xFEEC, 0x0F, "N/A"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.scenario) + " " + std::to_string(row.mask));
        restart(row.scenario, [&](sim::Host &h) {
            sim::PortModel &m = h.adapters[0].ports.port[0];
            m.speed_signature = row.signature;
            m.auto_speeds = m.fixed_speeds = row.mask;
        });
        EXPECT_EQ(stored(at0("ANSpeedsSupported")), row.text);
        EXPECT_EQ(stored(at0("ForceSpeedsSupported")), row.text);
    }
}

TEST_F(PortSpeedTest, SpeedCodesBecomeModeSpeedAndLength) {
    struct Row {
        uint16_t code, dac;
        const char *mode, *speed, *length;
    } rows[] = {
        {7, 3, "Auto-Negotiate", "10Gb/1Gb/100Mb", "3"},
        {13, 0, "Force", "10Mb", "0"},
        {0, 0, "Default", "All Supported Speeds", "0"},
        {19, 1, "Force", "20Gb", "1"},
        // Beyond the table: the speed read before stays.
        {30, 0, "Auto-Negotiate", "20Gb", "0"},
    };
    // The rows share one running library and must keep their order: code 30 gives no new speed and
    // expects the "20Gb" left by the row with code 19.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.code);
        port(0).speed_code = row.code;
        port(0).dac_length = row.dac;
        sim.clear_journal();
        // The read of Mode also refreshes the speed and the cable length, which are then looked up
        // in the store; that is why a single get command covers all three.
        EXPECT_EQ(get(at0("Mode")).value, row.mode);
        EXPECT_EQ(stored(at0("ConfiguredSpeed")), row.speed);
        EXPECT_EQ(stored(at0("DACCableLength")), row.length);
        const auto reads = sim.commands(kCommon, kGetSpeed);
        ASSERT_EQ(reads.size(), 1u);
        EXPECT_EQ(reads[0].payload, (std::vector<uint8_t>{0, 0, 0, 0}));
    }
    // An unknown speed is a success with "N/A" in both properties, whereas the virtual function
    // below is a refusal with result 1 and status 256.
    port(0).link_speed_known = false;
    const Read r = get(at0("ConfiguredSpeed"));
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.value, "N/A");
    EXPECT_EQ(stored(at0("Mode")), "N/A");
    vm_flag = 1;
    EXPECT_EQ(get(at0("Mode")).result, 1u);
    EXPECT_EQ(last_status().code, 256u);
}

// SetPortSpeed's request as the firmware gets it: the speed code and the cable length, the rest zero.
std::vector<uint8_t> speed_request(uint8_t code, uint8_t length) {
    // The code is byte 2 and the length byte 4: speed_request(1, 5) is 0 0 1 0 5 0 0 0.
    return {0, 0, code, 0, length, 0, 0, 0};
}

TEST_F(PortSpeedTest, SetPortSpeedChecksThenSendsItsRequest) {
    // What differs from an idle physical port of the adapter.
    enum class Extra { None, Vnic, FirmwareRefuses, OnVf };
    struct Port {
        const char *scenario;
        // The masks use the same bits as the supported-speed lists: 0x0C is 1Gb and 10Gb, 0x08 is
        // 10Gb alone. "10Gb/1Gb" with Auto-Negotiate needs both bits, so 0x0C sends code 6 and
        // 0x04 is refused with 229.
        uint16_t interface, force_mask, an_mask, current_code;
    };
    struct Row {
        const char *name;
        Port port;
        // Interface type 3 must be given a cable length for Force and sends it, as in
        // speed_request(1, 5); type 4 accepts the same "5" but sends 0.
        std::vector<std::string> params;  // Speed, Mode, DACCableLength
        // Result and status are separate: "already configured" returns 0 with status 240 and sends
        // nothing, since the port's code 3 already is 10Gb with Auto-Negotiate.
        uint32_t result, status;
        std::vector<uint8_t> request;  // empty: no set sent
        Extra extra = Extra::None;
    } rows[] = {
        // clang-format off
        {"QM2 refused",                   {"qm2", 6, 0x0C, 0x0C, 3},    {"10Gb", "Force", kAbsent},               1, 226, {}},
        {"Default sends code 0",          {"qm3", 6, 0x0C, 0x0C, 0},    {kAbsent, "Default", kAbsent},            0, 0,   speed_request(0, 0)},
        {"SFP+ Force needs a length",     {"qm3", 3, 0x0C, 0x0C, 3},    {"10Gb", "Force", kAbsent},               1, 224, {}},
        {"SFP+ Force with length",        {"qm3", 3, 0x08, 0x0C, 3},    {"10Gb", "Force", "5"},                   0, 0,   speed_request(1, 5)},
        {"KR sends no length",            {"qm3", 4, 0x08, 0x0C, 3},    {"10Gb", "Force", "5"},                   0, 0,   speed_request(1, 0)},
        {"Auto-Negotiate needs a speed",  {"qm3", 6, 0x0C, 0x0C, 3},    {kAbsent, "Auto-Negotiate", kAbsent},     1, 225, {}},
        {"Force third entry",             {"qm3", 6, 0x07, 0x0C, 3},    {"1Gb", "Force", kAbsent},                1, 229, {}},
        {"Force second entry",            {"qm3", 6, 0x07, 0x0C, 3},    {"100Mb", "Force", kAbsent},              0, 0,   speed_request(12, 0)},
        {"Auto-Negotiate combination",    {"qm3", 6, 0x0C, 0x0C, 0},    {"10Gb/1Gb", "Auto-Negotiate", kAbsent},  0, 0,   speed_request(6, 0)},
        {"Auto-Negotiate one speed only", {"qm3", 6, 0x0C, 0x04, 0},    {"10Gb/1Gb", "Auto-Negotiate", kAbsent},  1, 229, {}},
        {"already configured",            {"qm3", 6, 0x0C, 0x0C, 3},    {"10Gb", "Auto-Negotiate", "0"},          0, 240, {}},
        {"vNIC forbids 1Gb",              {"ferrox", 6, 0x0C, 0x0C, 3}, {"1Gb", "Force", kAbsent},                1, 260, {}, Extra::Vnic},
        {"firmware refuses",              {"qm3", 6, 0x0C, 0x0C, 3},    {"1Gb", "Auto-Negotiate", kAbsent},       1, 229, speed_request(4, 0), Extra::FirmwareRefuses},
        {"virtual function",              {"qm3", 6, 0x0C, 0x0C, 3},    {"1Gb", "Auto-Negotiate", kAbsent},       1, 256, {}, Extra::OnVf},
        // clang-format on
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Every row starts afresh, so a speed accepted in one row cannot count as already
        // configured in the next.
        restart(row.port.scenario, [&](sim::Host &h) {
            sim::PortModel &m = h.adapters[0].ports.port[0];
            m.interface_type = row.port.interface;
            m.fixed_speeds = row.port.force_mask;
            m.auto_speeds = row.port.an_mask;
            m.speed_code = row.port.current_code;
            // Code 4 is what 1Gb with Auto-Negotiate is sent as, so this request passes the
            // library's checks and is turned down by the firmware. Hence the row expects status
            // 229 together with a request.
            if (row.extra == Extra::FirmwareRefuses) m.refused_speeds = {4};
            // The port's NIC function (PCI function 0) as an enabled vNIC.
            if (row.extra == Extra::Vnic) h.adapters[0].ports.vnics[0] = {true, "vnic0", 0, 0, 0};
        });
        // Set after restart, which clears the flag, so the start-up itself runs on a physical
        // function.
        vm_flag = row.extra == Extra::OnVf ? 1 : 0;
        const ActionRun run = act(kPort0, "SetPortSpeed", row.params);
        EXPECT_EQ(run.result, row.result) << run.status.text;
        EXPECT_EQ(run.status.code, row.status) << run.status.text;
        const auto sets = sim.commands(kCommon, kSetSpeed);
        // An empty request stands for a call that must stop before the set command, whether
        // refused or needless.
        if (row.request.empty()) {
            EXPECT_TRUE(sets.empty());
        } else {
            ASSERT_EQ(sets.size(), 1u);
            EXPECT_EQ(sets[0].payload, row.request);
            EXPECT_EQ(sets[0].header.version, 1);
        }
        vm_flag = 0;
    }
}

// A Ferrox adapter whose port 0 has an FCoE function with a share of the link, and a link at a speed.
class FcoeLinkSpeedTest : public PortTest {
  protected:
    // Both the FCoE name and the share are optional: without bw_max the 0x53 descriptor is left
    // out, and the full link speed is expected.
    void start(const char *scenario, uint8_t speed_code, std::optional<uint32_t> bw_max,
               bool fcoe_name = true) {
        restart(scenario, [&](sim::Host &h) {
            sim::Adapter &a = h.adapters[0];
            if (fcoe_name) a.additional.fcoe_wwpn = {0x20, 0, 0, 0x90, 0xFA, 1, 2, 3};
            set_link_speed(h, 0, 0, speed_code);
            sim::ProfileState &p = sim::adapter_model(a).profile;
            p.built = true;
            p.configured = {sim::pcie_descriptor(4, 4, 1, 4, false, 0),
                            sim::channel_descriptor(0x52, 3, 0, {}, 0, 60)};
            if (bw_max) p.configured.push_back(sim::channel_descriptor(0x53, 4, 0, {}, 0, *bw_max));
            p.current = p.configured;
        });
        toka_node *profiles = backend::child_group(find_node("Quilmar0"), "ProfileManagement");
        for (const char *view : {"ActiveProfile", "ConfiguredProfile"}) {
            toka_node *parent = backend::child_group(profiles, view);
            // A scenario without one of the two views is passed over; the port group is made only
            // under a parent that exists.
            if (parent == nullptr) continue;
            toka_node *p0 = std::string(view) == "ActiveProfile"
                                ? initialize_ActiveProfile_Port(parent, nullptr, nullptr, nullptr)
                                : initialize_ConfiguredProfile_Port(parent, nullptr, nullptr, nullptr);
            set_prop_val(p0, "MCType", "None");
        }
        sim.clear_journal();
    }
};

TEST_F(FcoeLinkSpeedTest, ShareOfTheLinkAsText) {
    // The share is a percentage of the speed behind the code. Code 4 is 10Gb, so 40 gives 4Gb, 35
    // gives 3.5Gb and 5 gives 500Mb, shown in Mb because it is below 1Gb; code 6 is 25Gb, so 30
    // gives 7.5Gb. On qm2 the share is not applied: 40 still shows 10Gb. Codes 0 and 9 count as
    // link down.
    struct Row {
        const char *scenario;
        uint8_t code;
        std::optional<uint32_t> bw;
        const char *text;
    } rows[] = {
        {"ferrox", 4, 40, "4Gb"},
        {"ferrox", 4, 35, "3.5Gb"},
        {"ferrox", 4, 5, "500Mb"},
        {"ferrox", 6, 30, "7.5Gb"},
        {"ferrox", 6, 4, "1Gb"},
        {"ferrox", 3, 50, "500Mb"},
        {"ferrox", 3, 100, "1Gb"},
        {"ferrox", 1, 25, "2.5Mb"},
        {"ferrox", 8, 25, "25Gb"},
        {"ferrox", 2, 30, "30Mb"},
        {"ferrox", 4, std::nullopt, "10Gb"},
        {"ferrox", 9, 40, "0 (Link Down)"},
        {"ferrox", 0, 40, "0 (Link Down)"},
        {"qm3", 7, 50, "20Gb"},
        {"qm2", 4, 40, "10Gb"},
        {"vondrel", 9, 40, "0 (Link Down)"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.scenario) + " code " + std::to_string(row.code) + " bw " +
                     std::to_string(row.bw.value_or(0)));
        start(row.scenario, row.code, row.bw);
        const Read r = get(at0("FCoELinkSpeed"));
        EXPECT_EQ(r.result, 0u) << last_status().text;
        EXPECT_EQ(r.value, row.text);
    }
}

TEST_F(FcoeLinkSpeedTest, NoFcoePortNameMeansNoLinkRead) {
    start("ferrox", 4, 40, false);
    EXPECT_EQ(get(at0("FCoELinkSpeed")).value, "N/A");
    // The missing name ends the read before either the link command 0x05 or the profile command
    // 0xA4 is sent.
    EXPECT_EQ(sent(kCommon, 0x05), 0u);
    EXPECT_EQ(sent(kCommon, 0xA4), 0u);
}

TEST_F(FcoeLinkSpeedTest, FailedProfileReadKeepsTheStoredValue) {
    start("ferrox", 4, 40);
    // The link is up at code 4, yet the text stays at what was stored before, because a failed
    // profile read does not rewrite the value.
    sim.fail_commands(kCommon, 0xA4, 1, 2, 2);
    const Read r = get(at0("FCoELinkSpeed"));
    EXPECT_EQ(r.result, 1u);
    EXPECT_EQ(r.value, "0 (Link Down)");
    EXPECT_EQ(last_status().code, 278u);
}

}  // namespace
}  // namespace toka::test
