// The profile list with its protocol capacities, SetProfileId and a configured function's available
// protocols.
#include <string>
#include <vector>

#include "adapter/adapter_test.h"
#include "adapter/startup.h"
#include "backend/addressing.h"
#include "backend/tree_helpers.h"
#include "schema/constructors_adapter.h"

namespace toka::test {
namespace {

// Plants profile lists, capacity descriptors and configured functions in the simulated adapter and
// checks the tree nodes and texts built from them. Profiles and their protocols are made at
// startup or by an explicit call to TOKA_list_available_profiles, so the helpers below only walk
// the existing nodes. Activating a profile and a function's available protocols go through the
// handlers instead, with the sent commands checked for the former.
constexpr uint8_t kCommon = 1, kSetActive = 0xA8;
const std::string kManagement = "Quilmar0/ProfileManagement";

// Names come in tree order, so the comparisons also check the order of the nodes. A Protocol node
// without a stored name adds an empty entry instead of being skipped, which makes the comparison
// fail visibly.
std::vector<std::string> protocol_names(const std::string &profile) {
    std::vector<std::string> names;
    backend::for_each_instance(find_node(profile), "Protocol", [&](toka_node *p) {
        char name[35];
        display_name(p, name);
        names.push_back(stored_value(profile + "/" + name + "/ProtocolName").value_or(""));
        return true;
    });
    return names;
}

size_t profiles() {
    size_t n = 0;
    backend::for_each_instance(find_node(kManagement), "Profile", [&](toka_node *) {
        ++n;
        return true;
    });
    return n;
}

using ProfileListTest = AdapterTest;

TEST_F(ProfileListTest, ProfilesAndTheirProtocols) {
    start("ferrox", [](sim::Host &h) {
        sim::ProfileState &p = sim::adapter_model(h.adapters[0]).profile;
        // The nodes count from 0 and the ids from 1, so these entries belong to Profile0 to
        // Profile2. Descriptor types are folded into one protocol: 0x91 is NIC and 0x94 is RoCE,
        // and together they give a single "NIC+RoCE". Beside 0x92, iSCSI, the 0x94 adds nothing.
        p.capacities[1] = {0x90, 0x91, 0x94};
        p.capacities[2] = {0x94};
        p.capacities[3] = {0x92, 0x94};
    });
    ASSERT_EQ(profiles(), 3u);
    EXPECT_EQ(stored(kManagement + "/Profile0/ProfileId"), "1");
    EXPECT_EQ(stored(kManagement + "/Profile0/ProfileDescription"), "Default profile");
    EXPECT_EQ(protocol_names(kManagement + "/Profile0"), (std::vector<std::string>{"NIC+RoCE"}));
    EXPECT_EQ(protocol_names(kManagement + "/Profile1"), (std::vector<std::string>{"RoCE"}));
    EXPECT_EQ(protocol_names(kManagement + "/Profile2"), (std::vector<std::string>{"iSCSI"}));
    EXPECT_EQ(stored(kManagement + "/Profile0/Protocol0/FunctionCount"), "4")
        << "two ports of 2 NIC functions";
}

TEST_F(ProfileListTest, MalformedCapacitiesEndTheWalkInsideTheBuffer) {
    struct Case {
        const char *what;
        std::vector<uint8_t> raw;
        std::vector<std::string> protocols;
    };
    // The buffer is a 4-byte head and 1285 descriptors of 8 bytes: 4 + 8 * 1285 = 10284. The count
    // claims 65535, so the walk must stop at the buffer's end and not at the count. NIC stands in
    // the first descriptor and RoCE in the last, at 10276; "NIC+RoCE" therefore proves that the
    // walk reached the end without stopping one short.
    std::vector<uint8_t> to_the_end(10284, 0);
    to_the_end[0] = 0xFF, to_the_end[1] = 0xFF;  // more descriptors than fit
    for (size_t at = 4; at + 8 <= to_the_end.size(); at += 8) to_the_end[at] = 0x90, to_the_end[at + 1] = 8;
    to_the_end[4] = 0x91;
    to_the_end[to_the_end.size() - 8] = 0x94;  // the last whole descriptor still counts
    // In the first case the second descriptor, 0x94, has length 0. A walk that moves on by the
    // length would stay there for ever, so it stops, and neither that descriptor nor the 0x92
    // behind it counts.
    const Case cases[] = {
        {"a zero length ends the walk",
         {3, 0, 0, 0, 0x91, 8, 0, 0, 0, 0, 0, 0, 0x94, 0, 0, 0, 0x92, 8},
         {"NIC"}},
        {"a descriptor past the buffer is not read", to_the_end, {"NIC+RoCE"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        start("ferrox",
              [&](sim::Host &h) { sim::adapter_model(h.adapters[0]).profile.raw_capacities = c.raw; });
        EXPECT_EQ(protocol_names(kManagement + "/Profile0"), c.protocols);
        TOKA_exit();
    }
}

TEST_F(ProfileListTest, ListSizes) {
    start("ferrox", [](sim::Host &h) { sim::adapter_model(h.adapters[0]).profile.list.clear(); });
    EXPECT_EQ(profiles(), 0u);
    // One profile more than the list takes: the call returns 1 but still leaves 100 nodes, so a
    // failed listing is not an empty one.
    for (int i = 1; i <= 101; ++i) model().profile.list.push_back({static_cast<uint8_t>(i), "p"});
    EXPECT_EQ(TOKA_list_available_profiles(find_node("Quilmar0")), 1u);
    EXPECT_EQ(profiles(), 100u);
    TOKA_exit();
    for (const char *scenario : {"qm2", "qm3", "vondrel"}) {
        start(scenario);
        EXPECT_EQ(profiles(), 0u) << scenario;
        const Outcome o = act(kManagement, "SetProfileId", {"3"});
        EXPECT_EQ(o.result, 1u) << scenario;
        EXPECT_EQ(o.status, 259u) << scenario;
        EXPECT_EQ(o.text, "This operation is not supported on this controller.") << scenario;
        EXPECT_TRUE(sent(kCommon, kSetActive).empty()) << scenario;
        TOKA_exit();
    }
}

TEST_F(ProfileListTest, SetProfileId) {
    start("ferrox");
    const Outcome o = act(kManagement, "SetProfileId", {"3"});
    EXPECT_EQ(o.result, 0u);
    EXPECT_EQ(o.status, 280u);
    const auto writes = sent(kCommon, kSetActive);
    ASSERT_EQ(writes.size(), 1u);
    // The id travels in the low byte of a four-byte payload. 256, the first number that needs a
    // second byte, is refused with status 7 before sending; cut to a byte it would select profile
    // 0.
    EXPECT_EQ(writes[0].payload, (std::vector<uint8_t>{3, 0, 0, 0}));
    EXPECT_EQ(model().profile.next_id, 3);
    EXPECT_EQ(act(kManagement, "SetProfileId", {"256"}).status, 7u);
    EXPECT_EQ(sent(kCommon, kSetActive).size(), 1u) << "256 sends nothing";
    sim.fail_commands(kCommon, kSetActive, 1, 2);
    EXPECT_EQ(act(kManagement, "SetProfileId", {"2"}).status, 281u);
}

TEST_F(ProfileListTest, AvailableProtocolsOfAConfiguredFunction) {
    start("ferrox", [](sim::Host &h) {
        sim::ProfileState &p = sim::adapter_model(h.adapters[0]).profile;
        // Function 16 has capability bits 0x03, NIC and iSCSI, and bit 0x08 of byte 23 adds "None"
        // to its list. Function 17 has 0x09, NIC and RoCE, and goes without that bit, so its list
        // must not end in "None".
        p.configured.push_back(sim::pcie_descriptor(16, 1, 1, 0x03, false, 0));
        p.configured.back().bytes[23] |= 0x08;
        p.configured.push_back(sim::pcie_descriptor(17, 1, 1, 0x09, false, 0));
    });
    toka_node *configured = find_node(kManagement + "/ConfiguredProfile");
    // The configured profile has no port or function node for these descriptors, so both are built
    // by hand. The path is put together from their display names because the index each one gets
    // is decided by the tree.
    toka_node *port = initialize_ConfiguredProfile_Port(configured, nullptr, nullptr, nullptr);
    ASSERT_NE(port, nullptr);
    toka_node *function = initialize_ConfiguredProfile_Port_Function(port, nullptr, nullptr, nullptr);
    ASSERT_NE(function, nullptr);
    char port_name[35], function_name[35];
    display_name(port, port_name);
    display_name(function, function_name);
    const std::string path =
        kManagement + "/ConfiguredProfile/" + port_name + "/" + function_name + "/AvailableProtocols";
    struct Case {
        const char *number, *expected;
    };
    // The descriptor is looked up by the number in the node's text, which may be hexadecimal or
    // decimal: 0x10 and 16 must find the same function. The whole text has to be a number, so
    // "0x10z" below fails and is not read as 16.
    for (const Case &c :
         {Case{"0x10", "NIC,iSCSI,None"}, Case{"16", "NIC,iSCSI,None"}, Case{"0x11", "NIC,RoCE"}}) {
        set_prop_val(function, "FunctionNumber", "%s", c.number);
        EXPECT_EQ(get(path).value, c.expected) << c.number;
    }
    set_prop_val(function, "FunctionNumber", "0x10z");
    EXPECT_EQ(get(path).result, 1u);
}

}  // namespace
}  // namespace toka::test
