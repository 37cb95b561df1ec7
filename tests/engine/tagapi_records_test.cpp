// The bytes of the three records the tag API fills for clients.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "engine/tree.h"
#include "tagapi_tree.h"
#include "toka/toka.h"

namespace {

using tagapi::TagApiTest;

// Compares the filled records byte by byte at fixed offsets, because clients depend on the exact
// layout. Each test fills a raw buffer with kFill, passes it to the API as the record type, and
// reads fields back by offset. Bytes that still hold kFill were not written, which exposes
// padding, skipped fields and, through spare bytes at the end of some buffers, writes past the
// record.
constexpr uint8_t kFill = 0xAB;

// Copies the four bytes out instead of casting the pointer, since a byte buffer promises no
// alignment for an int32_t.
int32_t i32_at(const uint8_t *bytes, size_t offset) {
    int32_t v;
    std::memcpy(&v, bytes + offset, sizeof v);
    return v;
}

class Records : public TagApiTest {};

TEST_F(Records, DescriptionOfAPropertyFillsItsFieldsAndLeavesTheGap) {
    // The four extra bytes act as a guard behind the record.
    uint8_t raw[sizeof(node_desc_info) + 4];
    std::memset(raw, kFill, sizeof raw);
    ASSERT_EQ(TOKA_get_node_description(tag("Box0/Count"), reinterpret_cast<node_desc_info *>(raw)), 0u);
    EXPECT_STREQ(reinterpret_cast<const char *>(raw), "How many things.");
    EXPECT_EQ(raw[1780], NODE_PROPERTY);
    EXPECT_EQ(raw[1781], VT_INTEGER);
    // The text takes bytes 0 to 1779, the kind 1780 and the type 1781. Bytes 1782 and 1783 only
    // align the minimum at 1784, and the call leaves them as the caller had them.
    EXPECT_EQ(raw[1782], kFill);
    EXPECT_EQ(raw[1783], kFill);
    EXPECT_EQ(i32_at(raw, 1784), 1);
    EXPECT_EQ(i32_at(raw, 1788), 10);
    EXPECT_EQ(raw[1792], kFill) << "nothing beyond the record";
}

TEST_F(Records, DescriptionOfOtherNodesWritesKindAndTextOnly) {
    struct Case {
        std::string path;
        uint8_t kind;
        const char *text;
        bool property;
    } cases[] = {
        {"Box0", NODE_GROUP, "A box.", false},
        {"Box0/Reset", NODE_ACTION, "Resets the box.", false},
        {"Box0/AliasSettings", NODE_GROUP, "The settings.", false},
        {"Box0/AliasSerial", NODE_PROPERTY, "The serial number.", true},
        {"", NODE_GROUP, " ", false},
    };
    for (const Case &c : cases) {
        uint8_t raw[sizeof(node_desc_info)];
        std::memset(raw, kFill, sizeof raw);
        ASSERT_EQ(TOKA_get_node_description(tag(c.path), reinterpret_cast<node_desc_info *>(raw)), 0u)
            << c.path;
        EXPECT_STREQ(reinterpret_cast<const char *>(raw), c.text) << c.path;
        EXPECT_EQ(raw[1780], c.kind) << "a link reports its final target's kind";
        if (!c.property) {
            // For groups and actions, everything after the kind keeps its old content. A client
            // has to check the kind before it reads the type or the range.
            for (size_t i = 1781; i < sizeof raw; ++i) EXPECT_EQ(raw[i], kFill) << c.path << " byte " << i;
        } else {
            EXPECT_EQ(raw[1781], VT_STRING);
            EXPECT_EQ(i32_at(raw, 1784), 1);
            EXPECT_EQ(i32_at(raw, 1788), 32);
        }
    }
    node_desc_info info;
    EXPECT_EQ(TOKA_get_node_description(9999, &info), 1u);
    EXPECT_EQ(TOKA_get_node_description(0, nullptr), 1u);
}

// The text field has 1780 bytes, so 2000 characters are cut to 1779 plus a NUL, and the kind in
// the next byte must survive.
TEST_F(Records, ALongDescriptionIsCutTo1779Characters) {
    toka_node *box = node("Box1");
    std::string text(2000, 'd');
    char *saved = box->description;
    box->description = text.data();
    uint8_t raw[sizeof(node_desc_info)];
    std::memset(raw, kFill, sizeof raw);
    const uint32_t result = TOKA_get_node_description(box->tag, reinterpret_cast<node_desc_info *>(raw));
    // The description is put back before the first assertion, because a failing ASSERT leaves the
    // function and the node would keep a pointer into the destroyed local string.
    box->description = saved;
    ASSERT_EQ(result, 0u);
    EXPECT_EQ(strnlen(reinterpret_cast<const char *>(raw), 1780), 1779u);
    EXPECT_EQ(raw[1780], NODE_GROUP);
}

TEST_F(Records, PersistenceInfoLayout) {
    char block[6][256] = {};
    std::strcpy(block[0], "1");
    // The last parameter is filled to its limit, 255 characters and a NUL, so a shortened copy or
    // a wrong stride would show.
    std::memset(block[5], 'p', 255);
    uint32_t made[TOKA_NEW_TAGS_CAPACITY] = {};
    ASSERT_EQ(TOKA_do_action(static_cast<uint32_t>(tag("Box0")), tag("Box0/Spawn"), block, made), 0u);

    uint8_t raw[sizeof(persistence_info) + 4];
    std::memset(raw, kFill, sizeof raw);
    ASSERT_EQ(
        TOKA_get_persistence_info(static_cast<int32_t>(made[0]), reinterpret_cast<persistence_info *>(raw)),
        0u);
    // Two 4-byte tags come first, then six parameters of 256 bytes: 8 + 6 * 256 = 1544 bytes in
    // total.
    EXPECT_EQ(i32_at(raw, 0), tag("Box0/Spawn"));
    EXPECT_EQ(i32_at(raw, 4), tag("Box0"));
    EXPECT_STREQ(reinterpret_cast<const char *>(raw + 8), "1");
    EXPECT_STREQ(reinterpret_cast<const char *>(raw + 8 + 256), "");
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(raw + 8 + 5 * 256)), std::string(255, 'p'));
    EXPECT_EQ(raw[8 + 6 * 256 - 1], 0);
    EXPECT_EQ(raw[1544], kFill) << "nothing beyond the record";
}

