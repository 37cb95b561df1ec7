// The persisted target and portal records: whole-field matching, the duplicate check, per-target and
// per-session records, removals, the target type, and what a rewrite does to a file it cannot trust.
#include <gtest/gtest.h>

#include <string>

#include "backend/tree_helpers.h"
#include "iscsi/handlers.h"
#include "iscsi/saved_records.h"
#include "iscsi_tree.h"

namespace {

using namespace toka::test;

// Runs the library's record functions on files below the simulated host and compares the files,
// the tree and the return values. A record is a line of comma-separated fields that starts with
// the adapter, physical HBA and logical HBA, and a lookup must match these as well as the name,
// address, port and ISID it asks for. Tests write a file, call one function on a tree node, then
// read the file back. Return values differ in sense: 0 is success for changes and syncs, while the
// duplicate check returns 1 when it finds a record.
class SavedFilesTest : public IscsiTreeTest {
  protected:
    toka_node *lhba(int f = 0) { return at("LogicalHBA0", f); }
    // Takes the ISID before the kind because tests vary it more; the library call has them the
    // other way round. Kind 0 looks among the target records, kind 1 among the portals.
    uint32_t duplicate(const char *name, const char *ip, const char *port, uint32_t isid, int kind = 0) {
        return TOKA_check_for_duplicate_tgt(at(""), at(""), lhba(), name, ip, port, kind, isid);
    }
};

TEST_F(SavedFilesTest, RecordsMatchByWholeFields) {
    // One record without an ISID and one with ISID 12. Names and ports are chosen so that each is
    // the beginning of another.
    write_file(kTargets, target_record(kKey0, "iqn.a:disk1", "10.0.0.1", "32600") +
                             target_record(kKey0, "iqn.a:disk10", "10.0.0.1", "3260", "12"));
    // TOKA_NO_ISID does not demand a record without an ISID: it also finds a per-session one, as
    // the fifth case shows.
    struct Case {
        const char *name, *ip, *port;
        uint32_t isid, expected;
    } cases[] = {
        {"iqn.a:disk1", "10.0.0.1", "3260", TOKA_NO_ISID, 0},  // 3260 is not 32600
        {"iqn.a:disk1", "10.0.0.1", "32600", TOKA_NO_ISID, 1},
        {"iqn.a:disk10", "10.0.0.1", "3260", 1, 0},  // ISID 1 is not 12
        {"iqn.a:disk10", "10.0.0.1", "3260", 12, 1},
        {"iqn.a:disk10", "10.0.0.1", "3260", TOKA_NO_ISID, 1},  // only a per-session record is left
        {"iqn.a:disk", "10.0.0.1", "3260", TOKA_NO_ISID, 0},    // a prefix of a saved name
        {"IQN.A:DISK1", "10.0.0.1", "32600", TOKA_NO_ISID, 0},  // the duplicate check is exact
    };
    for (const Case &c : cases)
        EXPECT_EQ(duplicate(c.name, c.ip, c.port, c.isid), c.expected)
            << c.name << " " << c.port << " " << c.isid;

    // A target named as the beginning of a saved name has no record of its own: the sync drops it.
    add_target("iqn.a:disk", {"10.0.0.1:3260"});
    // Only port 32600 is saved for this target, so the sync keeps portal 0 and drops portal 1. The
    // target keeps number 1 although target 0 goes.
    add_target("iqn.a:disk1", {"10.0.0.1:32600", "10.0.0.1:3260"});
    ASSERT_EQ(TOKA_sync_targets_with_file(lhba()), 0u);
    EXPECT_EQ(instances(static_cast<uint32_t>(lhba()->tag), "Target"), (Numbers{1}));
    EXPECT_EQ(instances(static_cast<uint32_t>(at("LogicalHBA0/Target1")->tag), "TargetPortal"), (Numbers{0}));
}

TEST_F(SavedFilesTest, RemovalsDropOnlyTheirKey) {
    // The other four records each differ from portal_a in one thing: the adapter, the ISID, the
    // portal address or the function. A removal that ignored one of these would take a line too
    // many.
    const std::string other_adapter =
        target_record("Quilmar1,iSCSIPhysicalHBA0,LogicalHBA0", "iqn.a:t", "10.0.0.1", "3260");
    const std::string portal_a = target_record(kKey0, "iqn.a:t", "10.0.0.1", "3260");
    const std::string session_a = target_record(kKey0, "iqn.a:t", "10.0.0.1", "3260", "3");
    const std::string portal_b = target_record(kKey0, "iqn.a:t", "10.0.0.2", "3260");
    const std::string other_function = target_record(kKey1, "iqn.a:t", "10.0.0.1", "3260");
    const std::string all = other_adapter + portal_a + session_a + portal_b + other_function;
    // Removing without an ISID takes the portal's own record and its session's, and ignores the
    // case of the name, which the duplicate check does not. ISID 3 takes the session's line alone.
    // Kind 2 needs no name, address or port and drops each record of the logical HBA.
    struct Case {
        const char *what;
        const char *name, *ip, *port;
        int32_t isid, kind;
        std::string left;
    } cases[] = {
        {"a portal without ISID", "IQN.A:T", "10.0.0.1", "3260", TOKA_NO_ISID, 0,
         other_adapter + portal_b + other_function},
        {"one session", "iqn.a:t", "10.0.0.1", "3260", 3, 0,
         other_adapter + portal_a + portal_b + other_function},
        {"the whole logical HBA", "", "", "", 0, 2, other_adapter + other_function},
    };
    for (const Case &c : cases) {
        // Each case starts from all five records, so no removal builds on the one before.
        write_file(kTargets, all);
        EXPECT_EQ(TOKA_remove_entry_from_file(lhba(), c.name, c.ip, c.port, c.isid, c.kind), 0u) << c.what;
        // The comparison is of the whole text, so the remaining lines must also keep their order
        // and bytes.
        EXPECT_EQ(read_file(kTargets), c.left) << c.what;
        EXPECT_EQ(mode_of(kTargets), 0600) << c.what;
    }
}

TEST_F(SavedFilesTest, ARewriteOfAFileWithAnEmptyLineChangesNothing) {
    const std::string text = target_record(kKey0, "iqn.a:t", "10.0.0.1", "3260") + "\n" +
                             target_record(kKey0, "iqn.a:u", "10.0.0.1", "3260");
    write_file(kTargets, text);
    // The record asked for is there and complete, but the empty line makes the rewrite fail as a
    // whole, and the file stays byte for byte as it was.
    EXPECT_EQ(TOKA_remove_entry_from_file(lhba(), "iqn.a:t", "10.0.0.1", "3260", TOKA_NO_ISID, 0), 1u);
    EXPECT_EQ(read_file(kTargets), text);
    EXPECT_EQ(TOKA_remove_entry_from_file(lhba(), "iqn.a:t", "10.0.0.1", "3260", TOKA_NO_ISID, 9), 1u);
    std::remove(host_path(kTargets).c_str());
    // With no file to rewrite the removal fails, and it must not leave a new, empty one behind.
    EXPECT_EQ(TOKA_remove_entry_from_file(lhba(), "iqn.a:t", "10.0.0.1", "3260", TOKA_NO_ISID, 0), 1u);
    EXPECT_FALSE(exists(kTargets));
}

TEST_F(SavedFilesTest, TargetRecordsCarryTheOptionsTheyAreMadeWith) {
    // These twelve options are what a new target inherits, and they reappear in its saved record
    // below.
    write_file(kLoginOptions, initiator_record(kKey0,
                                               "Yes,No,CRC32C,None,One-Way CHAP,iuser,,tuser,"
                                               "targetsecret12,Required,Preferred,Prohibited"));
    toka_node *target = add_target("iqn.a:t", {"10.0.0.1:3260"});
    ASSERT_EQ(TOKA_add_target_into_file(lhba(), target, "iqn.a:t", "10.0.0.1", "3260", "", "True"), 0u);
    // Saved already: nothing more is written.
    ASSERT_EQ(TOKA_add_target_into_file(lhba(), target, "iqn.a:t", "10.0.0.1", "3260", "", "True"), 0u);
    auto saved = records(kTargets);
    ASSERT_EQ(saved.size(), 1u);
    // The option at position i lands in field i + 8 up to the target secret, so 1 goes to 9 and 8
    // to 16. Field 17 is the target type, so the later ones move by 9 and "Required" goes from 9
    // to 18. Field 21 is the last argument of the call.
    ASSERT_EQ(saved[0].size(), 22u);
    // Field 6 is the ISID, empty because the record belongs to the portal and not to one session.
    EXPECT_EQ(saved[0][6], "");
    EXPECT_EQ(saved[0][9], "No");
    EXPECT_EQ(saved[0][16], "targetsecret12");
    EXPECT_EQ(saved[0][17], "Static");
    EXPECT_EQ(saved[0][18], "Required");
    EXPECT_EQ(saved[0][21], "True");
    EXPECT_EQ(mode_of(kTargets), 0600);
    // The new target starts with the initiator's options.
    EXPECT_EQ(client_get("LogicalHBA0/Target0/TargetLoginOptions/HeaderDigest").value, "CRC32C");

    // Changes the type in the tree only. The first record still says "Static", and the later read
    // returns that.
    set_prop_val(target, "TargetType", "Discovered");
    ASSERT_EQ(TOKA_update_tgt_entry(lhba(), target, "10.0.0.1", "3260", 10, "False"), 0u);
    // The repeated call finds the record for ISID 10 already saved, so the file ends up with two
    // records, not three.
    ASSERT_EQ(TOKA_update_tgt_entry(lhba(), target, "10.0.0.1", "3260", 10, "False"), 0u);
    saved = records(kTargets);
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[1][6], "10");
    EXPECT_EQ(saved[1][21], "False");
    // The type is read back from the target's first record.
    EXPECT_EQ(client_get("LogicalHBA0/Target0/TargetType").value, "Static");

