// The login-options record: its default bytes, the fills from an owner's texts, and the publishing of
// negotiated options into sessions, connections and targets.
#include "iscsi/login_options.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "backend/toolkit.h"
#include "backend/tree_helpers.h"
#include "engine/tree.h"
#include "firmware/codec.h"
#include "iscsi_tree.h"
#include "schema/constructors_iscsi.h"

namespace {

using toka::codec::View;
using toka::test::IscsiTreeTest;
using toka::test::make;

// Holds a target and its two option groups. The cases store texts there and then have them turned
// into a binary record, or publish a record and read the texts back.
class LoginOptionsTest : public IscsiTreeTest {
  protected:
    void SetUp() override {
        IscsiTreeTest::SetUp();
        target = add_target("iqn.2001-05.com.example:disk", {"10.0.0.5:3260"});
        ASSERT_NE(target, nullptr);
        options = toka::backend::child_group(target, "TargetLoginOptions");
        // Authentication sits below the options group, not below the target. The refusal test
        // relies on this by passing the target itself.
        auth = toka::backend::child_group(options, "Authentication");
        ASSERT_NE(auth, nullptr);
        // No saved record: the target's readers keep the cached values the cases store.
    }

  public:
    // Public, like the nodes below, because the case table's functions live outside the class and
    // reach it through a reference. The "%s" keeps a percent sign in a value from being taken as a
    // format.
    void store(toka_node *group, const char *name, const std::string &value) {
        ASSERT_EQ(set_prop_val(group, name, "%s", value.c_str()), 0u) << name;
    }

