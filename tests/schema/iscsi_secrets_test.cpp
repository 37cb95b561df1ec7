// The CHAP secrets of every Authentication group: masked when a client reads them, left out of a
// hierarchy save, absent from the log, and still there in the clear for the code that sends them.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "engine/log.h"
#include "engine/node.h"
#include "engine/tree.h"
#include "schema/constructors_adapter.h"
#include "schema/constructors_iscsi.h"
#include "support/files.h"
#include "support/fixture.h"
#include "support/save_text.h"
#include "support/tree_helpers.h"
#include "toka/toka.h"

namespace {

using namespace toka::test;

const char *const kAuthenticationGroups[] = {
    "LogicalHBA0/InitiatorLoginOptions/Authentication",
    "LogicalHBA0/Target0/TargetLoginOptions/Authentication",
    "LogicalHBA0/Discovery/SendTargetPortal0/SendTargetPortalLoginOptions/Authentication",
    "LogicalHBA0/Target0/Session0/SessionLoginOptions/Authentication",
};

class IscsiSecretsTest : public toka::test::LibraryTest {
  protected:
    void SetUp() override {
        LibraryTest::SetUp();
        ASSERT_NE(make_adapter(), nullptr);
        ASSERT_NE(make_iscsi_function(node_at("Quilmar0")), nullptr);
        ASSERT_NE(make(initialize_SendTargetPortal, function("LogicalHBA0/Discovery")), nullptr);
        saved_level_ = toka_debug_level;
        toka_debug_level = 6;
        // The login options of the initiator and of the portals are read through their files: empty files
        // hold no record, so the readers leave the values this suite stores.
        for (const char *file : {"/scratch/Tarvek/intr_logopts.txt", "/scratch/Tarvek/savestp.txt"})
            std::ofstream(host_path(file)).flush();
    }

    void TearDown() override {
        toka_debug_level = saved_level_;
        LibraryTest::TearDown();
    }

    static toka_node *function(const std::string &path) {
        return node_at("Quilmar0/iSCSIPhysicalHBA0/" + path);
    }

    // What a client reads through the tag API.
    static std::string client_read(const toka_node *property) {
        const auto read = toka::test::client_read(static_cast<uint32_t>(property->parent->tag),
                                                  static_cast<uint32_t>(property->tag));
        EXPECT_EQ(read.result, 0u);
        return read.value;
    }

    // Stores a value the way a handler or filler does.
    static void store(toka_node *group, const char *name, const std::string &value) {
        toka_node *property = internal_get_node(group, name, NODE_PROPERTY);
        ASSERT_NE(property, nullptr) << name;
        ASSERT_EQ(SET_CACHE_PROP_VAL(property, "%s", value.c_str()), static_cast<int32_t>(value.size()))
            << name;
    }

    // A distinct secret per group and kind, so that a leak can be traced to its source.
    static std::string secret_for(size_t group, const char *kind) {
        return std::string(kind) + "Secret" + std::to_string(group) + "xyz";
    }

    std::string log_text() const {
        if (toka_log_fp) std::fflush(toka_log_fp);
        return file_text(host_path("/tmp/toka2d.log"));
    }

    int32_t saved_level_ = 0;
};

TEST_F(IscsiSecretsTest, EverySecretIsMaskedForClientsAndClearInside) {
    for (size_t i = 0; i < std::size(kAuthenticationGroups); ++i) {
        toka_node *group = function(kAuthenticationGroups[i]);
        ASSERT_NE(group, nullptr) << kAuthenticationGroups[i];
        for (const char *name : {"InitiatorSecret", "TargetSecret"}) {
            toka_node *property = internal_get_node(group, name, NODE_PROPERTY);
            ASSERT_NE(property, nullptr) << kAuthenticationGroups[i] << "/" << name;
            EXPECT_NE(prop_of(property)->flags & PROP_SECRET, 0u) << kAuthenticationGroups[i] << "/" << name;
            // No secret set: nothing to hide, and a client can tell.
            EXPECT_EQ(client_read(property), "") << kAuthenticationGroups[i] << "/" << name;
        }
        store(group, "InitiatorSecret", secret_for(i, "Initiator"));
        store(group, "TargetSecret", secret_for(i, "Target"));
        store(group, "TargetCHAPName", "iqn.target-user");
        for (const char *name : {"InitiatorSecret", "TargetSecret"}) {
            toka_node *property = internal_get_node(group, name, NODE_PROPERTY);
            EXPECT_EQ(client_read(property), "********") << kAuthenticationGroups[i] << "/" << name;
        }
        // The names are not secret; and the code that sends the secrets still reads them in the clear.
        EXPECT_EQ(client_read(internal_get_node(group, "TargetCHAPName", NODE_PROPERTY)), "iqn.target-user");
        char inside[256] = {};
        ASSERT_EQ(internal_get_property(group, "TargetSecret", inside), 0u) << kAuthenticationGroups[i];
        EXPECT_EQ(std::string(inside), secret_for(i, "Target")) << kAuthenticationGroups[i];
    }
    // A short read buffer gets a cut mask, never a piece of the secret.
    toka_node *property =
        internal_get_node(function(kAuthenticationGroups[1]), "TargetSecret", NODE_PROPERTY);
    char shortbuf[5] = {};
    ASSERT_EQ(TOKA_get_property_val(static_cast<uint32_t>(property->parent->tag), property->tag, shortbuf, 5),
              0u);
    EXPECT_STREQ(shortbuf, "****");

    const std::string log = log_text();
    for (size_t i = 0; i < std::size(kAuthenticationGroups); ++i) {
        EXPECT_EQ(log.find(secret_for(i, "Initiator")), std::string::npos) << "the log shows a secret";
        EXPECT_EQ(log.find(secret_for(i, "Target")), std::string::npos) << "the log shows a secret";
    }
}

TEST_F(IscsiSecretsTest, AHierarchySaveLeavesTheSecretsOut) {
    for (size_t i = 0; i < std::size(kAuthenticationGroups); ++i) {
        toka_node *group = function(kAuthenticationGroups[i]);
        ASSERT_NE(group, nullptr);
        store(group, "InitiatorSecret", secret_for(i, "Initiator"));
        store(group, "TargetSecret", secret_for(i, "Target"));
        store(group, "InitiatorCHAPName", "iqn.initiator-user");
    }
    const std::string saved = saved_text(get_node(0), 3);
    ASSERT_FALSE(saved.empty()) << "no stream for the save";

    // The save ran over the subtree: the neighbouring names are there, the secrets are not, not even
    // masked.
    EXPECT_NE(saved.find("InitiatorCHAPName|iqn.initiator-user"), std::string::npos) << saved.substr(0, 2000);
    for (size_t i = 0; i < std::size(kAuthenticationGroups); ++i) {
        EXPECT_EQ(saved.find(secret_for(i, "Initiator")), std::string::npos);
        EXPECT_EQ(saved.find(secret_for(i, "Target")), std::string::npos);
    }
    EXPECT_EQ(saved.find("InitiatorSecret"), std::string::npos);
    EXPECT_EQ(saved.find("TargetSecret"), std::string::npos);
    EXPECT_EQ(saved.find("********"), std::string::npos);

    const std::string log = log_text();
    for (size_t i = 0; i < std::size(kAuthenticationGroups); ++i) {
        EXPECT_EQ(log.find(secret_for(i, "Target")), std::string::npos) << "the log shows a secret";
    }
}

}  // namespace
