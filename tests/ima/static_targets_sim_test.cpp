// Static discovery targets end to end on the simulated adapter, through the logical HBA's and the
// targets' own actions: adding, listing, describing and removing them.
#include <gmock/gmock.h>

#include <map>

#include "backend/addressing.h"
#include "engine/log.h"
#include "ima/frame.h"
#include "iscsi_sim_support.h"

namespace ima_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// Several tests add this name more than once on purpose: with another address or port it yields a
// further portal of the same Target, while an exact repeat is refused.
constexpr char kName[] = "iqn.2001-04.com.example:disk1";

IMA_STATIC_DISCOVERY_TARGET v4_target(const char *name, uint8_t last, uint16_t port) {
    // Zeroed first, so the characters behind the name and the fields not set here are 0. The name
    // has to fit targetName, as the copy below writes all of it.
    IMA_STATIC_DISCOVERY_TARGET t{};
    const auto w = wide(name);
    std::copy(w.begin(), w.end(), t.targetName);
    t.targetAddress = target_address(10, 1, 2, last, port);
    return t;
}

// fd00::<last>: the plug-in hands the engine the lower-case text, the tree keeps it upper case.
IMA_STATIC_DISCOVERY_TARGET v6_target(const char *name, uint8_t last) {
    IMA_STATIC_DISCOVERY_TARGET t = v4_target(name, 0, 3260);
    IMA_IP_ADDRESS &ip = t.targetAddress.hostnameIpAddress.id.ipAddress;
    // Clears what v4_target filled in, including the mark for IPv4. The value 0 that remains there
    // stands for IPv6.
    std::memset(&ip, 0, sizeof ip);
    ip.ipAddress[0] = 0xfd;
    // Together with the last byte this gives the final group of the address: a last of 0x0c makes
    // it ab0c.
    ip.ipAddress[14] = 0xab;
    ip.ipAddress[15] = last;
    return t;
}

// Shared by the three suites below, which differ in the scenarios they run on. Adding and listing
// go through the logical HBA's id; path_of leads from an id's tag back to the tree, where the
// properties can be read.
class StaticTargetTest : public IscsiSimTest {
  protected:
    explicit StaticTargetTest(std::string scenario) : IscsiSimTest(std::move(scenario)) {}
    IMA_OID lhba() { return id(IMA_OBJECT_TYPE_LHBA, kLhba); }
    // The id starts as zero, and a status other than the expected one is recorded without ending
    // the test, so the caller gets whatever id the call left.
    IMA_OID add(const IMA_STATIC_DISCOVERY_TARGET &t, IMA_STATUS expected = IMA_STATUS_SUCCESS) {
        IMA_OID made{};
        EXPECT_EQ(IMA_AddStaticDiscoveryTarget(lhba(), t, &made), expected) << toka::test::last_status().text;
        return made;
    }
    std::vector<uint32_t> listed() {
        IMA_OID_LIST *list = nullptr;
        EXPECT_EQ(IMA_GetStaticDiscoveryTargetOidList(lhba(), &list), IMA_STATUS_SUCCESS);
        std::vector<uint32_t> tags = tags_of(list, IMA_OBJECT_TYPE_STATIC_DISCOVERY_TARGET);
        IMA_FreeMemory(list);
        return tags;
    }
    std::string path_of(uint32_t tag) {
        std::string path;
        // Display names up to ROOT, as a client names the node.
        for (uint32_t t = tag; t != 0;) {
            path = "/" + ima::name_of(t) + path;
            // Moves t on to its parent. If that lookup fails the path becomes "?", which matches
            // no expected path.
            if (TOKA_get_parent_tag(static_cast<int32_t>(t), &t) != 0) return "?";
        }
        // Drops the leading slash. The tag must not be 0, because substr(1) throws on an empty
        // path.
        return path.substr(1);
    }
    std::string target_of(const IMA_OID &portal) {
        const std::string path = path_of(ima::tag_of(portal));
        // Cuts off the last part, the portal's own name, which leaves the path of its Target.
        return path.substr(0, path.rfind('/'));
    }
    std::string portal_value(const IMA_OID &portal, const char *property) {
        return toka::test::property_value(path_of(ima::tag_of(portal)) + "/" + property).value_or("?");
    }
};

