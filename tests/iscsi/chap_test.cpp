// ConfigureCHAP and DeleteCHAP on the logical HBA, a SendTargets portal and a target, through the tag
// API: the secret rules and their statuses, and the owner's record rewritten with all six texts at once.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/log.h"
#include "engine/save_restore.h"
#include "iscsi_tree.h"

namespace {

using namespace toka::test;

struct Owner {
    const char *name;
    const char *authentication;  // below the function
    const char *file;
    size_t method_field;  // 0-based fields of AuthenticationMethod and CHAPParam in the owner's record
    size_t chap_param_field;
};

const Owner kOwners[] = {
    {"initiator", "LogicalHBA0/InitiatorLoginOptions/Authentication", kLoginOptions, 7, 12},
    {"portal", "LogicalHBA0/Discovery/SendTargetPortal0/SendTargetPortalLoginOptions/Authentication",
     kPortals, 10, 15},
    {"target", "LogicalHBA0/Target0/TargetLoginOptions/Authentication", kTargets, 12, 18},
};

class ChapTest : public IscsiTreeTest, public ::testing::WithParamInterface<Owner> {
  protected:
    void SetUp() override {
        IscsiTreeTest::SetUp();
        ASSERT_NE(add_target("iqn.a:t", {"10.0.0.1:3260"}), nullptr);
        ASSERT_NE(add_portal("10.9.9.9", "3260"), nullptr);
        write_file(kLoginOptions, initiator_record(kKey0));
        write_file(kPortals, portal_record(kKey0, "10.9.9.9", "3260"));
        write_file(kTargets, target_record(kKey0, "iqn.a:t", "10.0.0.1", "3260"));
    }
    const Owner &owner() const { return GetParam(); }
    std::string auth() const { return owner().authentication; }

    // ConfigureCHAP with the six slots; "-" marks a slot not given.
    ActionRun configure(const std::vector<std::string> &slots) { return run(slots, "ConfigureCHAP"); }
    ActionRun run(const std::vector<std::string> &slots, const char *action) {
        const std::string group = "Quilmar0/iSCSIPhysicalHBA0/" + auth();
        char block[6][256] = {};
        for (size_t i = 0; i < 6; ++i) {
            if (i >= slots.size() || slots[i] == "-")
                block[i][0] = static_cast<char>(0xFF);
            else
                std::snprintf(block[i], sizeof block[i], "%s", slots[i].c_str());
        }
        ActionRun r;
        r.result =
            TOKA_do_action(tag_at(group), static_cast<int32_t>(tag_at(group + "/" + action)), block, nullptr);
        r.status = last_status();
        return r;
    }
    // The six CHAP fields of the owner's record: the method, the two names and secrets, CHAPParam.
    std::vector<std::string> six() const {
        const auto r = records(owner().file);
        if (r.empty() || r[0].size() <= owner().chap_param_field) return {};
        std::vector<std::string> f(r[0].begin() + static_cast<long>(owner().method_field),
                                   r[0].begin() + static_cast<long>(owner().method_field + 5));
        f.push_back(r[0][owner().chap_param_field]);
        return f;
    }
    std::string stored(const char *p) const {
        return stored_value(below(auth() + "/" + p)).value_or("<none>");
    }
    static std::string below(const std::string &p) { return "Quilmar0/iSCSIPhysicalHBA0/" + p; }
};

TEST_P(ChapTest, SecretRulesAndTheirStatuses) {
    const std::string hex24 = "0x" + std::string(24, 'a');
    struct Case {
        std::vector<std::string> slots;
        uint32_t result, status;
        const char *text;  // NULL: not checked
    };
    const Case cases[] = {
        {{"One-Way CHAP", "-", "-", "tuser", hex24, "-"}, 0, 0, nullptr},
        {{"One-Way CHAP", "-", "-", "tuser", "0x" + std::string(23, 'a'), "-"},
         1,
         8,
         "TargetSecret: Number of characters should be from 24 to 32."},
        {{"One-Way CHAP", "-", "-", "tuser", "0x" + std::string(25, 'a'), "-"},
         1,
         6,
         "Invalid value. Odd number of characters are not allowed."},
        {{"One-Way CHAP", "-", "-", "tuser", "0x" + std::string(23, 'a') + "g", "-"},
         1,
         6,
         "Invalid value. The valid values are 0-9, a-f and A-F."},
        {{"One-Way CHAP", "-", "-", "tuser", std::string(11, 's'), "-"}, 1, 8, nullptr},
        {{"One-Way CHAP", "-", "-", "tuser", std::string(17, 's'), "-"},
         1,
         8,
         "TargetSecret: Number of characters should be from 12 to 16."},
        {{"One-Way CHAP", "-", "-", "tuser", "0" + std::string(11, 's'), "-"}, 0, 0, nullptr},
        {{"Mutual CHAP", "iuser", "-", "tuser", std::string(17, 's'), "-"}, 1, 138, nullptr},
        {{"Mutual CHAP", "iuser", "isecret-123456789", "tuser", "tsecret-12345", "-"},
         1,
         8,
         "InitiatorSecret: Number of characters should be from 12 to 16."},
        {{"One-Way CHAP", "-", "tsecret-12345", "tuser", "tsecret-12345", "-"}, 1, 38, nullptr},
        {{"One-Way CHAP", "-", "-", "t,user", "tsecret-12345", "-"}, 1, 6, "Invalid value."},
        {{"Mutual CHAP", "i\r\nuser", "isecret-12345", "tuser", "tsecret-12345", "-"},
         1,
         6,
         "Invalid value."},
        {{"One-Way CHAP", "i,user", "-", "tuser", "tsecret-12345", "-"}, 0, 137, nullptr},
        {{"Mutual CHAP", "iuser", "TSECRET-12345", "tuser", "tsecret-12345", "Required"}, 0, 0, nullptr},
    };
    for (const Case &c : cases) {
        const std::string row = c.slots[0] + " " + c.slots[1] + " " + c.slots[4];
        const std::vector<std::string> before = six();
        const ActionRun r = configure(c.slots);
        EXPECT_EQ(r.result, c.result) << row << ": " << r.status.text;
        EXPECT_EQ(r.status.code, c.status) << row << ": " << r.status.text;
        if (c.text != nullptr) {
            EXPECT_EQ(r.status.text, c.text) << row;
        }
        if (c.result != 0) {
            EXPECT_EQ(six(), before) << row << ": a refusal changes nothing";
        }
    }
}

TEST_P(ChapTest, ConfigureWritesAllSixTextsAndTheCacheFollows) {
    const ActionRun r = configure({"One-Way CHAP", "ignored", "-", "tuser", "tsecret-12345", "-"});
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.status.code, 137u);
    EXPECT_EQ(six(),
              (std::vector<std::string>{"One-Way CHAP", "", "", "tuser", "tsecret-12345", "Prohibited"}));
    EXPECT_EQ(stored("AuthenticationMethod"), "One-Way CHAP");
    EXPECT_EQ(stored("InitiatorCHAPName"), "");
    EXPECT_EQ(stored("CHAPParam"), "Prohibited");
    EXPECT_EQ(client_get(auth() + "/TargetSecret").value, "********") << "read back masked";

