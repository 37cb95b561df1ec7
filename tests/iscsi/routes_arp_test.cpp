// The route and ARP tables of an iSCSI function: the tree follows the firmware's tables after every
// change and refresh, and the route deletion the erase uses ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backend/tree_helpers.h"
#include "iscsi/route_tables.h"
#include "net_fixture.h"

namespace toka::test {
namespace {

// Checks that the route and ARP entries in the tree match the firmware's tables after each
// refresh, add and delete. Tests seed or limit the model through net(), run the table's actions,
// then compare the instance numbers in the tree and the save requests in the journal. Route
// entries keep their numbers across changes, and a freed number is used again. A reply that claims
// more entries than it can hold is refused as a whole. The last route test calls the library's
// delete-all function directly, to show that it ends.
constexpr uint8_t kNet = 2, kSaveRoute = 0x0B, kSaveArp = 0x09;

sim::Route route(uint8_t d, uint8_t g) {
    sim::Route r;
    r.destination = {10, d, 0, 0};
    r.mask = {255, 255, 0, 0};
    r.gateway = {192, 168, 5, g};
    return r;
}

// Adds the two table paths and the lists of entry numbers found in the tree below them. Tests
// compare whole lists, so a surplus entry fails as surely as a lost one.
class Tables : public IscsiNetTest {
  protected:
    std::string table() const { return tcpip() + "/RouteTable"; }
    std::string arp() const { return tcpip() + "/ARPTable"; }
    Numbers routes() const { return instances(tag_at(table()), "RouteTableEntry"); }
    Numbers arps() const { return instances(tag_at(arp()), "ARPTableEntry"); }
};

TEST_F(Tables, TheRouteTableFollowsTheFirmwareAndKeepsInstanceNumbers) {
    // The third route repeats the first, so four records make three entries, and entry 1 is
    // 10.2.0.0.
    net().routes = {route(1, 1), route(2, 1), route(1, 1), route(3, 1)};
    ASSERT_EQ(act(table(), "RefreshRouteTableEntry").result, 0u);
    EXPECT_EQ(routes(), (Numbers{0, 1, 2})) << "a route listed twice is one instance";
    EXPECT_EQ(stored_value(table() + "/RouteTableEntry1/Destination"), "10.2.0.0");

    EXPECT_EQ(act(table(), "DeleteRouteTableEntry", {"1"}).result, 0u);
    EXPECT_EQ(routes(), (Numbers{0, 2})) << "the others keep their numbers";
    EXPECT_EQ(act(table(), "AddRouteTableEntry", {"10.9.0.0", "255.255.0.0", "192.168.5.1"}).result, 0u);
    EXPECT_EQ(stored_value(table() + "/RouteTableEntry1/Destination"), "10.9.0.0") << "lowest free number";

    const auto deletes = sent(kNet, kSaveRoute);
    ASSERT_EQ(deletes.size(), 2u);
    EXPECT_EQ(le32(deletes[0].payload, 0), 2u);
    EXPECT_EQ(deletes[0].payload[12], 10u);
    EXPECT_EQ(deletes[0].payload[13], 2u);
    EXPECT_EQ(le32(deletes[1].payload, 0), 1u);

    // Every form the integer check takes names the entry of its number.
    EXPECT_EQ(act(table(), "DeleteRouteTableEntry", {"0x2"}).result, 0u) << last_status().text;
    EXPECT_EQ(routes(), (Numbers{0, 1}));
}

TEST_F(Tables, RouteRefusalsLeaveTheTreeAlone) {
    // With no manual routes allowed, the very first add is over the limit.
    net().manual_route_limit = 0;
    const ActionRun full = act(table(), "AddRouteTableEntry", {"10.9.0.0", "255.255.0.0", "192.168.5.1"});
    EXPECT_EQ(full.result, 1u);
    EXPECT_EQ(full.status.code, 245u);
    EXPECT_EQ(full.status.text, "Failed to add route entries. Exceed maximum manual route entries.");
    EXPECT_TRUE(routes().empty());
    // The limit is still 0, yet the status is 6 and not 245: the gateway is checked before the
    // limit can matter.
    EXPECT_EQ(act(table(), "AddRouteTableEntry", {"10.9.0.0", "255.255.0.0", "255.255.255.255"}).status.code,
              6u);
    net().claimed_route_count = 1000;
    const ActionRun overfull = act(table(), "RefreshRouteTableEntry");
    EXPECT_EQ(overfull.result, 1u) << "more routes than the reply holds";
    EXPECT_EQ(overfull.status.code, 100u);
    sim.fail_commands(kNet, 0x0A, 1, 2);
    EXPECT_EQ(act(table(), "RefreshRouteTableEntry").status.code, 100u);
}

TEST_F(Tables, DeletingEveryRouteEndsAlsoWhenARouteKeepsComingBack) {
    net().routes = {route(1, 1), route(2, 1)};
    // The class name is needed: the new variable phba already hides the function of that name in
    // its own initializer.
    toka_node *phba = find_node(IscsiNetTest::phba());
    EXPECT_EQ(TOKA_delete_available_routes(phba), 0u);
    EXPECT_TRUE(net().routes.empty());
    EXPECT_TRUE(routes().empty());

    net().routes = {route(3, 1)};
    // The model brings the route back after its deletion, so a loop that ran until the table was
    // empty would not end. With one route first reported the bound is 1 + 1 = 2 passes, and then
    // it fails with 129.
    net().routes_come_back = true;
    sim.clear_journal();
    EXPECT_EQ(TOKA_delete_available_routes(phba), 1u);
    EXPECT_EQ(last_status().code, 129u);
    EXPECT_EQ(sent(kNet, kSaveRoute).size(), 2u) << "one pass per route first reported, and one more";
}

TEST_F(Tables, ArpRebuildsRecordOnlyAnAddAsCreator) {
    ASSERT_EQ(act(arp(), "RefreshARPTableEntry").result, 0u);
    EXPECT_EQ(arps(), (Numbers{0}));
    EXPECT_EQ(stored_value(arp() + "/ARPTableEntry0/MACAddress"), "00-1b-21-0a-05-01");

    // The address is given with colons but stored with dashes, so the texts differ in form.
    EXPECT_EQ(act(arp(), "AddARPTableEntry", {"192.168.5.9", "00:11:22:33:44:55"}).result, 0u);
    EXPECT_EQ(arps(), (Numbers{0, 1}));
    EXPECT_EQ(stored_value(arp() + "/ARPTableEntry1/MACAddress"), "00-11-22-33-44-55");
    const auto add = sent(kNet, kSaveArp);
    ASSERT_EQ(add.size(), 1u);
    // The six bytes of the MAC address lie at 34 to 39, so these are its first and last.
    EXPECT_EQ(add[0].payload[34], 0x00u);
    EXPECT_EQ(add[0].payload[39], 0x55u);
    toka_node *first = find_node(arp() + "/ARPTableEntry0");
    ASSERT_NE(first, nullptr);
    EXPECT_NE(group_of(first)->creator, nullptr) << "the first entry records the add, whichever it is";
    EXPECT_NE(group_of(first)->action, nullptr);
    EXPECT_EQ(group_of(find_node(arp() + "/ARPTableEntry1"))->creator, nullptr);

    EXPECT_EQ(act(arp(), "DeleteARPTableEntry", {"1"}).result, 0u);
    EXPECT_EQ(arps(), (Numbers{0}));
    // Looked up afresh because the delete rebuilds the entries, and a pointer taken before it may
    // no longer be valid.
    EXPECT_EQ(group_of(find_node(arp() + "/ARPTableEntry0"))->creator, nullptr)
        << "a restore must never replay a delete";
    // No entry has number 5, which gives 20. The last digit of the next address is not
    // hexadecimal, which gives 17.
    EXPECT_EQ(act(arp(), "DeleteARPTableEntry", {"5"}).status.code, 20u);
    EXPECT_EQ(act(arp(), "AddARPTableEntry", {"192.168.5.9", "00:11:22:33:44:5g"}).status.code, 17u);
}

TEST_F(Tables, AnArpReplyOfSixtyFiveEntriesChangesNothing) {
    // Puts one good entry in the tree first, so that the refused reply has something it could
    // wrongly remove.
    ASSERT_EQ(act(arp(), "RefreshARPTableEntry").result, 0u);
    net().claimed_arp_count = 65;
    const ActionRun run = act(arp(), "RefreshARPTableEntry");
    EXPECT_EQ(run.result, 1u);
    EXPECT_EQ(run.status.code, 97u) << "more entries than the reply holds";
    EXPECT_EQ(arps(), (Numbers{0}));
}

}  // namespace
}  // namespace toka::test