class Ipv6StaticTargets : public OnScenario<StaticTargetTest> {};

TEST_P(Ipv6StaticTargets, AddedPortalsAreFoundListedAndDescribed) {
    const IMA_OID first = add(v4_target(kName, 3, 0));
    ASSERT_EQ(first.objectType, IMA_OBJECT_TYPE_STATIC_DISCOVERY_TARGET);
    EXPECT_EQ(portal_value(first, "TargetPortNumber"), "3260") << "port 0 stands for 3260";
    const IMA_OID v6 = add(v6_target("iqn.2001-04.com.example:disk2", 0x0c));
    EXPECT_EQ(portal_value(v6, "TargetIPAddress"), "FD00:0000:0000:0000:0000:0000:0000:AB0C");
    // The name in use: the address becomes a further portal of that Target.
    const IMA_OID second = add(v4_target(kName, 4, 3261));
    EXPECT_EQ(toka::test::last_status().code, 0u);
    // Does the same for an IPv6 target, so both Targets end up with two portals.
    const IMA_OID other = add(v6_target("iqn.2001-04.com.example:disk2", 0x0d));
    EXPECT_EQ(path_of(ima::tag_of(second)), target_of(first) + "/TargetPortal1");
    // The portals were added as first, v6, second, other, but second is listed ahead of v6: the
    // order follows the Targets and not the time of adding.
    EXPECT_THAT(listed(),
                ElementsAre(ima::tag_of(first), ima::tag_of(second), ima::tag_of(v6), ima::tag_of(other)))
        << "targets in order, each target's portals in order";

    Guarded<IMA_STATIC_DISCOVERY_TARGET_PROPERTIES> p(0x11);
    ASSERT_EQ(IMA_GetStaticDiscoveryTargetProperties(second, p.get()), IMA_STATUS_SUCCESS);
    EXPECT_EQ(p.u32(0), IMA_OBJECT_TYPE_NODE);
    EXPECT_EQ(p.u32(8), tag("Quilmar0/iSCSIPhysicalHBA0"));
    EXPECT_EQ(p.u32(16), IMA_OBJECT_TYPE_LHBA);
    EXPECT_EQ(p.u32(24), tag(kLhba));
    // The target record starts at offset 32 within the properties. Its name takes 224 characters
    // of four bytes, 896 in all, so the next field is at 32 + 896.
    EXPECT_EQ(p.wide(32, 224), kName);
    EXPECT_EQ(p.u32(32 + 896), 0u) << "no host name";
    EXPECT_EQ(p.u32(32 + 900), 1u);
    EXPECT_THAT(std::vector<uint8_t>(p.bytes + 32 + 904, p.bytes + 32 + 908), ElementsAre(10, 1, 2, 4));
    EXPECT_EQ(p.u16(32 + 1924), 3261u);
    EXPECT_EQ(p.u32(32 + 1928), 0u);
    EXPECT_EQ(p.u16(32 + 1932), std::stoul(portal_value(second, "PortalGroupTag")));
    EXPECT_TRUE(p.intact());

    Guarded<IMA_STATIC_DISCOVERY_TARGET_PROPERTIES> q(0x11);
    // The second entry point is read with the same offsets, so both calls have to fill the same
    // layout.
    ASSERT_EQ(IMA_VMW_GetStaticDiscoveryTargetProperties(v6, q.get()), IMA_STATUS_SUCCESS);
    EXPECT_EQ(q.u32(32 + 900), 0u) << "IPv6";
    // All sixteen bytes are compared here, against four for IPv4, as the address field has room
    // for either kind.
    EXPECT_THAT(std::vector<uint8_t>(q.bytes + 32 + 904, q.bytes + 32 + 920),
                ElementsAre(0xfd, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xab, 0x0c));
    EXPECT_EQ(q.u16(32 + 1924), 3260u);
    EXPECT_TRUE(q.intact());
}

