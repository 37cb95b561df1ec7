// The comma-list operations on 256-byte buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "toka/toka.h"

namespace {

// Checks the search, delete and add calls on comma-separated lists through tables of cases. Delete
// and add edit their list in place, so their cases start from a fresh ListBuffer, and the text
// left behind is checked as well as the result code. ListBuffer zeroes its 256 bytes before
// copying, so a text of up to 255 characters stays NUL-terminated.
struct ListBuffer {
    explicit ListBuffer(const std::string &text) {
        std::memset(bytes, 0, sizeof bytes);
        std::memcpy(bytes, text.data(), text.size());
    }
    char bytes[256];
};

TEST(CommaList, SearchFindsWholeFieldsOnly) {
    struct Case {
        const char *list;
        const char *item;
        // Mode 0 compares case exactly and mode 1 ignores case; mode 2 finds nothing even for an
        // exact match.
        int32_t mode;
        int offset;  // -1: not found
    } cases[] = {
        {"a,b,c", "b", 0, 2}, {"a,b,c", "c", 0, 4}, {"a,b,c", "a", 0, 0},  {"a,bc", "b", 0, -1},
        {"a,bc", "bc", 0, 2}, {"a,B,c", "b", 1, 2}, {"a,B,c", "b", 0, -1}, {"a,b,c", "b", 2, -1},
        {"a,,c", "", 0, 2},   {"", "a", 0, -1},     {"abc", "ab", 1, -1},
    };
    for (const Case &c : cases) {
        const char *found = toka_internal_list_search(c.list, c.item, c.mode);
        if (c.offset < 0) {
            EXPECT_EQ(found, nullptr) << c.list << " / " << c.item;
        } else {
            // The result must point into the caller's own list, at the field's first character. In
            // "a,,c" the empty item matches the empty field between the commas, at offset 2.
            EXPECT_EQ(found, c.list + c.offset) << c.list << " / " << c.item;
        }
    }
    EXPECT_EQ(toka_internal_list_search(nullptr, "a", 0), nullptr);
    EXPECT_EQ(toka_internal_list_search("a", nullptr, 0), nullptr);
}

TEST(CommaList, DeleteRemovesTheFieldAndOneComma) {
    struct Case {
        const char *list;
        const char *item;
        int32_t mode;
        uint32_t result;
        // A refused delete returns 1 and must leave the list as it was.
        const char *after;
    } cases[] = {
        {"a,b,c", "b", 0, 0, "a,c"}, {"a,b,c", "a", 0, 0, "b,c"}, {"a,b,c", "c", 0, 0, "a,b"},
        {"a", "a", 0, 0, ""},        {"a,b,c", "B", 1, 0, "a,c"}, {"a,b,c", "B", 0, 1, "a,b,c"},
        {"a,bc", "b", 0, 1, "a,bc"}, {"", "a", 0, 1, ""},
    };
    for (const Case &c : cases) {
        ListBuffer list(c.list);
        EXPECT_EQ(toka_internal_list_del(list.bytes, c.item, c.mode), c.result) << c.list << " - " << c.item;
        EXPECT_STREQ(list.bytes, c.after) << c.list << " - " << c.item;
    }
    ListBuffer list("a");
    EXPECT_EQ(toka_internal_list_del(nullptr, "a", 0), 1u);
    EXPECT_EQ(toka_internal_list_del(list.bytes, nullptr, 0), 1u);
}

TEST(CommaList, AddAppendsAnItemNotYetPresentWithinTheBuffer) {
    struct Case {
        std::string list;
        std::string item;
        int32_t mode;
        uint32_t result;
        // The limit counts the comma and the final NUL: 60 + 1 + 194 characters make 255 and fit
        // with the NUL, while an item of 195 needs 257 bytes and is refused.
        std::string after;
    } cases[] = {
        {"a,b,c", "d", 0, 0, "a,b,c,d"},
        {"", "d", 0, 0, "d"},
        {"a,b,c", "B", 1, 1, "a,b,c"},
        {"a,b,c", "B", 0, 0, "a,b,c,B"},
        {std::string(60, 'x'), std::string(200, 'y'), 0, 1, std::string(60, 'x')},
        {std::string(60, 'x'), std::string(194, 'y'), 0, 0,
         std::string(60, 'x') + "," + std::string(194, 'y')},
        {std::string(60, 'x'), std::string(195, 'y'), 0, 1, std::string(60, 'x')},
    };
    for (const Case &c : cases) {
        ListBuffer list(c.list);
        EXPECT_EQ(toka_internal_list_add(list.bytes, c.item.c_str(), c.mode), c.result)
            << c.list << " + " << c.item;
        EXPECT_EQ(std::string(list.bytes), c.after) << c.list << " + " << c.item;
    }
    ListBuffer list("a");
    EXPECT_EQ(toka_internal_list_add(nullptr, "a", 0), 1u);
    EXPECT_EQ(toka_internal_list_add(list.bytes, nullptr, 0), 1u);
}

TEST(CommaList, AListWithoutNulInItsBufferIsNeverReadPast) {
    char list[256];
    // All 256 bytes are set, so no terminator exists inside the buffer and each call has to stop
    // at its end and report failure.
    std::memset(list, 'a', sizeof list);
    EXPECT_EQ(toka_internal_list_search(list, "a", 0), nullptr);
    EXPECT_EQ(toka_internal_list_add(list, "b", 0), 1u);
    EXPECT_EQ(toka_internal_list_del(list, "a", 0), 1u);
}

}  // namespace