    // A comma in a field the record would carry keeps it out of the file.
    toka_node *bad = add_target("iqn.a:x,y", {"10.0.0.1:3260"});
    // The comma would split the name into two fields and shift those after it, so the record is
    // refused.
    EXPECT_NE(TOKA_add_target_into_file(lhba(), bad, "iqn.a:x,y", "10.0.0.1", "3260", "", "True"), 0u);
    EXPECT_EQ(last_status().code, 6u);
    EXPECT_EQ(records(kTargets).size(), 2u);
}

TEST_F(SavedFilesTest, PortalLookupsIgnoreCase) {
    write_file(kPortals, portal_record(kKey0, "FE80:0000:0000:0000:0000:0000:0000:0001", "3260"));
    // Here 0 means that the portal is on file.
    EXPECT_EQ(TOKA_sync_stp_with_file(at(""), at(""), nullptr, lhba(),
                                      "fe80:0000:0000:0000:0000:0000:0000:0001", "3260"),
              0u);
    // Addresses are compared as texts, so the short form of the same address is not found.
    EXPECT_EQ(TOKA_sync_stp_with_file(at(""), at(""), nullptr, lhba(), "fe80::1", "3260"), 1u);
    EXPECT_EQ(
        TOKA_check_for_duplicate_tgt(at(""), at(""), lhba(), "", "FE80:0000:0000:0000:0000:0000:0000:0001",
                                     "3260", 1, TOKA_NO_ISID),
        1u);
    // The lookup below the Discovery node returns 1 for found, the opposite of the sync above, and
    // the port must match too.
    add_portal("10.1.1.1", "3260");
    EXPECT_EQ(check_for_stp_in_TOKA(at("LogicalHBA0/Discovery"), "10.1.1.1", "3260"), 1u);
    EXPECT_EQ(check_for_stp_in_TOKA(at("LogicalHBA0/Discovery"), "10.1.1.1", "3261"), 0u);
}