INSTANTIATE_TEST_SUITE_P(Generations, Ipv6StaticTargets, ::testing::ValuesIn(kWithIpv6), scenario_test_name);

// IPv4 targets, alike on every generation.
class StaticTargets : public OnScenario<StaticTargetTest> {};

TEST_P(StaticTargets, RefusalsLeaveTheNewIdZero) {
    add(v4_target(kName, 3, 3260));
    struct Row {
        const char *name;
        IMA_STATIC_DISCOVERY_TARGET target;
        uint32_t code;  // the library's last status
    };
    // A code of 0 means that the library's status is not checked for that row, not that it is
    // expected to be 0.
    const Row rows[] = {
        {"the same name, address and port", v4_target(kName, 3, 3260), 0},
        {"a port the engine refuses", v4_target("iqn.2001-04.com.example:disk9", 9, 1023), 7},
    };
    for (const Row &row : rows) {
        IMA_OID made;
        // Filled with a pattern so that the zeros checked below must have been written by the
        // refused call.
        std::memset(&made, 0x5A, sizeof made);
        EXPECT_NE(IMA_AddStaticDiscoveryTarget(lhba(), row.target, &made), IMA_STATUS_SUCCESS) << row.name;
        if (row.code != 0) {
            EXPECT_EQ(toka::test::last_status().code, row.code) << row.name;
        }
        EXPECT_EQ(made.objectType, 0u) << row.name;
        EXPECT_EQ(made.objectSequenceNumber, 0u) << row.name;
    }
    // Just the portal added at the start remains: the repeat made no second one and the refused
    // port left no half-made target behind.
    EXPECT_THAT(listed(), SizeIs(1));
}

TEST_P(StaticTargets, RemovingTheLastPortalDeletesTheTarget) {
    const IMA_OID first = add(v4_target(kName, 3, 3260));
    const IMA_OID second = add(v4_target(kName, 4, 3260));
    // Read while the first portal still exists, because its id no longer leads to a path after the
    // removal.
    const std::string target = target_of(first);

    ASSERT_EQ(IMA_RemoveStaticDiscoveryTarget(first), IMA_STATUS_SUCCESS) << toka::test::last_status().text;
    EXPECT_THAT(listed(), ElementsAre(ima::tag_of(second)));
    EXPECT_GE(toka::test::find_tag(target), 0) << "one of two portals: the Target stays";

    ASSERT_EQ(IMA_RemoveStaticDiscoveryTarget(second), IMA_STATUS_SUCCESS) << toka::test::last_status().text;
    EXPECT_THAT(listed(), IsEmpty());
    EXPECT_LT(toka::test::find_tag(target), 0) << "the last portal takes the Target with it";

    // The tags come back for new nodes; the ids of the removed portals do not name them.
    const IMA_OID again = add(v4_target(kName, 3, 3260));
    // Checks the premise of the loop below: one of the old ids now carries the tag of a live
    // portal, so a lookup by tag alone would find the wrong node.
    ASSERT_THAT(ima::tag_of(again), ::testing::AnyOf(ima::tag_of(first), ima::tag_of(second)))
        << "a removed portal's tag names the new one";
    EXPECT_THAT(listed(), SizeIs(1));
    Guarded<IMA_STATIC_DISCOVERY_TARGET_PROPERTIES> p;
    for (const IMA_OID &gone : {first, second}) {
        EXPECT_EQ(IMA_GetStaticDiscoveryTargetProperties(gone, p.get()), IMA_ERROR_OBJECT_NOT_FOUND);
        EXPECT_EQ(IMA_RemoveStaticDiscoveryTarget(gone), IMA_ERROR_OBJECT_NOT_FOUND);
    }
    // The attempts to remove through the old ids must not have touched the portal that took over a
    // tag.
    EXPECT_THAT(listed(), ElementsAre(ima::tag_of(again)));
}