TEST_F(Records, ParamInfoLayout) {
    uint8_t raw[sizeof(param_info) + 4];
    std::memset(raw, kFill, sizeof raw);
    ASSERT_EQ(TOKA_get_param_info(tag("Box0/Configure"), reinterpret_cast<param_info *>(raw)), 0u);
    EXPECT_EQ(i32_at(raw, 0), 3);
    struct Expected {
        uint8_t mandatory;
        const char *name;
        const char *description;
        uint8_t type;
        int32_t min, max;
    } params[] = {
        {1, "Host", "The host address.", VT_IPV4, 0, 0},
        {0, "Port", "The port number.", VT_INTEGER, 1, 65535},
        {0, "Label", "A label of one to eight characters.", VT_STRING, 1, 8},
    };
    for (size_t i = 0; i < 3; ++i) {
        // A 4-byte count comes first, then slots of 2084 bytes, so the second parameter starts at
        // 4 + 2084 = 2088. Within a slot, the name has 35 bytes from offset 1, the description
        // 1780 from 36 and the choice text 256 from 1817.
        const uint8_t *p = raw + 4 + i * 2084;
        EXPECT_EQ(p[0], params[i].mandatory) << i;
        EXPECT_STREQ(reinterpret_cast<const char *>(p + 1), params[i].name);
        EXPECT_STREQ(reinterpret_cast<const char *>(p + 36), params[i].description);
        EXPECT_EQ(p[1816], params[i].type);
        EXPECT_STREQ(reinterpret_cast<const char *>(p + 1817), "");
        EXPECT_EQ(p[2073] | p[2074] | p[2075], 0) << "reserved bytes are zero";
        EXPECT_EQ(i32_at(p, 2076), params[i].min);
        EXPECT_EQ(i32_at(p, 2080), params[i].max);
    }
    // Unused slots are zeroed, unlike the gap in the description record. The check starts at 3 *
    // 2084 + 4 = 6256, right behind the third slot.
    for (size_t i = 3 * 2084 + 4; i < sizeof(param_info); ++i) ASSERT_EQ(raw[i], 0) << "byte " << i;
    EXPECT_EQ(raw[sizeof(param_info)], kFill) << "nothing beyond the record";

    std::memset(raw, kFill, sizeof raw);
    ASSERT_EQ(TOKA_get_param_info(tag("Sweep"), reinterpret_cast<param_info *>(raw)), 0u);
    // A parameter with fixed choices carries them as one comma-separated text in its slot.
    EXPECT_STREQ(reinterpret_cast<const char *>(raw + 4 + 1817), "All,One");
}

}  // namespace
