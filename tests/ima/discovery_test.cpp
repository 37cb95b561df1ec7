// Discovery addresses, rediscovery and static targets on the scripted tree, whose actions make and
// delete the groups the library's handlers would.
#include <gmock/gmock.h>

#include "ima/frame.h"
#include "ima_support.h"

namespace ima_test {
namespace {

using ::testing::ElementsAre;

// A logical HBA whose Discovery and target actions behave as the handlers do.
class Discovery : public FakeTest {
  protected:
    // The two nodes the base fixture made are removed so that the tree starts level with the empty
    // stps and targets lists, whose sizes give the next instance numbers.
    void SetUp() override {
        FakeTest::SetUp();
        t.tree.remove(t.stp);
        t.tree.remove(t.target);
        // Slot 0 is the address and slot 1 the port. A pair already present returns 1 and leaves
        // the tree unchanged; otherwise the new group is in the tree before the action returns, so
        // the library can look it up straight after.
        t.tree.action(t.discovery, "AddSendTargetPortal", [this](char p[6][256]) {
            for (uint32_t s : stps)
                if (t.tree.value(ip_of[s]) == p[0] && t.tree.value(port_of[s]) == p[1]) return 1u;
            add_stp(p[0], p[1]);
            return 0u;
        });
        // An action without a handler is recorded and returns 0 but deletes nothing, so a test
        // that needs the node gone has to remove it itself.
        t.tree.action(t.discovery, "DeleteSendTargetPortal");
        t.tree.action(t.discovery, "RefreshAvailableTargets");
        // Slots are name, address and port. A target is created together with its first portal,
        // and only the name decides whether it is a duplicate: the same name at a new address is
        // refused too.
        t.tree.action(t.lhba, "AddTarget", [this](char p[6][256]) {
            for (uint32_t target : targets)
                if (t.tree.value(name_of[target]) == p[0]) {
                    // The fake clears its status before it runs a handler, so what is set here is
                    // still there when the library asks why the action failed.
                    t.tree.set_last_status(21, "Target name already in use.");
                    return 21u;
                }
            add_portal(add_target(p[0]), p[1], p[2]);
            return 0u;
        });
        t.tree.action(t.lhba, "DeleteTarget");
    }
    // The instance number is the count so far, so the first portal is SendTargetPortal0 and its
    // place in stps equals its number.
    uint32_t add_stp(const std::string &ip, const std::string &port) {
        const uint32_t s = t.tree.group(t.discovery, "SendTargetPortal", static_cast<int32_t>(stps.size()));
        ip_of[s] = t.tree.prop(s, "IPAddress", ip);
        port_of[s] = t.tree.prop(s, "PortNumber", port);
        // The result is read when the action runs, not when it is made, so a test can change
        // discover_result after the portal exists.
        t.tree.action(s, "DiscoverTargets", [this](char[6][256]) { return discover_result; });
        stps.push_back(s);
        return s;
    }
    uint32_t add_target(const std::string &name) {
        const uint32_t target = t.tree.group(t.lhba, "Target", static_cast<int32_t>(targets.size()));
        name_of[target] = t.tree.prop(target, "TargetISCSIName", name);
        // The target tag is captured by value because the handler runs long after add_target has
        // returned. Two portals are the same only if both address and port match.
        t.tree.action(target, "AddTargetPortal", [this, target](char p[6][256]) {
            for (uint32_t portal : portals[target])
                if (t.tree.value(ip_of[portal]) == p[0] && t.tree.value(port_of[portal]) == p[1]) return 1u;
            add_portal(target, p[0], p[1]);
            return 0u;
        });
        t.tree.action(target, "DeleteTargetPortal");
        t.tree.action(target, "Login", [this](char[6][256]) { return login_result; });
        t.tree.action(target, "Logout");
        targets.push_back(target);
        return target;
    }
    // Portals are numbered per target. The instance starts at 0 and PortalGroupTag at 1, so a
    // target's second portal has instance 1 and tag 2.
    uint32_t add_portal(uint32_t target, const std::string &ip, const std::string &port) {
        const uint32_t portal =
            t.tree.group(target, "TargetPortal", static_cast<int32_t>(portals[target].size()));
        // The tree keeps IPv6 addresses in upper case.
        std::string kept = ip;
        // The cast to unsigned char is needed because toupper is undefined for negative values.
        // Digits and dots do not change, so IPv4 addresses are kept as given.
        for (char &c : kept) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        ip_of[portal] = t.tree.prop(portal, "TargetIPAddress", kept);
        port_of[portal] = t.tree.prop(portal, "TargetPortNumber", port);
        t.tree.prop(portal, "PortalGroupTag", std::to_string(portals[target].size() + 1));
        portals[target].push_back(portal);
        return portal;
    }
    // The caller picks the session number, so numbers can have gaps. The address and port sit on
    // the single Connection 0 below the session, which is what ties a session to a portal.
    uint32_t add_session(uint32_t target, int32_t n, const std::string &state, const std::string &ip,
                         const std::string &port, const std::string &connection) {
        const uint32_t s = t.tree.group(target, "Session", n);
        t.tree.prop(s, "SessionStatus", state);
        const uint32_t c = t.tree.group(s, "Connection", 0);
        t.tree.prop(c, "DestinationIPAddress", ip);
        t.tree.prop(c, "DestinationPortNumber", port);
        t.tree.prop(c, "Status", connection);
        return s;
    }
    // Names come in call order, so one ElementsAre checks which actions ran, how often and in what
    // order. The record grows until a test clears calls.
    std::vector<std::string> actions() const {
        std::vector<std::string> out;
        for (const ActionCall &c : t.tree.calls) out.push_back(c.action);
        return out;
    }
    // Tags in order of creation. Removing a node from the tree does not update these lists.
    std::vector<uint32_t> stps, targets;
    std::map<uint32_t, std::vector<uint32_t>> portals;
    // Keys are group tags and values are the tags of their properties, not the text, so a lookup
    // goes through t.tree.value and sees the current value. Discovery portals and target portals
    // can share ip_of and port_of because live tags are unique.
    std::map<uint32_t, uint32_t> ip_of, port_of, name_of;
    uint32_t discover_result = 0, login_result = 0;
};

TEST_F(Discovery, AddressesAddedWithTheirPortAndDiscoveredOnce) {
    IMA_OID id{};
    // Port 0 stands for the default: the address is passed with 0 and the group is expected to
    // hold 3260.
    ASSERT_EQ(IMA_AddDiscoveryAddress(t.id(IMA_OBJECT_TYPE_LHBA), target_address(10, 0, 0, 9, 0), &id),
              IMA_STATUS_SUCCESS);
    ASSERT_EQ(stps.size(), 1u);
    EXPECT_EQ(t.tree.value(port_of[stps[0]]), "3260");
    EXPECT_EQ(ima::tag_of(id), stps[0]);
    EXPECT_EQ(id.objectType, IMA_OBJECT_TYPE_DISCOVERY_ADDRESS);
    // The portal has to exist before discovery can run on it, so the add comes first.
    EXPECT_THAT(actions(), ElementsAre("AddSendTargetPortal", "DiscoverTargets"));
    // DiscoverTargets gets no arguments; the fake shows a slot that begins with byte 0xFF this
    // way.
    EXPECT_EQ(t.tree.calls[1].slots[0], "<not given>");
    // The same address on another port is a new portal, and that one is returned.
    ASSERT_EQ(IMA_AddDiscoveryAddress(t.id(IMA_OBJECT_TYPE_LHBA), target_address(10, 0, 0, 9, 3261), &id),
              IMA_STATUS_SUCCESS);
    EXPECT_EQ(ima::tag_of(id), stps[1]);
    EXPECT_EQ(t.tree.calls.back().group, stps[1]) << "only the new portal is discovered";
    // A duplicate is refused and the id left alone.
    IMA_OID untouched = id;
    EXPECT_EQ(
        IMA_AddDiscoveryAddress(t.id(IMA_OBJECT_TYPE_LHBA), target_address(10, 0, 0, 9, 3261), &untouched),
        IMA_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(std::memcmp(&untouched, &id, sizeof id), 0);

    IMA_OID_LIST *list = nullptr;
    ASSERT_EQ(IMA_GetDiscoveryAddressOidList(t.id(IMA_OBJECT_TYPE_LHBA), &list), IMA_STATUS_SUCCESS);
    EXPECT_THAT(tags_of(list, IMA_OBJECT_TYPE_DISCOVERY_ADDRESS), ElementsAre(stps[0], stps[1]));
    IMA_FreeMemory(list);
    // The count covers the whole test so far, so listing refreshes the group once and the three
    // add calls did not refresh it.
    EXPECT_EQ(t.tree.refreshes[t.discovery], 1);

    Guarded<IMA_DISCOVERY_ADDRESS_PROPERTIES> p;
    ASSERT_EQ(IMA_GetDiscoveryAddressProperties(id, p.get()), IMA_STATUS_SUCCESS);
    EXPECT_EQ(p.u32(8), stps[1]);
    EXPECT_EQ(p.u32(16), IMA_OBJECT_TYPE_LHBA);
    EXPECT_EQ(p.u32(24), t.lhba);
    EXPECT_EQ(p.u32(36), 1u);
    EXPECT_EQ(p.bytes[40], 10);
    EXPECT_EQ(p.bytes[43], 9);
    EXPECT_EQ(p.u16(1060), 3261);
    EXPECT_TRUE(p.intact());
}

TEST_F(Discovery, RemovingSendsTheInstanceNumber) {
    // This is the only portal in the tree, so its number 12 cannot be confused with its position,
    // which would be 0.
    const uint32_t twelve = t.tree.group(t.discovery, "SendTargetPortal", 12);
    ASSERT_EQ(IMA_RemoveDiscoveryAddress(oid(11, twelve, t.tree.serial(twelve))), IMA_STATUS_SUCCESS);
    ASSERT_EQ(t.tree.calls.size(), 1u);
    EXPECT_EQ(t.tree.calls[0].action, "DeleteSendTargetPortal");
    EXPECT_EQ(t.tree.calls[0].slots[0], "12");
}

TEST_F(Discovery, RediscoveryLogsInWhereNoSessionIsLive) {
    // One discovery portal gives exactly one DiscoverTargets call per rediscovery in the checks
    // below.
    add_stp("10.0.0.9", "3260");
    const uint32_t target = add_target("iqn.t");
    add_portal(target, "10.0.0.1", "3260");  // Open and logged in: no login
    add_portal(target, "10.0.0.2", "3260");  // Closed: logged in again
    add_portal(target, "10.0.0.3", "3260");  // Login failed: counts as live
    add_portal(target, "10.0.0.4", "3260");  // no session: logged in
    add_session(target, 0, "Open", "10.0.0.1", "3260", "Logged-in");
    // This session and the next have the same connection status and differ only in SessionStatus,
    // so the session's state decides whether a login is due.
    add_session(target, 1, "Closed", "10.0.0.2", "3260", "Connection closed");
    add_session(target, 2, "Login failed", "10.0.0.3", "3260", "Connection closed");
    IMA_VMW_DISCOVERY_STATUS status = 0;
    ASSERT_EQ(IMA_VMW_GetDiscoveryStatus(t.id(IMA_OBJECT_TYPE_PHBA), &status), IMA_STATUS_SUCCESS);
    EXPECT_EQ(status, 2u);

    ASSERT_EQ(IMA_VMW_Rediscover(t.id(IMA_OBJECT_TYPE_PHBA)), IMA_STATUS_SUCCESS);
    EXPECT_THAT(actions(), ElementsAre("DiscoverTargets", "RefreshAvailableTargets", "Login", "Login"));
    EXPECT_EQ(t.tree.calls[2].slots[0], "10.0.0.2");
    EXPECT_EQ(t.tree.calls[3].slots[0], "10.0.0.4");
    // Address and port select the portal; the third and fourth slots are marked as not given,
    // which differs from the empty text in the last one.
    EXPECT_THAT(t.tree.calls[3].slots,
                ElementsAre("10.0.0.4", "3260", "<not given>", "<not given>", "False", ""));
    ASSERT_EQ(IMA_VMW_GetDiscoveryStatus(t.id(IMA_OBJECT_TYPE_PHBA), &status), IMA_STATUS_SUCCESS);
    EXPECT_EQ(status, 2u);

    // An LHBA id rediscovers its own logical HBA; a failed discovery is remembered for good.
    t.tree.calls.clear();
    discover_result = 1;
    ASSERT_EQ(IMA_VMW_Rediscover(t.id(IMA_OBJECT_TYPE_LHBA)), IMA_STATUS_SUCCESS);
    // The failed discovery does not stop the run. Login here creates no session, so the same two
    // portals still lack a live one and the count is four again.
    EXPECT_EQ(t.tree.calls.size(), 4u);
    discover_result = 0;
    ASSERT_EQ(IMA_VMW_Rediscover(t.id(IMA_OBJECT_TYPE_LHBA)), IMA_STATUS_SUCCESS);
    ASSERT_EQ(IMA_VMW_GetDiscoveryStatus(t.id(IMA_OBJECT_TYPE_PHBA), &status), IMA_STATUS_SUCCESS);
    // The run just before succeeded, yet the status is still 3 from the failed one.
    EXPECT_EQ(status, 3u);
    discover_status = 0;
}

TEST_F(Discovery, PropertiesWithAndWithoutAnIsnsServer) {
    const uint32_t isns = t.tree.group(t.phba, "iSNS");
    const uint32_t enabled = t.tree.prop(isns, "iSNSEnabled", "Yes");
    Guarded<IMA_DISCOVERY_PROPERTIES> p;
    // The three reads in this test use a network portal, a logical HBA and a physical HBA id, and
    // each must lead to the same iSNS group.
    ASSERT_EQ(IMA_GetDiscoveryProperties(t.id(IMA_OBJECT_TYPE_NETWORK_PORTAL), p.get()), IMA_STATUS_SUCCESS);
    EXPECT_EQ(p.u32(4), 1u);
    EXPECT_EQ(p.u32(8), 1u);
    EXPECT_EQ(p.u32(12), 1u) << "no server: the host name is in use";
    EXPECT_EQ(p.u32(16), 0u);
    // Six consecutive words from offset 1040 to 1060; the ones are expected at 1052 and 1060. The
    // streamed offset tells which word failed.
    const uint32_t tail[] = {0, 0, 0, 1, 0, 1};
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(p.u32(1040 + 4 * i), tail[i]) << 1040 + 4 * i;

    const uint32_t server = t.tree.group(isns, "iSNSServer", 0);
    const uint32_t ip = t.tree.prop(server, "IPAddress", "10.0.0.9");
    ASSERT_EQ(IMA_GetDiscoveryProperties(t.id(IMA_OBJECT_TYPE_LHBA), p.get()), IMA_STATUS_SUCCESS);
    EXPECT_EQ(p.u32(12), 0u);
    EXPECT_EQ(p.u32(16), 1u);
    EXPECT_EQ(p.bytes[20], 10);
    EXPECT_EQ(p.bytes[23], 9);
    // The same field now holds 16 bytes, from offset 20 to 35, where the IPv4 address took only 20
    // to 23.
    t.tree.set_value(ip, "FE80:0000:0000:0000:0000:0000:0000:0042");
    t.tree.set_value(enabled, "No");
    ASSERT_EQ(IMA_GetDiscoveryProperties(t.id(IMA_OBJECT_TYPE_PHBA), p.get()), IMA_STATUS_SUCCESS);
    EXPECT_EQ(p.u32(4), 0u);
    EXPECT_EQ(p.u32(16), 0u) << "an IPv6 server is kind 0";
    EXPECT_EQ(p.bytes[20], 0xFE);
    EXPECT_EQ(p.bytes[35], 0x42);

    EXPECT_EQ(IMA_SetIsnsDiscovery(oid(0, 0, 0), 2, 0, nullptr), IMA_ERROR_INVALID_PARAMETER);
    // Method 3 is out of range and so an invalid parameter, while method 2 on the next line is a
    // valid value that is not supported.
    EXPECT_EQ(IMA_SetIsnsDiscovery(t.id(IMA_OBJECT_TYPE_LHBA), 1, 3, nullptr), IMA_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(IMA_SetIsnsDiscovery(t.id(IMA_OBJECT_TYPE_LHBA), 1, 2, nullptr), IMA_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(IMA_SetSlpDiscovery(t.id(IMA_OBJECT_TYPE_PHBA), 2), IMA_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(IMA_SetStaticDiscovery(t.id(IMA_OBJECT_TYPE_PHBA), 1), IMA_ERROR_NOT_SUPPORTED);
}

// The name must be shorter than targetName, since the loop has no bound of its own. Zero
// initialisation supplies the terminator.
IMA_STATIC_DISCOVERY_TARGET static_target(const std::string &name, IMA_TARGET_ADDRESS address) {
    IMA_STATIC_DISCOVERY_TARGET t{};
    // Copied one character at a time because the elements of targetName are wider than a char.
    for (size_t i = 0; i < name.size(); ++i) t.targetName[i] = static_cast<unsigned char>(name[i]);
    t.targetAddress = address;
    return t;
}

TEST_F(Discovery, StaticTargetsAddedOnceAndFoundByAddressAndPort) {
    IMA_OID id{};
    ASSERT_EQ(IMA_AddStaticDiscoveryTarget(t.id(IMA_OBJECT_TYPE_PNP),
                                           static_target("iqn.a", target_address(10, 1, 2, 3, 0)), &id),
              IMA_STATUS_SUCCESS);
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_THAT(t.tree.calls[0].slots, ElementsAre("iqn.a", "10.1.2.3", "3260", "False", "", ""));
    // The id stands for the portal, not the target, so one target can yield several static target
    // ids.
    EXPECT_EQ(ima::tag_of(id), portals[targets[0]][0]);
    // An IPv6 portal goes in lower case and is found in the tree's upper case.
    IMA_TARGET_ADDRESS six{};
    six.hostnameIpAddress.id.ipAddress.ipAddress[0] = 0xFE;
    six.hostnameIpAddress.id.ipAddress.ipAddress[15] = 0xAB;
    six.portNumber = 3260;
    ASSERT_EQ(IMA_AddStaticDiscoveryTarget(t.id(IMA_OBJECT_TYPE_LHBA), static_target("iqn.b", six), &id),
              IMA_STATUS_SUCCESS);
    // Bytes 0 and 1 are FE and 00 and give the group fe00; bytes 14 and 15 are 00 and AB and give
    // 00ab. Each group is written with all four digits.
    EXPECT_EQ(t.tree.calls[1].slots[1], "fe00:0000:0000:0000:0000:0000:0000:00ab");
    EXPECT_EQ(ima::tag_of(id), portals[targets[1]][0]);
    // A name in use: the address becomes a further portal of that target.
    ASSERT_EQ(IMA_AddStaticDiscoveryTarget(t.id(IMA_OBJECT_TYPE_LHBA),
                                           static_target("iqn.a", target_address(10, 1, 2, 4, 3260)), &id),
              IMA_STATUS_SUCCESS);
    // AddTarget was tried first and refused with status 21, and AddTargetPortal on the existing
    // target followed.
    EXPECT_EQ(t.tree.calls.back().action, "AddTargetPortal");
    ASSERT_EQ(portals[targets[0]].size(), 2u);
    EXPECT_EQ(ima::tag_of(id), portals[targets[0]][1]);
    // Exactly the same again: the portal is refused and the id stays zero.
    EXPECT_EQ(IMA_AddStaticDiscoveryTarget(t.id(IMA_OBJECT_TYPE_LHBA),
                                           static_target("iqn.a", target_address(10, 1, 2, 4, 3260)), &id),
              IMA_ERROR_INVALID_PARAMETER);
    // The id held a valid portal before the call, so the zeros show that a failed add clears it.
    // IMA_AddDiscoveryAddress, in contrast, leaves the id as it was.
    EXPECT_EQ(id.objectType, 0u);
    EXPECT_EQ(id.objectSequenceNumber, 0u);

    IMA_OID_LIST *list = nullptr;
    ASSERT_EQ(IMA_VMW_GetStaticDiscoveryTargetOidList(t.id(IMA_OBJECT_TYPE_LHBA), &list), IMA_STATUS_SUCCESS);
    // Sorted by target and then by portal, not by time of adding: the second portal of iqn.a was
    // added after iqn.b but comes before it.
    EXPECT_THAT(tags_of(list, IMA_OBJECT_TYPE_STATIC_DISCOVERY_TARGET),
                ElementsAre(portals[targets[0]][0], portals[targets[0]][1], portals[targets[1]][0]));
    IMA_FreeMemory(list);

    const uint32_t portal = portals[targets[0]][0];
    Guarded<IMA_STATIC_DISCOVERY_TARGET_PROPERTIES> p;
    // The standard call refuses the id of a portal with this type, and the VMW call accepts the
    // very same id.
    EXPECT_EQ(IMA_GetStaticDiscoveryTargetProperties(oid(9, portal, t.tree.serial(portal)), p.get()),
              IMA_ERROR_INCORRECT_OBJECT_TYPE);
    ASSERT_EQ(IMA_VMW_GetStaticDiscoveryTargetProperties(oid(9, portal, t.tree.serial(portal)), p.get()),
              IMA_STATUS_SUCCESS);
    EXPECT_EQ(p.u32(0), IMA_OBJECT_TYPE_NODE);
    EXPECT_EQ(p.u32(8), t.phba);
    EXPECT_EQ(p.u32(24), t.lhba);
    // The target begins at offset 32. Its name has 224 characters of 4 bytes, 896 bytes in all, so
    // the address part begins at 32 + 896.
    EXPECT_EQ(p.wide(32, 224), "iqn.a");
    EXPECT_EQ(p.u32(32 + 896), 0u);
    EXPECT_EQ(p.u32(32 + 900), 1u);
    EXPECT_EQ(p.bytes[32 + 904], 10);
    EXPECT_EQ(p.bytes[32 + 907], 3);
    EXPECT_EQ(p.u16(32 + 1924), 3260);
    EXPECT_EQ(p.u32(32 + 1928), 0u);
    EXPECT_EQ(p.u16(32 + 1932), 1);
    EXPECT_TRUE(p.intact());
}

TEST_F(Discovery, RemovingAStaticTarget) {
    const uint32_t target = add_target("iqn.r");
    const uint32_t first = add_portal(target, "10.0.0.1", "3260");
    const uint32_t second = add_portal(target, "10.0.0.1", "3261");
    // The sessions share an address and differ in port, and their numbers 3 and 5 are unlike the
    // portal numbers 0 and 1, so a mix-up of either shows.
    add_session(target, 3, "Open", "10.0.0.1", "3261", "Logged-in");
    add_session(target, 5, "Open", "10.0.0.1", "3260", "Logged-in");
    // Built while the portal is alive, so it holds the serial of this node and not of a later one
    // with the same tag.
    const IMA_OID first_id = oid(12, first, t.tree.serial(first));
    // One of two portals: only the sessions to that very address and port are logged out, and only the
    // portal goes.
    ASSERT_EQ(IMA_RemoveStaticDiscoveryTarget(first_id), IMA_STATUS_SUCCESS);
    EXPECT_THAT(actions(), ElementsAre("Logout", "DeleteTargetPortal"));
    EXPECT_EQ(t.tree.calls[0].slots[0], "5");
    EXPECT_EQ(t.tree.calls[1].slots[0], "0");
    EXPECT_EQ(t.tree.refreshes[target], 1);
    // The portal goes; a node that receives its tag does not revive the old id.
    t.tree.remove(first);
    // The fake hands out the lowest free tag, which is the one just freed. The new node has
    // another serial, and that is how the old id is recognised as stale.
    const uint32_t reused = t.tree.group(target, "TargetPortal", 0);
    ASSERT_EQ(reused, first);
    EXPECT_EQ(IMA_RemoveStaticDiscoveryTarget(first_id), IMA_ERROR_OBJECT_NOT_FOUND);
    t.tree.remove(reused);
    // The list is corrected by hand to match the tree, where only the second portal is left.
    portals[target] = {second};
    // The last portal takes the target with it.
    t.tree.calls.clear();
    ASSERT_EQ(IMA_RemoveStaticDiscoveryTarget(oid(9, second, t.tree.serial(second))), IMA_STATUS_SUCCESS);
    // Session 5 is still in the tree because Logout has no handler, but it goes to port 3260 and
    // this portal is on 3261, so only session 3 is logged out.
    EXPECT_THAT(actions(), ElementsAre("Logout", "DeleteTarget"));
    EXPECT_EQ(t.tree.calls[1].group, t.lhba);
    EXPECT_EQ(t.tree.calls[1].slots[0], "0");
}

}  // namespace
}  // namespace ima_test