// A target with two portals on one address: removing one logs out only the session to its port.
TEST_P(StaticTargets, RemovingAPortalLogsOutOnlyItsOwnSessions) {
    const IMA_OID first = add(v4_target(kName, 3, 3260));
    const IMA_OID same_address = add(v4_target(kName, 3, 3261));
    const IMA_OID other_address = add(v4_target(kName, 4, 3260));
    const std::string t = target_of(first);
    // The firmware handle of the session to each address and port.
    const auto handles = [&] {
        std::map<std::string, uint32_t> out;
        for (uint32_t n : toka::test::instances(tag(t), "Session")) {
            const std::string s = t + "/Session" + std::to_string(n);
            const nhandle *rec = toka_nhandle_of(toka::test::find_node(s));
            out[stored(s + "/Connection0/DestinationIPAddress") + ":" +
                stored(s + "/Connection0/DestinationPortNumber")] = rec == nullptr ? 0 : rec->fw_handle;
        }
        return out;
    };
    // Kept from before the removals, since a session's handle cannot be read from the tree once
    // the session is gone.
    const auto before = handles();
    ASSERT_THAT(before, SizeIs(3)) << "every portal logged in";
    const auto logouts = [&] {
        std::vector<uint32_t> out;
        for (const auto &e : sim.commands(6, 0x18)) out.push_back(toka::test::le32(e.payload, 0));
        return out;
    };
    struct Step {
        IMA_OID portal;
        const char *gone;
        size_t left;
    };
    // Port 3261 goes first, while the session to port 3260 on the same address is still up;
    // matching by address alone would log out both.
    for (const Step &step : {Step{same_address, "10.1.2.3:3261", 2}, Step{first, "10.1.2.3:3260", 1},
                             Step{other_address, "10.1.2.4:3260", 0}}) {
        sim.clear_journal();
        ASSERT_EQ(IMA_RemoveStaticDiscoveryTarget(step.portal), IMA_STATUS_SUCCESS)
            << toka::test::last_status().text;
        // Exactly one logout is allowed per step, and it must carry the handle of the session to
        // the removed portal.
        EXPECT_THAT(logouts(), ElementsAre(before.at(step.gone))) << step.gone;
        // After the last step the Target itself is gone, so there is no node left under which
        // handles() could look for sessions.
        if (step.left > 0) {
            EXPECT_THAT(handles(), SizeIs(step.left)) << step.gone;
            EXPECT_EQ(handles().count(step.gone), 0u) << step.gone;
        }
    }
    EXPECT_LT(toka::test::find_tag(t), 0);
}

