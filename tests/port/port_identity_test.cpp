// A port's identity, state and PHY through the tag API on every generation: names, interface types, PHY
// type, link status, the port state with its journal and the transmit-throttle matrix.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backend/tree_helpers.h"
#include "port/port_fixture.h"
#include "port/startup.h"

namespace toka::test {
namespace {

constexpr uint8_t kCommon = 1;

std::string port_path(int p, const std::string &property) {
    return "Quilmar0/PortDiscoveryAndConfiguration" + std::to_string(p) + "/" + property;
}

class PortIdentityTest : public PortTest {};

// Each scenario is started with the same four ports, so the differences between rows come from how
// the library treats that generation: qm2 shows "0" for ports 2 and 3 although the model names
// them Z and W.
TEST_F(PortIdentityTest, NamesInterfaceTypesPhyAndLinkPerGeneration) {
    struct Row {
        const char *scenario;
        const char *names[4];  // PortName of ports 0 to 3
    } rows[] = {
        {"qm2", {"X", "Y", "0", "0"}},
        {"qm3", {"X", "Y", "Z", "W"}},
        {"vondrel", {"X", "Y", "Z", "W"}},
        {"ferrox", {"X", "Y", "Z", "W"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.scenario);
        restart(row.scenario, [](sim::Host &h) {
            add_port_function(h, 0, 2);
            add_port_function(h, 0, 3);
            auto &ports = h.adapters[0].ports.port;
            const char names[] = {'X', 'Y', 'Z', 'W'};
            const uint16_t interfaces[] = {12, 13, 14, 0xFFFF};
            for (size_t p = 0; p < 4; ++p) {
                ports[p].name = names[p];
                ports[p].interface_type = interfaces[p];
            }
            // Only port 0's PHY type is set, to the highest byte value; port 1 keeps the model's
            // own, which reads as "0x11" below.
            ports[0].phy_type = 0xFF;
            set_link_speed(h, 0, 1, 0);  // down, while the link and logical flags say up
        });
        const char *interfaces[] = {"KR2_TYPE", "Not Supported", "N/A", "N/A"};
        for (int p = 0; p < 4; ++p) {
            EXPECT_EQ(stored(port_path(p, "PortName")), row.names[p]) << p;
            EXPECT_EQ(stored(port_path(p, "InterfaceType")), interfaces[p]) << p;
        }
        EXPECT_EQ(get(port_path(0, "PHYType")).value, "0xff");
        EXPECT_EQ(get(port_path(1, "PHYType")).value, "0x11");
        EXPECT_EQ(get(port_path(0, "PhysicalLinkStatus")).value, "Up");
        EXPECT_EQ(get(port_path(1, "PhysicalLinkStatus")).value, "Down");
        // Each read asks the firmware again.
        EXPECT_EQ(sent(kCommon, 0x66), 2u);
        EXPECT_EQ(sent(kCommon, 0x05), 2u);
    }
}

TEST_F(PortIdentityTest, FailedNameReadOnVirtualFunctionLeavesNA) {
    // The flag is set inside the callback because restart clears it first and the start-up has to
    // find it set; the port's name is then "1" in place of a letter.
    restart("qm3", [](sim::Host &) { vm_flag = 1; });
    EXPECT_EQ(stored(port_path(0, "PortName")), "1");
    // Makes the next 0x4D command fail with status 2 and additional status 2. The update must then
    // replace the name stored before with "N/A" instead of leaving "1" behind.
    sim.fail_commands(kCommon, 0x4D, 1, 2, 2);
    toka_node *port = find_node(kPort0);
    EXPECT_EQ(TOKA_update_portname(1, port), 1u);
    EXPECT_EQ(stored(port_path(0, "PortName")), "N/A");
    EXPECT_EQ(last_status().code, 75u);
}

TEST_F(PortIdentityTest, PortStateSetReadsFirstAndSendsOnlyAChange) {
    EXPECT_EQ(get(port_path(0, "PortState")).value, "Enabled");
    sim.clear_journal();
    // Case does not matter: "enabled" equals the state just read, so the set ends after its one
    // 0x47 read and sends no 0x3E.
    EXPECT_EQ(set(port_path(0, "PortState"), "enabled"), 0u);
    EXPECT_EQ(sent(kCommon, 0x47), 1u);
    EXPECT_EQ(sent(kCommon, 0x3E), 0u);

    EXPECT_EQ(set(port_path(0, "PortState"), "Disabled"), 0u);
    EXPECT_EQ(le32(last_payload(kCommon, 0x3E), 0), 0u);
    EXPECT_FALSE(port(0).enabled);
    EXPECT_EQ(get(port_path(0, "PortState")).value, "Disabled");

    // The port is disabled by now, so "Enabled" is a real change and gets as far as the 0x3E
    // command that fails.
    sim.fail_commands(kCommon, 0x3E, 1, 2, 2);
    EXPECT_EQ(set(port_path(0, "PortState"), "Enabled"), 1u);
    EXPECT_EQ(last_status().code, 73u);
}

TEST_F(PortIdentityTest, VondrelPortStateUsesItsRecord) {
    restart("vondrel", [](sim::Host &h) { add_port_function(h, 0, 2); });
    EXPECT_EQ(set(port_path(2, "PortState"), "Disabled"), 0u);
    const auto gets = sim.commands(kCommon, 0x47);
    ASSERT_EQ(gets.size(), 1u);
    EXPECT_EQ(gets[0].header.version, 1);
    // The request carries the 2 of port 2 in its third byte, and the model confirms that port 2
    // went down while port 0 stayed enabled.
    EXPECT_EQ(last_payload(kCommon, 0x3E), (std::vector<uint8_t>{0, 0, 2, 0}));
    EXPECT_FALSE(port(2).enabled);
    EXPECT_TRUE(port(0).enabled);
}

TEST_F(PortIdentityTest, PortStateOnVirtualFunctionIsRefused) {
    vm_flag = 1;
    const Read r = get(port_path(0, "PortState"));
    EXPECT_EQ(r.result, 1u);
    EXPECT_EQ(last_status().code, 256u);
    EXPECT_EQ(set(port_path(0, "PortState"), "Disabled"), 1u);
    EXPECT_EQ(last_status().code, 256u);
    // The refusal comes before any firmware traffic; SetUp emptied the journal, so even one read
    // would show here.
    EXPECT_TRUE(sim.commands().empty());
}

TEST_F(PortIdentityTest, TransmitThrottleMatrix) {
    // In the qm2 FCoE rows the value starts at "2". Writing "1" costs one get and one set, writing
    // "2" stops after the get because nothing changes, and "3" is refused with status 6 after the
    // get, leaving "2".
    struct Row {
        const char *scenario;
        const char *personality;
        const char *write;  // nullptr: a read
        uint32_t result;
        uint32_t status;
        const char *value;  // the value read, or read after the write
        size_t gets, sets;  // throttle commands sent
    } rows[] = {
        {"qm2", "FCoE", nullptr, 0, 0, "2", 1, 0},
        {"qm2", "FCoE", "1", 0, 0, "1", 1, 1},
        {"qm2", "FCoE", "3", 1, 6, "2", 1, 0},
        {"qm2", "FCoE", "2", 0, 0, "2", 1, 0},
        {"qm2", "NIC", nullptr, 0, 0, "N/A", 0, 0},
        {"qm2", "NIC", "1", 1, 210, "N/A", 0, 0},
        {"qm3", "FCoE", nullptr, 0, 0, "N/A", 0, 0},
        {"qm3", "NIC", "1", 1, 210, "N/A", 0, 0},
        {"ferrox", "FCoE", "1", 0, 0, "N/A", 0, 0},
        {"ferrox", "NIC", nullptr, 0, 0, "N/A", 0, 0},
        {"vondrel", "NIC", nullptr, 0, 0, "N/A", 0, 0},
        // Its read shows N/A, but the value passes the checks and is sent.
        {"vondrel", "NIC", "1", 0, 0, "N/A", 0, 1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.scenario) + " " + row.personality + " " +
                     (row.write ? row.write : "read"));
        restart(row.scenario);
        // The personality is written straight into the running library's tree, so it must come
        // after restart, which closes the library and starts it again.
        set_prop_val(backend::child_group(find_node("Quilmar0"), "Personality"), "CurrentPersonality", "%s",
                     row.personality);
        const std::string path = port_path(0, "TXThrottle");
        if (row.write != nullptr) {
            EXPECT_EQ(set(path, row.write), row.result);
            if (row.status != 0) {
                EXPECT_EQ(last_status().code, row.status);
            }
        } else {
            const Read r = get(path);
            EXPECT_EQ(r.result, row.result);
            EXPECT_EQ(r.value, row.value);
        }
        // Counted before the read-back below, which can send a get of its own.
        EXPECT_EQ(sent(kCommon, 0x85), row.gets);
        EXPECT_EQ(sent(kCommon, 0x84), row.sets);
        if (row.write != nullptr) {
            EXPECT_EQ(get(path).value, row.value);
        }
    }
}

TEST_F(PortIdentityTest, FcoePortNameFromAdditionalAttributes) {
    restart("qm3", [](sim::Host &h) {
        h.adapters[0].additional.fcoe_wwpn = {0x10, 0, 0, 0x90, 0xFA, 0xAB, 0xCD, 0xEF};
    });
    EXPECT_EQ(get(port_path(0, "FCoEWWPN")).value, "10:00:00:90:fa:ab:cd:ef");
    // A failed 0x79 gives result 5 here, not the 1 that the other failed calls in this suite
    // return.
    sim.fail_commands(kCommon, 0x79, 1, 2, 2);
    EXPECT_EQ(get(port_path(0, "FCoEWWPN")).result, 5u);
    EXPECT_EQ(last_status().code, 192u);
}

}  // namespace
}  // namespace toka::test
