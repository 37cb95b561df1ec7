// Logical units end to end: the LUN groups the scans behind logins make from the simulated storage, the
// LU lists per logical HBA and target, the LU record at its offsets with guard bytes, and the REPORT
// LUNS call the plug-in does not serve.
#include <gmock/gmock.h>

#include "iscsi_sim_support.h"

namespace ima_test {
namespace {

using ::testing::ElementsAreArray;

// Runs the LU calls against a simulated adapter with two targets, one serving LUNs 0, 1 and 5 and
// one serving none. The fixture fills the simulated storage, adds the targets and rescans, which
// leaves LUN groups in the tree. The tests then compare what the API returns with tags and texts
// read straight from that tree. A target is named to the API by the tag of one of its portals, and
// storage changed later in a test needs another rescan before it is expected to show.
constexpr char kFirst[] = "iqn.2001-05.com.example:three-luns", kSecond[] = "iqn.2001-05.com.example:none";

class LunsSim : public IscsiSimTest {
  protected:
    void SetUp() override {
        IscsiSimTest::SetUp();
        // Filled before the target is added, so the units are already there when its login scans
        // them.
        storage(kFirst).units = units({0, 1, 5});
        add_target(kFirst, "10.4.4.4");
        add_target(kSecond, "10.5.5.4");
        ASSERT_EQ(act(target(0), "ReScanLUNS").result, 0u) << toka::test::last_status().text;
    }
    // Returns a reference, so callers change the simulated storage in place. Without an iSCSI
    // function the test is marked failed, but function 0's entry is still returned because a
    // reference has to refer to something.
    toka::sim::ScsiTarget &storage(const char *name) {
        for (toka::sim::Function &f : sim.host().adapters.at(0).functions)
            if (f.kind == toka::sim::Kind::Iscsi) return f.scsi.by_name[name];
        ADD_FAILURE() << "no iSCSI function";
        return sim.host().adapters.at(0).functions.at(0).scsi.by_name[name];
    }
    static std::vector<toka::sim::LogicalUnit> units(std::initializer_list<uint16_t> numbers) {
        std::vector<toka::sim::LogicalUnit> out;
        for (uint16_t n : numbers) {
            out.emplace_back();
            // Sets just the entry and leaves the rest of the unit at its defaults. Number 5 shows
            // up later as the text 0000000000000500.
            out.back().entry = toka::sim::lun_entry(n);
        }
        return out;
    }
    std::vector<uint32_t> lu_list(const IMA_OID &oid) {
        IMA_OID_LIST *list = nullptr;
        // An ASSERT cannot be used in a function that returns a value, so a failure is recorded
        // here and the helper runs on.
        EXPECT_EQ(IMA_GetLuOidList(oid, &list), IMA_STATUS_SUCCESS) << toka::test::last_status().text;
        // The tags are copied out before the list is freed.
        std::vector<uint32_t> tags = tags_of(list, IMA_OBJECT_TYPE_LU);
        IMA_FreeMemory(list);
        return tags;
    }
    // Builds the expected tags from the tree's own LUN instances, independently of the list call
    // under test.
    std::vector<uint32_t> lun_tags(int t) {
        std::vector<uint32_t> tags;
        for (uint32_t n : toka::test::instances(tag(target(t)), "LUN"))
            tags.push_back(tag(target(t) + "/LUN" + std::to_string(n)));
        return tags;
    }
    // n is the instance number of the group, not the LUN: with units 0, 1 and 5, lun(0, 2) is LUN
    // 5.
    static std::string lun(int t, uint32_t n) { return target(t) + "/LUN" + std::to_string(n); }
};

TEST_F(LunsSim, ListsPerLogicalHbaAndTarget) {
    const std::vector<uint32_t> first = lun_tags(0);
    ASSERT_EQ(first.size(), 3u);
    struct Row {
        const char *what;
        IMA_OID id;
        std::vector<uint32_t> expected;
    };
    const std::vector<Row> rows = {
        {"the logical HBA", id(IMA_OBJECT_TYPE_LHBA, kLhba), first},
        {"the target of three", id(IMA_OBJECT_TYPE_TARGET, portal(0, 0)), first},
        {"the target of none", id(IMA_OBJECT_TYPE_TARGET, portal(1, 0)), {}},
    };
    for (const Row &r : rows) EXPECT_EQ(lu_list(r.id), r.expected) << r.what;
    // Units of the second target follow those of the first, in target order.
    storage(kSecond).units = units({2});
    ASSERT_EQ(act(target(1), "ReScanLUNS").result, 0u) << toka::test::last_status().text;
    std::vector<uint32_t> both = first;
    for (uint32_t t : lun_tags(1)) both.push_back(t);
    // Makes sure the rescan really added a unit; with 3 tags the comparison below could pass
    // without testing the order.
    ASSERT_EQ(both.size(), 4u);
    EXPECT_THAT(lu_list(id(IMA_OBJECT_TYPE_LHBA, kLhba)), ElementsAreArray(both));
    EXPECT_EQ(IMA_GetLuOidList(id(IMA_OBJECT_TYPE_LHBA, kLhba), nullptr), IMA_ERROR_INVALID_PARAMETER);
    IMA_OID_LIST *list = nullptr;
    EXPECT_EQ(IMA_GetLuOidList(id(IMA_OBJECT_TYPE_LNP, "Quilmar0/iSCSIPhysicalHBA0"), &list),
              IMA_ERROR_INCORRECT_OBJECT_TYPE);
    EXPECT_EQ(list, nullptr);
}

TEST_F(LunsSim, LuRecordAtItsOffsets) {
    for (uint32_t n : toka::test::instances(tag(target(0)), "LUN")) {
        const std::string text = toka::test::property_value(lun(0, n) + "/LUNNumber").value_or("");
        // Sixteen hex digits make the eight bytes compared below; a shorter text would make substr
        // throw.
        ASSERT_EQ(text.size(), 16u) << n;
        Guarded<IMA_LU_PROPERTIES> p(0x5A);
        ASSERT_EQ(IMA_GetLuProperties(id(IMA_OBJECT_TYPE_LU, lun(0, n)), p.get()), IMA_STATUS_SUCCESS)
            << toka::test::last_status().text;
        EXPECT_EQ(p.u32(0), IMA_OBJECT_TYPE_TARGET);
        EXPECT_EQ(p.u32(4), kOwner);
        EXPECT_EQ(p.u32(8), tag(portal(0, 0)));
        // Byte b comes from digits 2b and 2b + 1. For 0000000000000500, b = 6 takes the digits 05,
        // so byte 22 of the record is 5.
        for (size_t b = 0; b < 8; ++b)
            EXPECT_EQ(p.bytes[16 + b], std::stoul(text.substr(2 * b, 2), nullptr, 16))
                << text << " byte " << b;
        for (size_t o : {24u, 72u, 332u}) EXPECT_EQ(p.u32(o), 0u) << o;
        for (size_t o = 336; o < sizeof(IMA_LU_PROPERTIES); ++o)
            EXPECT_EQ(p.bytes[o], 0) << "cleared at " << o;
        EXPECT_TRUE(p.intact());
    }
    // LUN 5 comes through as the text the LUN group shows, byte by byte.
    EXPECT_EQ(toka::test::property_value(lun(0, 2) + "/LUNNumber"), "0000000000000500");

    // A target whose first portal was removed still serves its units, under the portal that stays.
    add_portal(0, "10.4.4.5");
    // The sessions are counted again after each Logout, and a Logout that fails ends the test
    // instead of looping forever.
    while (!toka::test::instances(tag(target(0)), "Session").empty())
        ASSERT_EQ(act(target(0), "Logout").result, 0u) << toka::test::last_status().text;
    ASSERT_EQ(act(target(0), "DeleteTargetPortal", {"0"}).result, 0u) << toka::test::last_status().text;
    ASSERT_EQ(act(target(0), "Login", {"10.4.4.5"}).result, 0u) << toka::test::last_status().text;
    const std::vector<uint32_t> luns = lun_tags(0);
    ASSERT_FALSE(luns.empty());
    Guarded<IMA_LU_PROPERTIES> p;
    // Takes whichever LUN instance comes first, since the new login need not number the groups
    // from 0.
    ASSERT_EQ(IMA_GetLuProperties(
                  id(IMA_OBJECT_TYPE_LU, lun(0, toka::test::instances(tag(target(0)), "LUN")[0])), p.get()),
              IMA_STATUS_SUCCESS);
    // The remaining portal keeps instance number 1 after portal 0 is deleted.
    EXPECT_EQ(p.u32(8), tag(portal(0, 1)));
}

TEST_F(LunsSim, ReportLunsIsNotServed) {
    const IMA_OID lu = id(IMA_OBJECT_TYPE_LU, lun(0, 0)),
                  target_id = id(IMA_OBJECT_TYPE_TARGET, portal(0, 0));
    IMA_BYTE out[64], sense[32];
    IMA_UINT out_len = sizeof out, zero = 0, sense_len = sizeof sense;
    // The rows also pin the order of checks. A zero output length wins over an all-zero id, and a
    // null sense length is no parameter error: those rows get as far as the object type or the
    // not-supported answer.
    struct Row {
        const char *what;
        IMA_STATUS got, expected;
    } rows[] = {
        {"an output length of 0, before the id",
         IMA_LuReportLuns(oid(0, 0, 0), 0, 0, out, &zero, sense, &sense_len), IMA_ERROR_INVALID_PARAMETER},
        {"no output length", IMA_LuReportLuns(lu, 0, 0, out, nullptr, sense, &sense_len),
         IMA_ERROR_INVALID_PARAMETER},
        {"no output buffer", IMA_LuReportLuns(lu, 0, 0, nullptr, &out_len, sense, &sense_len),
         IMA_ERROR_INVALID_PARAMETER},
        {"no sense buffer", IMA_LuReportLuns(lu, 0, 0, out, &out_len, nullptr, &sense_len),
         IMA_ERROR_INVALID_PARAMETER},
        {"a well-known-LUN flag of 2", IMA_LuReportLuns(lu, 2, 0, out, &out_len, sense, &sense_len),
         IMA_ERROR_INVALID_PARAMETER},
        {"a logical HBA id",
         IMA_LuReportLuns(id(IMA_OBJECT_TYPE_LHBA, kLhba), 0, 0, out, &out_len, sense, nullptr),
         IMA_ERROR_INCORRECT_OBJECT_TYPE},
        {"an LU id", IMA_LuReportLuns(lu, 1, 0, out, &out_len, sense, nullptr), IMA_ERROR_NOT_SUPPORTED},
        {"a target id", IMA_LuReportLuns(target_id, 0, 2, out, &out_len, sense, &sense_len),
         IMA_ERROR_NOT_SUPPORTED},
    };
    sim.clear_journal();
    for (const Row &r : rows) EXPECT_EQ(r.got, r.expected) << r.what;
    EXPECT_TRUE(sim.commands().empty()) << "nothing is sent to the target";
}

}  // namespace
}  // namespace ima_test
