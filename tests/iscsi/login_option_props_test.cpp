// The login-option properties of the three file-backed owners, through the tag API: every read reloads
// the owner's record, every write rewrites its field first.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "backend/toolkit.h"
#include "backend/tree_helpers.h"
#include "engine/log.h"
#include "iscsi/login_option_store.h"
#include "iscsi_tree.h"
#include "support/save_text.h"

namespace {

using namespace toka::test;

// Describes one owner well enough to run the same steps on all three: where its options sit in the
// tree, which file backs them, and where the two header fields lie in a record.
struct Owner {
    const char *name;
    const char *options;  // the login-options group below the function
    const char *file;
    // Both positions are listed because the gap between them varies: 5 to 13 and 8 to 16 are 8
    // apart, but 10 to 19 is 9.
    size_t header_digest_field;  // 0-based fields of HeaderDigest and HeaderParam in the file
    size_t header_param_field;
};

// The target must stay at index 2, where the test of the unbound handler picks it up.
const Owner kOwners[] = {
    {"initiator", "LogicalHBA0/InitiatorLoginOptions", kLoginOptions, 5, 13},
    {"portal", "LogicalHBA0/Discovery/SendTargetPortal0/SendTargetPortalLoginOptions", kPortals, 8, 16},
    {"target", "LogicalHBA0/Target0/TargetLoginOptions", kTargets, 10, 19},
};

// The tree is built once per test, while seed() can put the files back at any time, so a test may
// start over for each owner without rebuilding its nodes.
class LoginOptionPropsTest : public IscsiTreeTest {
  protected:
    void SetUp() override {
        IscsiTreeTest::SetUp();
        // Two portals for one target, because a write to the target has to reach the record of
        // each of them.
        ASSERT_NE(add_target("iqn.a:t", {"10.0.0.1:3260", "10.0.0.2:3260"}), nullptr);
        ASSERT_NE(add_portal("10.9.9.9", "3260"), nullptr);
        ASSERT_NE(add_portal("10.9.9.8", "3260"), nullptr);
        seed();
    }

    // Each file mixes the owner's record with near matches: the same names under another function,
    // another address, or a session number. A write that matches too loosely changes one of these
    // and is caught.
    void seed() {
        // The other function's record comes first, so the initiator's own record is number 1,
        // while the portal and the target have theirs at 0.
        write_file(kLoginOptions, initiator_record(kKey1) + initiator_record(kKey0));
        write_file(kPortals, portal_record(kKey0, "10.9.9.9", "3260") +
                                 portal_record(kKey0, "10.9.9.8", "3260") +
                                 portal_record(kKey1, "10.9.9.9", "3260"));
        // Records 0 and 2 have an empty session field and belong to the target at its two
        // addresses. Record 1 is for session 7 and record 3 for the other function. The closing
        // "False" is field 21, which a write to the target turns to "True".
        write_file(kTargets, target_record(kKey0, "iqn.a:t", "10.0.0.1", "3260", "", "False") +
                                 target_record(kKey0, "iqn.a:t", "10.0.0.1", "3260", "7", "False") +
                                 target_record(kKey0, "iqn.a:t", "10.0.0.2", "3260", "", "False") +
                                 target_record(kKey1, "iqn.a:t", "10.0.0.1", "3260", "", "False"));
    }