// Credentials seeded on the logical HBA, a target and a SendTargets portal stay out of every log while
// static targets and discovery addresses are added, described, rediscovered and removed.
TEST_P(StaticTargets, NoSeededCredentialReachesALog) {
    const int level = toka_debug_level;
    // Raised so that debug messages are part of what is searched at the end. The level is a global
    // shared with other tests in the process, hence the saved value that is put back below.
    toka_debug_level = 6;
    const IMA_OID first = add(v4_target(kName, 3, 3260));
    const IMA_TARGET_ADDRESS address = target_address(10, 0, 0, 9, 0);
    IMA_OID discovery{};
    ASSERT_EQ(IMA_AddDiscoveryAddress(lhba(), address, &discovery), IMA_STATUS_SUCCESS);
    // The first target and the discovery address are added before this point because two of the
    // three paths lie beneath them.
    const std::string auths[] = {
        std::string(kLhba) + "/InitiatorLoginOptions/Authentication",
        target_of(first) + "/TargetLoginOptions/Authentication",
        std::string(kLhba) + "/Discovery/SendTargetPortal0/SendTargetPortalLoginOptions/Authentication"};
    for (const std::string &auth : auths) {
        const auto r =
            act(auth, "ConfigureCHAP",
                {"Mutual CHAP", "seed-initiator", "seedinitsecret1", "seed-target", "seedtgtsecret12"});
        ASSERT_EQ(r.result, 0u) << auth << ": " << r.status.text;
    }
    // Added after the credentials are set, so that this work runs with them in place: a further
    // portal on the target that has them, then a new target.
    const IMA_OID second = add(v4_target(kName, 4, 3260));
    add(v4_target("iqn.2001-04.com.example:disk3", 5, 3260));
    Guarded<IMA_STATIC_DISCOVERY_TARGET_PROPERTIES> p;
    EXPECT_EQ(IMA_GetStaticDiscoveryTargetProperties(second, p.get()), IMA_STATUS_SUCCESS);
    Guarded<IMA_DISCOVERY_ADDRESS_PROPERTIES> d;
    EXPECT_EQ(IMA_GetDiscoveryAddressProperties(discovery, d.get()), IMA_STATUS_SUCCESS);
    EXPECT_EQ(IMA_VMW_Rediscover(id(IMA_OBJECT_TYPE_PHBA, "Quilmar0/iSCSIPhysicalHBA0")), IMA_STATUS_SUCCESS);
    EXPECT_EQ(IMA_RemoveStaticDiscoveryTarget(second), IMA_STATUS_SUCCESS);
    EXPECT_EQ(IMA_RemoveStaticDiscoveryTarget(first), IMA_STATUS_SUCCESS);
    EXPECT_EQ(IMA_RemoveDiscoveryAddress(discovery), IMA_STATUS_SUCCESS);
    toka_debug_level = level;
    // Comes after the last removal, so messages from the whole sequence are covered. The names are
    // searched for as well as the secrets.
    expect_quiet({"seed-initiator", "seedinitsecret1", "seed-target", "seedtgtsecret12"}, "discovery");
}

INSTANTIATE_TEST_SUITE_P(Generations, StaticTargets, ::testing::ValuesIn(kGenerations), scenario_test_name);

class StaticTargetsWithoutIpv6 : public OnScenario<StaticTargetTest> {};

// A generation without IPv6 refuses an IPv6 target and an IPv6 discovery address, and hands out no id.
TEST_P(StaticTargetsWithoutIpv6, Ipv6IsRefused) {
    IMA_OID made;
    // A pattern and not zero, so that the check for 0 below shows that the refused call cleared
    // the id.
    std::memset(&made, 0x5A, sizeof made);
    EXPECT_EQ(IMA_AddStaticDiscoveryTarget(lhba(), v6_target(kName, 1), &made), IMA_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(toka::test::last_status().code, 330u);
    EXPECT_EQ(made.objectSequenceNumber, 0u);
    IMA_TARGET_ADDRESS address = v6_target(kName, 2).targetAddress;
    IMA_OID untouched;
    std::memset(&untouched, 0x5A, sizeof untouched);
    // Starts as a copy of the pattern, to be compared as a whole afterwards. The two calls differ
    // here: a refused static target zeroes its id, while a refused discovery address leaves the
    // caller's id as it was.
    IMA_OID discovery = untouched;
    EXPECT_EQ(IMA_AddDiscoveryAddress(lhba(), address, &discovery), IMA_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(toka::test::last_status().code, 330u);
    EXPECT_EQ(std::memcmp(&discovery, &untouched, sizeof discovery), 0);
    EXPECT_THAT(listed(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Generations, StaticTargetsWithoutIpv6, ::testing::ValuesIn(kWithoutIpv6),
                         scenario_test_name);

}  // namespace
}  // namespace ima_test
