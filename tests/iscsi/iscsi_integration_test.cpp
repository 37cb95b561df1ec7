// The whole iSCSI start-up on two adapters with two functions each: what every logical HBA holds after
// it, the order of its reads, the rebuild a new NIC function triggers, and the library's memory after
// TOKA_exit.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "backend/addressing.h"
#include "backend/nic_services.h"
#include "engine/tree.h"
#include "initiator_fixture.h"
#include "toka/toka.h"

namespace {

using namespace toka::test;
namespace sim = toka::sim;

// Index k stands for adapter k / 2 and function k % 2 throughout, so these keys must keep the
// order of lhba(k / 2, k % 2): k = 2 is Quilmar1 with iSCSIPhysicalHBA0.
const char *const kKeys[] = {
    "Quilmar0,iSCSIPhysicalHBA0,LogicalHBA0", "Quilmar0,iSCSIPhysicalHBA1,LogicalHBA0",
    "Quilmar1,iSCSIPhysicalHBA0,LogicalHBA0", "Quilmar1,iSCSIPhysicalHBA1,LogicalHBA0"};

std::string firmware_name(size_t k) {
    return "iqn.2001-05.com.example:fw" + std::to_string(k);
}

// A property handler that reads through the NIC device, as the MTU handler does.
uint32_t mtu_through_driver(toka_node *property, char buffer[256], uint32_t) {
    // The property hangs directly below the NIC function, whose port number goes into the driver
    // call. A failure of that call becomes result 1, which is what the test needs to see from the
    // read that meets the new function.
    toka_node *function = property->parent;
    if (TOKA_get_nic_mtusize(function, static_cast<uint32_t>(get_port_number(function))) != 0) return 1;
    snprintf(buffer, 256, "%s", prop_of(property)->value.c_str());
    return 0;
}

class IscsiIntegration : public InitiatorTest {
  protected:
    // Gives each of the four functions values derived from k, so a value that lands on the wrong
    // logical HBA shows up as a mismatch. The saved target and the firmware's target bear
    // different names and addresses, which leaves two targets per logical HBA after start-up.
    void prepare() override {
        two_adapters();
        for (auto &a : sim.host().adapters) a.config_signature[0] = 3;
        std::string options, targets, portals;
        for (size_t k = 0; k < 4; ++k) {
            const std::string n = std::to_string(k);
            // The second text alternates: k = 0 and 2 store Yes, 1 and 3 store No, and the test
            // reads it back as ImmediateData.
            options += initiator_record(kKeys[k], "Yes," + std::string(k % 2 ? "No" : "Yes") +
                                                      ",None,None,None,,,,,Prohibited,Prohibited,Prohibited");
            targets += target_record(kKeys[k], "iqn.2001-05.com.example:saved" + n, "10.0.0." + n, "3260");
            portals += portal_record(kKeys[k], "10.9.9." + n, "3260");
            // A target of the adapter's own list with the session its persistent entry keeps open.
            sim::IscsiInitiator &i = initiator(k / 2, k % 2);
            firmware_target(i, firmware_name(k), {"10.1.1." + n + ":3260"});
            // Entry and session agree in target, address, ISID and initiator name, since the
            // session is expected to show up as persistent with the qualifier k + 1.
            sim::PersistentEntry e;
            e.target = firmware_name(k);
            e.address = sim::ipv4(10, 1, 1, static_cast<uint8_t>(k));
            e.port = 3260;
            e.isid = static_cast<uint16_t>(k + 1);
            e.initiator = i.name;
            i.persistent.push_back(e);
            sim::Session s;
            s.handle = 0x3000 + static_cast<uint32_t>(k);
            s.connection_handle = 0xB000 + static_cast<uint32_t>(k);
            s.target = e.target;
            s.initiator = e.initiator;
            s.isid = e.isid;
            s.destination = e.address;
            i.sessions.push_back(s);
            // Behind the session, k + 1 logical units of growing size.
            sim::ScsiTarget &storage = iscsi(k / 2, k % 2).scsi.by_name[e.target];
            for (size_t u = 0; u <= k; ++u) {
                sim::LogicalUnit unit;
                unit.entry = sim::lun_entry(static_cast<uint16_t>(u));
                // The last block is an address, hence one less than the count: unit 0 has 2^20
                // blocks and ends at 1048575, unit 1 has twice as many.
                unit.last_block = (uint64_t{1} << (20 + u)) - 1;
                unit.serial = "SN" + n + std::to_string(u);
                storage.units.push_back(unit);
            }
        }
        write_file(kLoginOptions, options);
        write_file(kTargets, targets);
        write_file(kPortals, portals);
    }

