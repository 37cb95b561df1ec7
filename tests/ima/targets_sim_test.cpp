// Targets and their address keys end to end: targets and portals made by the real AddTarget and
// AddTargetPortal, records checked at their offsets with guard bytes behind them.
#include <gmock/gmock.h>

#include "iscsi_sim_support.h"

namespace ima_test {
namespace {

using ::testing::ElementsAre;

// Runs the target and address key calls against the simulated adapter, with two targets of two
// portals each built in SetUp. The tests find nodes by path, turn them into ids with id() and
// tag(), and compare lists and records with what the tree holds. Logging in is left to the
// simulator, so a test that needs a target without sessions logs out until both session nodes are
// gone. That has to come before a portal is deleted or an empty alias is expected.
class TargetsSim : public IscsiSimTest {
  protected:
    void SetUp() override {
        IscsiSimTest::SetUp();
        add_target("iqn.2001-05.com.example:first", "10.4.4.4");
        add_portal(0, "10.4.4.5");
        add_target("iqn.2001-05.com.example:second", "10.5.5.4");
        add_portal(1, "10.5.5.5");
    }
    // Uses EXPECT rather than ASSERT because a fatal assertion cannot be used in a function that
    // returns a value. The list is freed here, so callers get only the copied tags.
    std::vector<uint32_t> target_list(const IMA_OID &oid) {
        IMA_OID_LIST *list = nullptr;
        EXPECT_EQ(IMA_GetTargetOidList(oid, &list), IMA_STATUS_SUCCESS);
        std::vector<uint32_t> tags = tags_of(list, IMA_OBJECT_TYPE_TARGET);
        IMA_FreeMemory(list);
        return tags;
    }
    // Each key as "kind address-bytes port group-tag", with a check that the other bytes are zero.
    std::vector<std::string> keys(const IMA_OID &oid) {
        IMA_ADDRESS_KEYS *list = nullptr;
        EXPECT_EQ(IMA_GetAddressKeys(oid, &list), IMA_STATUS_SUCCESS);
        std::vector<std::string> out;
        // A failed call may leave no list; the test then fails on the empty result instead of
        // reading through a null pointer.
        if (list == nullptr) return out;
        const auto *bytes = reinterpret_cast<const unsigned char *>(list);
        uint32_t count;
        std::memcpy(&count, bytes, 4);
        for (uint32_t k = 0; k < count; ++k) {
            // Keys of 36 bytes follow a 4-byte count without padding. Key 1 starts at 4 + 36 = 40,
            // so its port is at 64 and its group tag at 72. The fields are copied out with memcpy,
            // which needs no alignment.
            const unsigned char *key = bytes + 4 + 36 * k;
            uint32_t kind;
            uint16_t port, tag;
            std::memcpy(&kind, key, 4);
            std::memcpy(&port, key + 24, 2);
            std::memcpy(&tag, key + 32, 2);
            std::string s = std::to_string(kind) + " ";
            for (int i = 0; i < 4; ++i) s += std::to_string(key[4 + i]) + (i < 3 ? "." : "");
            s += " " + std::to_string(port) + " " + std::to_string(tag);
            for (size_t o : {8u, 9u, 10u, 11u, 20u, 21u, 22u, 23u, 26u, 27u, 28u, 29u, 30u, 31u, 34u, 35u})
                EXPECT_EQ(key[o], 0) << "key " << k << " byte " << o;
            out.push_back(s);
        }
        IMA_FreeMemory(list);
        return out;
    }
    std::string tpgt(int t, int p) {
        // Reads the group tag back from the tree, so the tests assume no particular number. A
        // missing property gives "?", which cannot equal the number in a key.
        return toka::test::property_value(portal(t, p) + "/PortalGroupTag").value_or("?");
    }
};

TEST_F(TargetsSim, EachTargetListedByItsFirstPortal) {
    const std::vector<uint32_t> expected = {tag(portal(0, 0)), tag(portal(1, 0))};
    // Both kinds of id and both list functions must give the same targets in the same order.
    struct Row {
        const char *what;
        IMA_OID id;
    } rows[] = {{"lhba", id(IMA_OBJECT_TYPE_LHBA, kLhba)},
                {"lnp", id(IMA_OBJECT_TYPE_LNP, "Quilmar0/iSCSIPhysicalHBA0")}};
    for (const Row &r : rows) {
        EXPECT_EQ(target_list(r.id), expected) << r.what;
        IMA_OID_LIST *list = nullptr;
        ASSERT_EQ(IMA_VMW_GetTargetOidList(r.id, &list), IMA_STATUS_SUCCESS);
        EXPECT_EQ(tags_of(list, IMA_OBJECT_TYPE_TARGET), expected) << r.what;
        IMA_FreeMemory(list);
    }
    EXPECT_EQ(IMA_GetTargetOidList(id(IMA_OBJECT_TYPE_LHBA, kLhba), nullptr), IMA_ERROR_INVALID_PARAMETER);
    EXPECT_THAT(keys(id(IMA_OBJECT_TYPE_TARGET, portal(0, 0))),
                ElementsAre("1 10.4.4.4 3260 " + tpgt(0, 0), "1 10.4.4.5 3260 " + tpgt(0, 1)));
    // The id is made from the second portal, but the keys still start with the first: any portal
    // of a target leads to the full list.
    EXPECT_THAT(keys(id(IMA_OBJECT_TYPE_STATIC_DISCOVERY_TARGET, portal(1, 1))),
                ElementsAre("1 10.5.5.4 3260 " + tpgt(1, 0), "1 10.5.5.5 3260 " + tpgt(1, 1)));
    // Adds a discovery address so that the next call has a node to ask about.
    ASSERT_EQ(act(std::string(kLhba) + "/Discovery", "AddSendTargetPortal", {"10.9.9.9", "3260"}).result, 0u);
    EXPECT_TRUE(
        keys(id(IMA_OBJECT_TYPE_DISCOVERY_ADDRESS, std::string(kLhba) + "/Discovery/SendTargetPortal0"))
            .empty())
        << "a discovery address has no portals of its own";

    // Portal 0 gone (its sessions logged out first): the target is listed by its next portal.
    while (toka::test::find_node(session(0, 0)) != nullptr || toka::test::find_node(session(0, 1)) != nullptr)
        ASSERT_EQ(act(target(0), "Logout").result, 0u) << toka::test::last_status().text;
    // Deletes the portal with index 0. The other one keeps index 1 and is not renumbered, so
    // portal(0, 1) still finds it afterwards.
    ASSERT_EQ(act(target(0), "DeleteTargetPortal", {"0"}).result, 0u) << toka::test::last_status().text;
    EXPECT_EQ(target_list(id(IMA_OBJECT_TYPE_LHBA, kLhba)),
              (std::vector<uint32_t>{tag(portal(0, 1)), tag(portal(1, 0))}));
    EXPECT_THAT(keys(id(IMA_OBJECT_TYPE_TARGET, portal(0, 1))), ElementsAre("1 10.4.4.5 3260 " + tpgt(0, 1)));
}

TEST_F(TargetsSim, TargetRecordAtItsOffsets) {
    // Without a session the alias is empty.
    while (toka::test::find_node(session(1, 0)) != nullptr || toka::test::find_node(session(1, 1)) != nullptr)
        ASSERT_EQ(act(target(1), "Logout").result, 0u) << toka::test::last_status().text;
    // Target 1 has just lost its sessions while target 0 was left alone, so the loop covers both
    // cases.
    for (int t : {0, 1}) {
        Guarded<IMA_TARGET_PROPERTIES> p(0x5A);
        // The second portal's id is used on purpose of coverage: it must lead to the same target
        // record as the first.
        ASSERT_EQ(IMA_GetTargetProperties(id(IMA_OBJECT_TYPE_TARGET, portal(t, 1)), p.get()),
                  IMA_STATUS_SUCCESS);
        EXPECT_EQ(p.u32(0), IMA_OBJECT_TYPE_NODE);
        EXPECT_EQ(p.u32(4), kOwner);
        // An id takes 16 bytes, with the type at 0, the owner at 4 and the tag at 8. The second id
        // therefore starts at 16 and has its tag at 24.
        EXPECT_EQ(p.u32(8), tag("Quilmar0/iSCSIPhysicalHBA0"));
        EXPECT_EQ(p.u32(16), IMA_OBJECT_TYPE_LHBA);
        EXPECT_EQ(p.u32(24), tag(kLhba));
        EXPECT_EQ(p.wide(32, 224),
                  t == 0 ? "iqn.2001-05.com.example:first" : "iqn.2001-05.com.example:second");
        // The name holds 224 characters of 4 bytes, so the alias starts at 32 + 896 = 928. Its own
        // 256 characters end at 1952, where the flags begin.
        EXPECT_EQ(p.wide(928, 256), toka::test::stored_value(target(t) + "/TargetAlias").value_or("?"));
        if (t == 1) {
            EXPECT_EQ(p.wide(928, 256), "");
        }
        EXPECT_EQ(p.u32(1952), 0x5A5A5A5Au) << "the discovery method flags are not written";
        EXPECT_EQ(p.u32(1956), 0u);
        EXPECT_EQ(p.u32(1960), 1u);
        EXPECT_TRUE(p.intact());
    }
    // The id has the wrong type as well, so this result shows that the null buffer is noticed
    // first. The same id with a real buffer gives the type error below.
    EXPECT_EQ(IMA_GetTargetProperties(id(IMA_OBJECT_TYPE_LHBA, kLhba), nullptr), IMA_ERROR_INVALID_PARAMETER);
    IMA_TARGET_PROPERTIES p;
    EXPECT_EQ(IMA_GetTargetProperties(id(IMA_OBJECT_TYPE_LHBA, kLhba), &p), IMA_ERROR_INCORRECT_OBJECT_TYPE);
}

TEST_F(TargetsSim, TheAliasIsTheOneTheFirstSessionReports) {
    // Changes the simulated sessions in place, through a reference, and leaves those of the second
    // target alone.
    for (toka::sim::Session &s : initiator().sessions)
        if (s.target == "iqn.2001-05.com.example:first") s.alias = "first-disk";
    // The order matters: the second row logs the target out, and nothing logs it in again.
    struct Row {
        const char *what;
        bool logged_in;
        const char *alias;
    } rows[] = {{"with a session", true, "first-disk"}, {"without a session", false, ""}};
    for (const Row &r : rows) {
        if (!r.logged_in) {
            while (toka::test::find_node(session(0, 0)) != nullptr ||
                   toka::test::find_node(session(0, 1)) != nullptr)
                ASSERT_EQ(act(target(0), "Logout").result, 0u) << toka::test::last_status().text;
        }
        Guarded<IMA_TARGET_PROPERTIES> p;
        // The id stays valid after the logout, because only the sessions go and the portal
        // remains.
        ASSERT_EQ(IMA_GetTargetProperties(id(IMA_OBJECT_TYPE_TARGET, portal(0, 0)), p.get()),
                  IMA_STATUS_SUCCESS)
            << r.what;
        EXPECT_EQ(p.wide(928, 256), r.alias) << r.what;
        EXPECT_TRUE(p.intact()) << r.what;
    }
}

}  // namespace
}  // namespace ima_test