TEST_F(SavedFilesTest, TheFieldReaderAndTheWholeFileReader) {
    // The case differs from the saved key on purpose, since the key parts match without regard to
    // it.
    char key[3][256] = {"quilmar0", "ISCSIPHYSICALHBA0", "LogicalHBA0"};
    char slots[22][256] = {};
    const std::string line = target_record(kKey0, "iqn.a:t", "10.0.0.1", "3260");
    EXPECT_EQ(TOKA_get_iscsi_data_from_file(line.c_str(), key, slots, 22, 3), 0u);
    // The values keep their position in the line, with the three key fields counted, so the name
    // is at 3 and the last field at 21.
    EXPECT_STREQ(slots[3], "iqn.a:t");
    EXPECT_STREQ(slots[21], "True");
    char other[3][256] = {"Quilmar1", "iSCSIPhysicalHBA0", "LogicalHBA0"};
    EXPECT_EQ(TOKA_get_iscsi_data_from_file(line.c_str(), other, slots, 22, 3), 1u);

    write_file(kTargets, line + line);
    FILE *file = std::fopen(host_path(kTargets).c_str(), "r");
    ASSERT_NE(file, nullptr);
    uint32_t size = 0, lines = 0;
    char *text = TOKA_get_file_data(file, &size, &lines);
    std::fclose(file);
    ASSERT_NE(text, nullptr);
    // The size counts the bytes of the file and not the terminator, which the text must have for
    // the comparison below to work.
    EXPECT_EQ(size, 2 * line.size());
    EXPECT_EQ(lines, 2u);
    EXPECT_EQ(std::string(text), line + line);
    // The caller owns the buffer and gives it back through the library's own release function.
    toka_dfree(text);
}

}  // namespace