    // What a logical HBA shows a client, by property path below it.
    static std::map<std::string, std::string> contents(size_t k) {
        const std::string l = lhba(k / 2, k % 2);
        std::map<std::string, std::string> v;
        for (const char *p : {"/IfName", "/Enabled", "/InitiatorLoginOptions/ImmediateData",
                              "/Discovery/SendTargetPortal0/IPAddress"})
            v[p] = read(l + p).value;
        // Instances are enumerated instead of assumed, and the keys hold paths relative to the
        // logical HBA, without tags. Two maps taken before and after a rebuild can therefore be
        // compared directly, and a lost or added instance makes them differ.
        for (uint32_t t : instances_of(l, "Target")) {
            const std::string target = "/Target" + std::to_string(t);
            for (const char *p : {"/TargetISCSIName", "/TargetPortal0/TargetIPAddress", "/ETO"})
                v[target + p] = read(l + target + p).value;
            for (uint32_t s : instances_of(l + target, "Session")) {
                const std::string session = target + "/Session" + std::to_string(s);
                for (const char *p : {"/SessionStatus", "/ISIDQualifier", "/Persistent", "/iSCSIBoot",
                                      "/Connection0/DestinationIPAddress"})
                    v[session + p] = read(l + session + p).value;
            }
            for (uint32_t u : instances_of(l + target, "LUN")) {
                const std::string lun = target + "/LUN" + std::to_string(u);
                for (const char *p : {"/LUNNumber", "/LUNSize", "/BlockSize"})
                    v[lun + p] = read(l + lun + p).value;
            }
        }
        return v;
    }
};

TEST_F(IscsiIntegration, EveryLogicalHbaComesBackWholeInItsOrderAndAfterARebuild) {
    // The fixture has already opened the library, so it is closed first: the counter then gives
    // the level with nothing open, and the journal cleared afterwards records a single start-up.
    ASSERT_EQ(TOKA_exit(), 0u);
    const int32_t baseline = toka_counter;
    sim.clear_journal();
    ASSERT_EQ(TOKA_init(), 0u);

    for (size_t k = 0; k < 4; ++k) {
        const std::string l = lhba(k / 2, k % 2);
        SCOPED_TRACE(l);
        const std::map<std::string, std::string> v = contents(k);
        EXPECT_EQ(v.at("/InitiatorLoginOptions/ImmediateData"), k % 2 ? "No" : "Yes");
        EXPECT_EQ(v.at("/Discovery/SendTargetPortal0/IPAddress"), "10.9.9." + std::to_string(k));
        ASSERT_EQ(instances_of(l, "Target").size(), 2u) << "the adapter's target and the saved one";
        std::string firmware_target;
        // The number given to the firmware's target is not assumed. The search for the slash
        // starts at 1 to pass the leading one, so /Target1/TargetISCSIName yields /Target1.
        for (const auto &[path, value] : v)
            if (value == firmware_name(k)) firmware_target = path.substr(0, path.find('/', 1));
        ASSERT_FALSE(firmware_target.empty());
        EXPECT_EQ(v.at(firmware_target + "/Session0/SessionStatus"), "Open");
        EXPECT_EQ(v.at(firmware_target + "/Session0/ISIDQualifier"), "000" + std::to_string(k + 1));
        EXPECT_EQ(v.at(firmware_target + "/Session0/Persistent"), "True");
        EXPECT_EQ(v.at(firmware_target + "/Session0/Connection0/DestinationIPAddress"),
                  "10.1.1." + std::to_string(k));
        EXPECT_EQ(instances_of(l + firmware_target, "LUN").size(), k + 1) << "the units behind the session";
        EXPECT_EQ(v.at(firmware_target + "/LUN0/LUNNumber"), "0000000000000000");
        EXPECT_EQ(v.at(firmware_target + "/LUN0/BlockSize"), "512");

        // Per function: interfaces, routes and ARP entries, then the target list, then the sessions, then
        // the LUNs behind them.
        const int device = iscsi(k / 2, k % 2).iscsi_device;
        const std::pair<uint8_t, uint8_t> order[] = {{2, 0x18}, {2, 0x0A}, {2, 0x08},
                                                     {6, 0x1E}, {6, 0x1D}, {6, 0x3B}};
        const auto journal = sim.journal();
        size_t previous = 0;
        for (const auto &[subsystem, opcode] : order) {
            // The journal's size doubles as the mark for not found and as the loop's stop
            // condition. First occurrences alone are compared, so later repeats of a command do
            // not disturb the order, and the device number keeps the other functions' commands
            // out.
            size_t first = journal.size();
            for (size_t i = 0; i < journal.size() && first == journal.size(); ++i)
                if (journal[i].firmware && journal[i].device_number == device &&
                    journal[i].header.subsystem == subsystem && journal[i].header.opcode == opcode)
                    first = i;
            ASSERT_LT(first, journal.size()) << int(subsystem) << "/" << int(opcode);
            EXPECT_GE(first, previous) << int(subsystem) << "/" << int(opcode);
            previous = first;
        }
    }

    std::map<std::string, std::string> before[4];
    int32_t tags[4];
    for (size_t k = 0; k < 4; ++k) {
        before[k] = contents(k);
        tags[k] = static_cast<int32_t>(tag_at(lhba(k / 2, k % 2)));
    }
    // A NIC function appears while a read goes through the NIC device: the read fails, the tree is
    // built anew when it returns.
    sim::Function nic = sim.host().adapters.at(0).functions.at(1);
    // The copy gets its own function number, interface name and MAC address, so it counts as a
    // further function and not as the one it was copied from.
    nic.function = 6;
    nic.ifname = "vmnic9";
    nic.mac[5] = 0x46;
    nic.permanent_mac = nic.mac;
    sim.add_nic_function(0, nic);
    toka_node *mtu = find_node("Quilmar0/NICPhysicalHBA0/MTUSize");
    ASSERT_NE(mtu, nullptr);
    prop_of(mtu)->handler = mtu_through_driver;
    char value[256] = {};
    // This read triggers the rebuild, after which mtu points into the discarded tree. Everything
    // below is looked up by path again.
    EXPECT_NE(TOKA_get_property_val(tag_at("Quilmar0/NICPhysicalHBA0"), mtu->tag, value, sizeof value), 0u);
    ASSERT_EQ(instances_of("Quilmar0", "NICPhysicalHBA").size(), 3u) << "the tree was rebuilt";
    for (size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(lhba(k / 2, k % 2));
        // Fresh tags show that the equal values come from newly built nodes, not from a tree left
        // as it was.
        EXPECT_NE(static_cast<int32_t>(tag_at(lhba(k / 2, k % 2))), tags[k]) << "new tags";
        EXPECT_EQ(contents(k), before[k]) << "the same values";
    }

    ASSERT_EQ(TOKA_exit(), 0u);
    EXPECT_EQ(toka_counter, baseline) << "every block of the library released";
    // Opens the library again, as the fixture had left it before the first TOKA_exit.
    ASSERT_EQ(TOKA_init(), 0u);
}

}  // namespace