    std::string field(const Owner &o, size_t record, size_t f) {
        const auto r = records(o.file);
        return record < r.size() && f < r[record].size() ? r[record][f] : "<none>";
    }
    // The owner's own record in the seeded files.
    size_t own_record(const Owner &o) { return o.file == std::string(kLoginOptions) ? 1 : 0; }
};

// A level of Preferred needs a digest other than None. Raising the level first is refused with
// 193, and dropping the digest while the level is Preferred is refused with 194.
TEST_F(LoginOptionPropsTest, DigestAndLevelGoTogetherOnEveryOwner) {
    struct Step {
        const char *property, *value;
        uint32_t result, status;
    };
    // The steps build on each other and cannot be reordered. "preferred" is stored in the spelling
    // given, yet the following "none" is still refused, so the comparison ignores case.
    const Step steps[] = {
        {"HeaderParam", "Preferred", 1, 193},  // the digest is still None
        {"HeaderDigest", "CRC32C", 0, 0},     {"HeaderParam", "preferred", 0, 0},
        {"HeaderDigest", "none", 1, 194},  // the level is still Preferred
        {"HeaderParam", "Prohibited", 0, 0},  {"HeaderDigest", "None", 0, 0},
        {"DataDigest", "CRC32C", 0, 0},  // no rule for a digest while its level is Prohibited
        {"DataParam", "Preferred", 0, 0},     {"DataDigest", "None", 1, 194},
    };
    for (const Owner &o : kOwners) {
        // The previous owner's steps do not matter here, but every owner must start from a digest
        // of None and a level of Prohibited.
        seed();
        // The expected file contents, updated only when a write succeeds. A refused step must
        // therefore leave both fields as they were.
        std::string digest = "None", level = "Prohibited";
        for (const Step &s : steps) {
            const std::string row = std::string(o.name) + " " + s.property + "=" + s.value;
            EXPECT_EQ(client_set(std::string(o.options) + "/" + s.property, s.value), s.result) << row;
            if (s.result != 0) {
                EXPECT_EQ(last_status().code, s.status) << row;
            }
            // Only the header pair is tracked, so the DataDigest and DataParam steps also show
            // that they do not disturb the header fields.
            if (s.result == 0 && std::string(s.property) == "HeaderDigest") digest = s.value;
            if (s.result == 0 && std::string(s.property) == "HeaderParam") level = s.value;
            EXPECT_EQ(field(o, own_record(o), o.header_digest_field), digest) << row;
            EXPECT_EQ(field(o, own_record(o), o.header_param_field), level) << row;
            // Read after each step, refused ones included, because a refused value must not stay
            // behind in the tree.
            EXPECT_EQ(client_get(std::string(o.options) + "/HeaderDigest").value, digest) << row;
        }
        // Rewriting must leave the file readable and writable by its owner alone.
        EXPECT_EQ(mode_of(o.file), 0600) << o.name;
    }
}

TEST_F(LoginOptionPropsTest, AWriteChangesOnlyItsOwnersRecords) {
    ASSERT_EQ(client_set("LogicalHBA0/Discovery/SendTargetPortal1/SendTargetPortalLoginOptions/ImmediateData",
                         "No"),
              0u);
    auto portals = records(kPortals);
    // Field 7 is ImmediateData. Record 2 has the same address as record 0 but another function's
    // key, and neither may change.
    EXPECT_EQ(portals[0][7], "Yes");
    EXPECT_EQ(portals[1][7], "No");
    EXPECT_EQ(portals[2][7], "Yes");

    // No portal is named in this path: the write is for the target as a whole, so it covers both
    // of its addresses.
    ASSERT_EQ(client_set("LogicalHBA0/Target0/TargetLoginOptions/HeaderDigest", "CRC32C"), 0u);
    const auto targets = records(kTargets);
    // An assertion, because the checks below index up to record 3.
    ASSERT_EQ(targets.size(), 4u);
    // Both per-target records change and become persistent; the per-session record and the other
    // function's record stay.
    EXPECT_EQ(targets[0][10], "CRC32C");
    EXPECT_EQ(targets[0][21], "True");
    EXPECT_EQ(targets[2][10], "CRC32C");
    EXPECT_EQ(targets[2][21], "True");
    EXPECT_EQ(targets[1][10], "None");
    EXPECT_EQ(targets[1][21], "False");
    EXPECT_EQ(targets[3][10], "None");
}

TEST_F(LoginOptionPropsTest, ATargetWithoutPortalsChangesNoLine) {
    // An empty portal list, although the record added below gives this target an address in the
    // file.
    toka_node *target = add_target("iqn.a:lonely", {});
    ASSERT_NE(target, nullptr);
    write_file(kTargets, read_file(kTargets) + target_record(kKey0, "iqn.a:lonely", "10.0.0.3", "3260"));
    const std::string before = read_file(kTargets);
    // Matching the name and key is not enough: with no portal in the tree, the write reports
    // success and the file stays the same byte for byte. Target1 is this target, since SetUp()
    // already made Target0.
    EXPECT_EQ(client_set("LogicalHBA0/Target1/TargetLoginOptions/ImmediateData", "No"), 0u);
    EXPECT_EQ(read_file(kTargets), before);
}

TEST_F(LoginOptionPropsTest, AWriteWhoseRecordCannotBeRewrittenNamesItsFailure) {
    for (const Owner &o : kOwners) {
        SCOPED_TRACE(o.name);
        seed();
        // The data file cannot be read: the rewrite fails.
        std::remove(host_path(o.file).c_str());
        // A directory in the file's place cannot be read as a file even by root, whereas taking
        // away permissions would not stop a test run as root.
        std::filesystem::create_directory(host_path(o.file));
        EXPECT_EQ(client_set(std::string(o.options) + "/ImmediateData", "No"), 1u);
        EXPECT_EQ(last_status().code, 1u) << last_status().text;
        // Removed again so that seed() can write a file at this path for a later owner or test.
        std::filesystem::remove(host_path(o.file));
    }
}

TEST_F(LoginOptionPropsTest, RefusalsAndReads) {
    const std::string before = read_file(kLoginOptions);
    // Only the node's parent is used, to hand the store the options group that a handler would
    // otherwise pass.
    toka_node *property = at("LogicalHBA0/InitiatorLoginOptions/ImmediateData");
    // A comma passes no valid-value list: the writer's own check is reached through the store.
    EXPECT_EQ(TOKA_set_initiator_loginoptions(at("LogicalHBA0"), property->parent, nullptr, "ImmediateData",
                                              "Yes,No"),
              1u);
    EXPECT_EQ(last_status().code, 6u);
    EXPECT_EQ(last_status().text, "Invalid value.");
    // A newline would split the record into two lines, just as a comma would shift its fields, so
    // the store refuses both.
    EXPECT_EQ(TOKA_set_target_loginoptions(at("LogicalHBA0/Target0"), nullptr, nullptr, "CHAPParam", "a\nb"),
              1u);
    EXPECT_EQ(read_file(kLoginOptions), before);

    // An empty level reads as Prohibited.
    write_file(kLoginOptions, initiator_record(kKey0, "Yes,Yes,None,None,None,,,,,,,"));
    EXPECT_EQ(client_get("LogicalHBA0/InitiatorLoginOptions/Authentication/CHAPParam").value, "Prohibited");
    EXPECT_EQ(client_get("LogicalHBA0/InitiatorLoginOptions/HeaderParam").value, "Prohibited");

    // The owners differ when their file is gone: the initiator's read fails, while the target's
    // read succeeds with the value cached in the tree.
    std::remove(host_path(kLoginOptions).c_str());
    EXPECT_EQ(client_get("LogicalHBA0/InitiatorLoginOptions/ImmediateData").result, 1u);
    std::remove(host_path(kTargets).c_str());
    EXPECT_EQ(client_get("LogicalHBA0/Target0/TargetLoginOptions/ImmediateData").result, 0u);
}

// The target's handler that no template binds, for clients: it reads like the bound one and writes
// without the digest rules.
TEST_F(LoginOptionPropsTest, TheUnboundTargetHandlerWritesWithoutTheDigestRules) {
    // Gives the record and field numbers for looking up the target's own record in the file.
    const Owner &target = kOwners[2];
    toka_node *level = at("LogicalHBA0/Target0/TargetLoginOptions/HeaderParam");
    toka_node *digest = at("LogicalHBA0/Target0/TargetLoginOptions/HeaderDigest");
    ASSERT_NE(level, nullptr);
    ASSERT_NE(digest, nullptr);
    char buffer[TOKA_VALUE_LEN] = {};
    // The handler uses one buffer in both directions: a GET fills it, and a SET further down takes
    // the new value from it.
    ASSERT_EQ(handle_target_loginopts(digest, buffer, TOKA_OP_GET), 0u);
    EXPECT_STREQ(buffer, "None");

    // The bound handler refuses a Preferred level while the digest is None; this one writes it.
    EXPECT_EQ(client_set("LogicalHBA0/Target0/TargetLoginOptions/HeaderParam", "Preferred"), 1u);
    EXPECT_EQ(last_status().code, 193u);
    std::snprintf(buffer, sizeof buffer, "%s", "Preferred");
    EXPECT_EQ(handle_target_loginopts(level, buffer, TOKA_OP_SET), 0u);
    EXPECT_EQ(field(target, own_record(target), target.header_param_field), "Preferred");
    // The handler updates the tree itself, so the value is there without another read of the file.
    EXPECT_STREQ(prop_of(level)->value, "Preferred") << "and cached";

    // A text the record cannot hold changes nothing.
    const std::string before = read_file(kTargets);
    // The digest rules are skipped here, but the check for separators is not, since a comma would
    // shift all later fields of the record.
    std::snprintf(buffer, sizeof buffer, "%s", "Pre,ferred");
    EXPECT_EQ(handle_target_loginopts(level, buffer, TOKA_OP_SET), 1u);
    EXPECT_EQ(read_file(kTargets), before);
}

TEST_F(LoginOptionPropsTest, TheStartUpLoaders) {
    // With no file at all, the loader has to create it together with a default record.
    std::remove(host_path(kLoginOptions).c_str());
    char key[3][256] = {"Quilmar0", "iSCSIPhysicalHBA0", "LogicalHBA0"};
    ASSERT_EQ(TOKA_set_ini_loginopts_prop(at("LogicalHBA0"), key), 0u);
    // The second call must find the record written by the first. The exact comparison below would
    // fail on a second line.
    ASSERT_EQ(TOKA_set_ini_loginopts_prop(at("LogicalHBA0"), key), 0u);
    EXPECT_EQ(read_file(kLoginOptions), std::string(kKey0) + "," + kDefaultOptions + "\n");
    EXPECT_EQ(mode_of(kLoginOptions), 0600);

    // The other function's logical HBA has not been loaded in this test, so what it shows
    // afterwards comes from the record written next.
    toka_node *fresh = at("LogicalHBA0", 1);
    write_file(kLoginOptions, initiator_record(kKey1, "No,Yes,CRC32C,None,None,,,,,Required,,"));
    char key1[3][256] = {"Quilmar0", "iSCSIPhysicalHBA1", "LogicalHBA0"};
    ASSERT_EQ(TOKA_set_ini_loginopts_prop(fresh, key1), 0u);
    std::string text;
    // Reads the text stored in the tree. A client read would reload the record first and so hide a
    // loader that stored nothing.
    toka::backend::stored_value(toka::backend::child_group(fresh, "InitiatorLoginOptions"), "InitialR2T",
                                text);
    EXPECT_EQ(text, "No");

    write_file(kPortals, portal_record(kKey1, "10.7.7.7", "3260", "Yes,No,None,None,None,,,,,,,") +
                             portal_record(kKey0, "10.7.7.8", "3260") +
                             portal_record(kKey1, "10.7.7.9", "3261"));
    // This loader takes the key first and the node second, the reverse of the initiator's loader
    // above.
    ASSERT_EQ(TOKA_set_stp_loginopts_prop(key1, fresh), 0u);
    toka_node *discovery = at("LogicalHBA0/Discovery", 1);
    EXPECT_EQ(instances(static_cast<uint32_t>(discovery->tag), "SendTargetPortal"), (Numbers{0, 1}));
    EXPECT_EQ(client_get("LogicalHBA0/Discovery/SendTargetPortal1/PortNumber", 1).value, "3261");
    EXPECT_EQ(
        client_get("LogicalHBA0/Discovery/SendTargetPortal0/SendTargetPortalLoginOptions/ImmediateData", 1)
            .value,
        "No");
    // Recorded as made by AddSendTargetPortal with the address and port, so a save restores them.
    toka_node *portal = at("LogicalHBA0/Discovery/SendTargetPortal0", 1);
    EXPECT_NE(group_of(portal)->action, nullptr);
    EXPECT_STREQ(group_of(portal)->params[0], "10.7.7.7");
}

// Secrets have three ways out of the files: a client read, a saved configuration and the log. All
// three are tried for each owner.
TEST_F(LoginOptionPropsTest, SecretsStayInTheFilesOnly) {
    // Both names and secrets are filled in and differ by owner side, but share "user-name" and
    // "secret-1234", so one search finds either of them.
    write_file(kLoginOptions, initiator_record(kKey0,
                                               "Yes,Yes,None,None,Mutual CHAP,iuser-name,isecret-12345,"
                                               "tuser-name,tsecret-123456,Required,Prohibited,Prohibited"));
    write_file(kPortals, portal_record(kKey0, "10.9.9.9", "3260",
                                       "Yes,Yes,None,None,Mutual CHAP,iuser-name,"
                                       "isecret-12345,tuser-name,tsecret-123456,,,"));
    write_file(kTargets, target_record(kKey0, "iqn.a:t", "10.0.0.1", "3260", "", "True",
                                       "Yes,Yes,None,None,Mutual CHAP,iuser-name,isecret-12345,tuser-name,"
                                       "tsecret-123456,,,"));
    // Raised so that the log is checked at its most talkative, and put back afterwards because the
    // level is global to the process.
    const int saved_level = toka_debug_level;
    toka_debug_level = 6;
    for (const char *group : {"LogicalHBA0/InitiatorLoginOptions", "LogicalHBA0/Target0/TargetLoginOptions",
                              "LogicalHBA0/Discovery/SendTargetPortal0/SendTargetPortalLoginOptions"}) {
        const std::string auth = std::string(group) + "/Authentication/";
        // Secrets are masked for clients, while the CHAP name two lines down is shown as it is.
        EXPECT_EQ(client_get(auth + "TargetSecret").value, "********") << group;
        EXPECT_EQ(client_get(auth + "InitiatorSecret").value, "********") << group;
        EXPECT_EQ(client_get(auth + "InitiatorCHAPName").value, "iuser-name") << group;
        // The write makes the library rewrite a record that contains the secrets, which is when
        // they could slip into the log.
        EXPECT_EQ(client_set(std::string(group) + "/ImmediateData", "No"), 0u) << group;
    }
    const std::string saved = saved_text(get_node(0), 3);
    toka_debug_level = saved_level;
    EXPECT_EQ(saved.find("secret-1234"), std::string::npos);
    // Log lines may still sit in the stream's buffer, and the file is read back through its path.
    if (toka_log_fp) std::fflush(toka_log_fp);
    const std::string log = read_file("/tmp/toka2d.log");
    // Proves that the rewrites were logged. Without it, the searches below would also pass on an
    // empty log.
    EXPECT_NE(log.find("rewritten"), std::string::npos);
    // The log must hold no names, target names or methods either, which is stricter than the check
    // on the saved configuration.
    for (const char *leak : {"secret-1234", "user-name", "iqn.a:t", "Mutual CHAP"})
        EXPECT_EQ(log.find(leak), std::string::npos) << leak;
    // The files still hold them, as the format requires.
    EXPECT_NE(read_file(kTargets).find("tsecret-123456"), std::string::npos);
}

}  // namespace