    toka_node *target = nullptr;
    toka_node *options = nullptr;
    toka_node *auth = nullptr;
};

uint8_t byte(const login_options &r, size_t offset) {
    return r.bytes[offset];
}
// Works on a copy, since the View is made over a writable buffer and the record here is const.
uint32_t word(const login_options &r, size_t offset) {
    login_options copy = r;
    return View(copy.bytes, sizeof copy.bytes).u32(offset);
}
uint16_t half(const login_options &r, size_t offset) {
    login_options copy = r;
    return View(copy.bytes, sizeof copy.bytes).u16(offset);
}

// Pins the default bytes at their offsets, as the fill cases below start from this record and
// expect untouched parts to stay equal to it.
TEST(LoginOptionsDefault, HoldsTheFirmwareDefaults) {
    const login_options &d = *get_default_login_options();
    // The two lowest bits are InitialR2T and ImmediateData: a later case sets both to "No" and
    // gets 0x0C.
    EXPECT_EQ(byte(d, 0), 0x0F);
    EXPECT_EQ(word(d, 4), 8192u);
    EXPECT_EQ(word(d, 8), 262144u);
    EXPECT_EQ(half(d, 12), 1);
    EXPECT_EQ(half(d, 14), 1);
    EXPECT_EQ(half(d, 16), 2);
    EXPECT_EQ(half(d, 18), 20);
    EXPECT_EQ(word(d, 24), 65536u);
    EXPECT_EQ(word(d, 28), 65536u);
    EXPECT_EQ(word(d, 36), 16000u);
    // The secrets start at 304 and 576 and hold a space by default. The zero lengths from 592 on
    // are what mark them as empty.
    EXPECT_EQ(byte(d, 304), 0x20);
    EXPECT_EQ(byte(d, 576), 0x20);
    for (size_t i = 592; i < 600; ++i) EXPECT_EQ(byte(d, i), 0) << i;
    EXPECT_EQ(byte(d, 40), 0);
    EXPECT_EQ(word(d, 44), 0u);
}

// One fill: the texts to store, the mode to call with, and what the return value and the record
// must be.
struct FillCase {
    const char *name;
    std::function<void(LoginOptionsTest &)> given;
    uint32_t mode;
    uint32_t result;
    std::function<void(const login_options &)> check;
};

TEST_F(LoginOptionsTest, FillsTheRecordFromTheOwnersTexts) {
    const login_options &d = *get_default_login_options();
    // Mode 2 fills everything, mode 3 only the CHAP part and mode 1 nothing, though it succeeds.
    // Mode 4 is an error and must leave the record as it was.
    const FillCase cases[] = {
        {"mode 1 fills nothing",
         [](LoginOptionsTest &t) {
             t.store(t.auth, "AuthenticationMethod", "Mutual CHAP");
             t.store(t.options, "HeaderDigest", "CRC32C");
         },
         1, 0, [&](const login_options &r) { EXPECT_EQ(std::memcmp(r.bytes, d.bytes, 600), 0); }},
        {"mode 4 is refused", [](LoginOptionsTest &) {}, 4, 1,
         [&](const login_options &r) { EXPECT_EQ(std::memcmp(r.bytes, d.bytes, 600), 0); }},
        {"a hexadecimal secret is sent in binary",
         [](LoginOptionsTest &t) { t.store(t.auth, "TargetSecret", "0XAFF62F13907545962EA31A91"); }, 2, 0,
         [](const login_options &r) {
             // The prefix is accepted with a capital X and is not sent. The 24 digits after it
             // become 12 bytes at 576 to 587, and the length at 598 counts bytes, not digits.
             EXPECT_EQ(half(r, 598), 12);
             EXPECT_EQ(byte(r, 576), 0x01);
             EXPECT_EQ(byte(r, 587), 0x0C);
             EXPECT_EQ(byte(r, 588), 0);
         }},
        {"a text secret is sent as its characters",
         [](LoginOptionsTest &t) { t.store(t.auth, "InitiatorSecret", "abcdefghijkl"); }, 2, 0,
         [](const login_options &r) {
             // The secret's field is 16 bytes long, so 12 characters are followed by four zeros,
             // which also overwrite the default space.
             EXPECT_EQ(half(r, 594), 12);
             EXPECT_EQ(std::memcmp(r.bytes + 304, "abcdefghijkl\0\0\0\0", 16), 0);
         }},
        {"the method in lower case still sets mutual CHAP",
         [](LoginOptionsTest &t) { t.store(t.auth, "AuthenticationMethod", "mutual chap"); }, 2, 0,
         [](const login_options &r) {
             // Offset 40 switches CHAP on and offset 44 makes it mutual.
             EXPECT_EQ(byte(r, 40), 1);
             EXPECT_EQ(word(r, 44), 1u);
         }},
        {"method None still copies the names and secrets",
         [](LoginOptionsTest &t) {
             t.store(t.auth, "TargetCHAPName", "tuser");
             t.store(t.auth, "TargetSecret", "targetsecret12");
         },
         2, 0,
         [](const login_options &r) {
             // CHAP stays off, but the name and secret are still copied with their lengths, 5 and
             // 14. Comparing 6 bytes takes in the zero after "tuser".
             EXPECT_EQ(byte(r, 40), 0);
             EXPECT_EQ(half(r, 596), 5);
             EXPECT_EQ(std::memcmp(r.bytes + 320, "tuser", 6), 0);
             EXPECT_EQ(half(r, 598), 14);
         }},
        {"digests, InitialR2T and ImmediateData from their texts",
         [](LoginOptionsTest &t) {
             t.store(t.options, "HeaderDigest", "crc32c");
             t.store(t.options, "InitialR2T", "No");
             t.store(t.options, "ImmediateData", "No");
         },
         2, 0,
         [](const login_options &r) {
             // The header digest is at 21 and the data digest at 22. Only the first was set, so
             // the second must stay 0.
             EXPECT_EQ(byte(r, 21), 1);
             EXPECT_EQ(byte(r, 22), 0);
             // 0x0F with the bits 0x01 and 0x02 cleared. The other two defaults stay on.
             EXPECT_EQ(byte(r, 0), 0x0C);
         }},
        {"mode 3 fills only the CHAP part",
         [](LoginOptionsTest &t) {
             t.store(t.auth, "AuthenticationMethod", "One-Way CHAP");
             t.store(t.options, "DataDigest", "CRC32C");
         },
         3, 0,
         [](const login_options &r) {
             // The stored DataDigest of CRC32C is passed over in this mode, so byte 22 keeps its
             // default 0.
             EXPECT_EQ(byte(r, 40), 1);
             EXPECT_EQ(byte(r, 22), 0);
         }},
    };
    for (const FillCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Rebuilds the tree for each case, so that texts stored by one do not reach the next.
        // TearDown() goes first because the framework has already set up once, and its own
        // TearDown() then matches the last SetUp().
        TearDown();
        SetUp();
        c.given(*this);
        // Starting from the defaults makes any byte that a mode should not touch comparable
        // afterwards.
        login_options r = d;
        EXPECT_EQ(get_login_options(options, &r, c.mode), c.result);
        c.check(r);
    }
}

// The target has no Authentication group directly below it. Mode 1 would otherwise succeed without
// doing anything, so the group is checked before the mode.
TEST_F(LoginOptionsTest, AGroupWithoutAuthenticationIsRefusedWhateverTheMode) {
    login_options r = *get_default_login_options();
    EXPECT_EQ(get_login_options(target, &r, 1), 1u);
    EXPECT_EQ(update_chap_details(target, &r, 1), 1u);
    EXPECT_EQ(update_header_digest_details(target, &r, 0), 1u);
    // Here the source is complete and the destination lacks the group, which is refused too.
    EXPECT_EQ(copy_login_options(options, target, 0), 1u);
}

TEST_F(LoginOptionsTest, OneWayChapLeavesMutualAndDigestFlagZeroWritesZero) {
    store(auth, "AuthenticationMethod", "One-Way CHAP");
    store(options, "HeaderDigest", "CRC32C");
    login_options r = *get_default_login_options();
    // One-Way CHAP sets the flag at 40 but does not clear the mutual flag, so a caller that reuses
    // a record keeps what it held there.
    r.bytes[44] = 1;  // mutual as a caller left it
    ASSERT_EQ(update_chap_details(options, &r, 1), 0u);
    EXPECT_EQ(byte(r, 40), 1);
    EXPECT_EQ(word(r, 44), 1u);
    // Set to 1 first, so that the following call must actively write 0, although the stored text
    // says CRC32C. With a last argument of 1 the text is used.
    r.bytes[21] = 1;
    ASSERT_EQ(update_header_digest_details(options, &r, 0), 0u);
    EXPECT_EQ(byte(r, 21), 0);
    ASSERT_EQ(update_header_digest_details(options, &r, 1), 0u);
    EXPECT_EQ(byte(r, 21), 1);
    // Byte 21 is still 1 from the call before, so the 0 checked next was written by this call.
    ASSERT_EQ(conditional_get_login_options(options, &r, 2, 0, 1, 0), 0u);
    EXPECT_EQ(byte(r, 21), 0);
}

// Bit 0x01 of the flags is InitialR2T and bit 0x02 is ImmediateData.
struct PublishCase {
    const char *name;
    uint8_t flags;
    const char *first_burst;
};

TEST_F(LoginOptionsTest, PublishesNegotiatedSessionOptions) {
    toka_node *session = make(initialize_Session, target);
    ASSERT_NE(session, nullptr);
    toka_node *negotiated = toka::backend::child_group(session, "SessionNegotiatedLoginOptions");
    // With InitialR2T on and ImmediateData off, no unsolicited data may be sent, so a first burst
    // has no meaning. In the other combinations the number is shown.
    const PublishCase cases[] = {
        {"InitialR2T without ImmediateData", 0x01, "Irrelevant"},
        {"both", 0x03, "4096"},
        {"neither", 0x00, "4096"},
    };
    for (const PublishCase &c : cases) {
        SCOPED_TRACE(c.name);
        session_login_options part{};
        View v(part.bytes, sizeof part.bytes);
        v.put_u8(0, c.flags);
        // The same 4096 is supplied in every case, so "Irrelevant" comes from the flags and not
        // from an absent length.
        v.put_u32(4, 4096);
        v.put_u32(8, 131072);
        v.put_u16(16, 3);
        ASSERT_EQ(set_session_login_options(negotiated, &part), 0u);
        std::string text;
        ASSERT_TRUE(toka::backend::stored_value(negotiated, "FirstBurstLength", text));
        EXPECT_EQ(text, c.first_burst);
        toka::backend::stored_value(negotiated, "MaxBurstLength", text);
        EXPECT_EQ(text, "131072");
        toka::backend::stored_value(negotiated, "DataPDUInOrder", text);
        // None of the flag values used here has the bit for this option set, so it reads "No"
        // throughout.
        EXPECT_EQ(text, "No");
    }
}

TEST_F(LoginOptionsTest, PublishesConnectionOptionsAndTheTargetsChapSettings) {
    toka_node *session = make(initialize_Session, target);
    toka_node *connection = make(initialize_Connection, session);
    ASSERT_NE(connection, nullptr);
    toka_node *negotiated = toka::backend::child_group(connection, "ConnectionNegotiatedLoginOptions");
    // A marker text: if the method were overwritten for an unknown combination, it would be gone.
    store(negotiated, "AuthenticationMethod", "Keep");
    connection_login_options part{};
    View c(part.bytes, sizeof part.bytes);
    c.put_u8(1, 1);
    c.put_u32(12, 1460);
    c.put_u8(20, 1);
    c.put_u32(24, 2);  // a combination no text stands for
    // The name's field runs from 300 for 256 bytes, so the secret starts right after it at 556.
    c.put_text(300, 256, "target-user");
    // Takes 16 of the 19 characters and so leaves no terminating zero. Reading back exactly
    // "0123456789abcdef" shows that the field's size ends the text.
    c.put_bytes(556, "0123456789abcdefXYZ", 16);
    ASSERT_EQ(set_connection_login_options(negotiated, &part), 0u);
    std::string text;
    toka::backend::stored_value(negotiated, "AuthenticationMethod", text);
    EXPECT_EQ(text, "Keep");
    toka::backend::stored_value(negotiated, "HeaderDigest", text);
    EXPECT_EQ(text, "CRC32C");
    toka::backend::stored_value(negotiated, "TCPMSS", text);
    EXPECT_EQ(text, "1460");

    // Together with the 1 at offset 20 this is now a known combination, mutual CHAP.
    c.put_u32(24, 1);
    // Given a target, the call writes into the target's own login options, both the CHAP texts and
    // the digest.
    ASSERT_EQ(setup_initiator_target_loginopts(target, &part), 0u);
    toka::backend::stored_value(auth, "AuthenticationMethod", text);
    EXPECT_EQ(text, "Mutual CHAP");
    toka::backend::stored_value(auth, "TargetCHAPName", text);
    EXPECT_EQ(text, "target-user");
    toka::backend::stored_value(auth, "TargetSecret", text);
    EXPECT_EQ(text, "0123456789abcdef");
    toka::backend::stored_value(options, "HeaderDigest", text);
    EXPECT_EQ(text, "CRC32C");
    toka_node *session_options = toka::backend::child_group(session, "SessionLoginOptions");
    // Given a session, the same call writes into SessionLoginOptions, so the node's kind selects
    // the group.
    ASSERT_EQ(setup_initiator_target_loginopts(session, &part), 0u);
    toka::backend::stored_value(toka::backend::child_group(session_options, "Authentication"),
                                "TargetCHAPName", text);
    EXPECT_EQ(text, "target-user");
}

}  // namespace