    EXPECT_EQ(
        configure({"Mutual CHAP", "iuser", "isecret-12345", "tuser2", "tsecret-12345", "Preferred"}).result,
        0u);
    EXPECT_EQ(six(), (std::vector<std::string>{"Mutual CHAP", "iuser", "isecret-12345", "tuser2",
                                               "tsecret-12345", "Preferred"}));
    EXPECT_EQ(run({}, "DeleteCHAP").result, 0u);
    EXPECT_EQ(six(), (std::vector<std::string>{"None", "", "", "", "", "Prohibited"}));
    EXPECT_EQ(stored("AuthenticationMethod"), "None");
    EXPECT_EQ(stored("TargetCHAPName"), "");
}

TEST_P(ChapTest, AFailedRewriteLeavesFileAndCacheAsTheyWere) {
    // The data file cannot be read: the rewrite fails.
    std::remove(host_path(owner().file).c_str());
    std::filesystem::create_directory(host_path(owner().file));
    const std::string method = stored("AuthenticationMethod");
    const ActionRun r = configure({"One-Way CHAP", "-", "-", "tuser", "tsecret-12345", "-"});
    EXPECT_EQ(r.result, 1u);
    EXPECT_EQ(stored("AuthenticationMethod"), method);
    EXPECT_EQ(stored("TargetCHAPName"), "");
}

TEST_P(ChapTest, NoNameOrSecretReachesTheLogOrASave) {
    const int saved_level = toka_debug_level;
    toka_debug_level = 6;
    EXPECT_EQ(
        configure({"Mutual CHAP", "iuser-name", "isecret-12345", "tuser-name", "tsecret-12345", "-"}).result,
        0u);
    std::FILE *stream = std::tmpfile();
    save_node(get_node(0), stream, 3);
    std::fflush(stream);
    std::rewind(stream);
    std::string saved;
    char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, stream)) > 0;) saved.append(chunk, n);
    std::fclose(stream);
    toka_debug_level = saved_level;
    EXPECT_EQ(saved.find("secret-1234"), std::string::npos);
    if (toka_log_fp) std::fflush(toka_log_fp);
    const std::string log = read_file("/tmp/toka2d.log");
    for (const char *leak : {"secret-1234", "user-name"})
        EXPECT_EQ(log.find(leak), std::string::npos) << leak;
}

INSTANTIATE_TEST_SUITE_P(Owners, ChapTest, ::testing::ValuesIn(kOwners),
                         [](const ::testing::TestParamInfo<Owner> &i) { return std::string(i.param.name); });

}  // namespace
