/*
 * Checks the helpers that turn texts into numbers, compare names and fetch firmware records of
 * unknown size, and then the status catalogue they report from. Where the engine or a simpler
 * helper already defines the answer, the test compares against that; elsewhere it uses fixed
 * tables. Outputs are mostly filled with 7 beforehand, which shows whether a refused text was
 * written through. The tests need no open library and have only the engine's last status in
 * common, so those that read it set or reset it first.
 */
#include "backend/toolkit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <string>

#include "engine/status.h"
#include "engine/validators.h"

namespace {

using toka::backend::read_number;
using toka::backend::read_number64;

// The one number rule every handler reads by, the engine's: blanks, a sign, decimal, 0x hexadecimal or
// leading-0 octal. Every text the engine's integer check takes as a number from 0 up is read as that
// number, and every text it refuses is refused.
TEST(ToolkitTest, ReadNumberReadsWhatTheEngineCheckAccepts) {
    // Four blanks, three signs and sixteen bodies make 192 texts. The product also yields forms
    // nobody would list by hand, such as "++5" or "- 5".
    for (const char *blanks : {"", " ", "\t", " \n "})
        for (const char *sign : {"", "+", "-"})
            for (const char *body : {"0", "7", "12", "0x1F", "0X1f", "017", "08", "0x", "1e3", "12 ", "x12",
                                     "", " 5", "+5", "2147483647", "00"}) {
                const std::string text = std::string(blanks) + sign + body;
                // The engine's check acts as the reference. Its range ends at INT32_MAX while
                // read_number goes on to 4294967295, so the two agree just as long as no body
                // above 2147483647 is added.
                const bool engine = toka_validate_val_integer(text.c_str(), 0, INT32_MAX) == 0;
                uint32_t value = 7;
                EXPECT_EQ(read_number(text.c_str(), &value), engine) << "'" << text << "'";
                if (engine) {
                    // Base 0 lets the prefix decide, as the engine does: "017" is 15 and "0x1F" is
                    // 31.
                    EXPECT_EQ(value, std::strtoul(text.c_str(), nullptr, 0)) << "'" << text << "'";
                }
            }
}

// Covers what the comparison with the engine cannot: the upper half of the 32-bit range and a
// fixed base. In base 16 the 0x prefix is optional; in base 10 a leading zero means nothing, so
// "010" is 10, and "0x10" is refused at the x.
TEST(ToolkitTest, ReadNumberRefusesWhatNoNumberIsAndLeavesTheOutputAlone) {
    struct Case {
        const char *text;
        int base;
        // Empty stands for a refusal. A plain number could not express that, since 0 is a valid
        // result, as the "-0" row shows.
        std::optional<uint32_t> value;
    } cases[] = {
        {"4294967295", 0, 4294967295u},
        {"0xFFFFFFFF", 0, 4294967295u},
        {"4294967296", 0, std::nullopt},
        {"0x100000000", 0, std::nullopt},
        {"-1", 0, std::nullopt},
        {"-0", 0, 0u},
        {"+-1", 0, std::nullopt},
        {"- 1", 0, std::nullopt},
        {"ff", 16, 255u},
        {"0xff", 16, 255u},
        {" +ff", 16, 255u},
        {"-ff", 16, std::nullopt},
        {"fg", 16, std::nullopt},
        {"010", 10, 10u},
        {" 010", 10, 10u},
        {"0x10", 10, std::nullopt},
        {"1a", 10, std::nullopt},
    };
    for (const Case &c : cases) {
        uint32_t value = 7;
        const bool ok = read_number(c.text, c.base, &value);
        EXPECT_EQ(ok, c.value.has_value()) << "'" << c.text << "' base " << c.base;
        // A refused row expects the 7 set above, so 4294967296 must neither wrap round to 0 nor be
        // cut to the maximum.
        EXPECT_EQ(value, c.value.value_or(7u))
            << "'" << c.text << "': a refused text leaves the output alone";
    }
    uint32_t value = 0;
    EXPECT_FALSE(read_number(nullptr, &value));

    uint64_t wide = 0;
    // Sixteen hexadecimal digits fill the 64 bits exactly; one more digit in front has to be
    // refused instead of losing its top.
    EXPECT_TRUE(read_number64("ffffffffffffffff", 16, &wide));
    EXPECT_EQ(wide, ~0ull);
    EXPECT_FALSE(read_number64("1ffffffffffffffff", 16, &wide));
    EXPECT_TRUE(read_number64(" 1", 16, &wide));
    EXPECT_EQ(wide, 1u);
}

// A number read in place is left in plain decimal, the form the engine hands on; one refused, or
// outside the range, is left as it was.
TEST(ToolkitTest, ReadNumberInPlaceLeavesTheNumberInPlainDecimal) {
    // The accepted rows all spell 3260: 0xCBC is 3072 + 176 + 12, and octal 6274 is 3072 + 128 +
    // 56 + 4. The values 1023 and 65536 lie one step outside the range on either side.
    struct Case {
        const char *text;
        const char *after;
        bool ok;
    } cases[] = {
        {" 3260", "3260", true},   {"+3260", "3260", true}, {"0xCBC", "3260", true},
        {"06274", "3260", true},   {"1023", "1023", false}, {"65536", "65536", false},
        {"3260x", "3260x", false}, {"", "", false},
    };
    for (const Case &c : cases) {
        // The call rewrites its text, so each row is copied into a writable buffer of the engine's
        // value size.
        char text[TOKA_VALUE_LEN] = {};
        std::snprintf(text, sizeof text, "%s", c.text);
        uint32_t value = 7;
        EXPECT_EQ(toka::backend::read_number_in_place(text, 1024, 65535, &value), c.ok) << c.text;
        EXPECT_STREQ(text, c.after) << c.text;
        EXPECT_EQ(value, c.ok ? 3260u : 7u) << c.text;
    }
}

// A name compared with many texts answers what same_text answers for each of them.
TEST(ToolkitTest, SameTextAsAnswersAsSameText) {
    // The names differ in case alone, in the last character, or by one character more or less.
    // Each text, null included, takes both roles, so an early exit on length or first character is
    // tried from both sides.
    const char *texts[] = {"iqn.2001-05.com.example:disk-0003",
                           "IQN.2001-05.COM.EXAMPLE:DISK-0003",
                           "iqn.2001-05.com.example:disk-0004",
                           "iqn.2001-05.com.example:disk-00031",
                           "iqn.2001-05.com.example:disk-000",
                           "",
                           "a",
                           "A",
                           "b",
                           nullptr};
    for (const char *wanted : texts) {
        const toka::backend::SameTextAs same(wanted);
        // What counts as the same is left to same_text; the test demands agreement, so it also
        // holds if that rule changes.
        for (const char *text : texts)
            EXPECT_EQ(same(text), toka::backend::same_text(text, wanted))
                << (wanted ? wanted : "NULL") << " against " << (text ? text : "NULL");
        for (const char *text : texts) {
            // A string_view cannot be made from a null pointer, so null is left to the loop above.
            if (text == nullptr || wanted == nullptr) continue;
            EXPECT_EQ(same(std::string_view(text)), toka::backend::same_text(std::string_view(text), wanted))
                << wanted << " against the view of " << text;
        }
    }
}

TEST(ToolkitTest, SizedFetchGivesOneStatusForEachKindOfFailure) {
    using toka::backend::FwBuffer;
    using toka::backend::sized_fetch;
    // A code the caller supplies: it must come back for a failed fetch, whereas a failure before
    // the fetch gives 31.
    const toka::status::Entry fetch_failed{85, "the fetch failed"};
    struct Case {
        // A failing query still reports a usable size of 8 in its row, so the result must be
        // judged and not the size alone. Likewise a fetch that returns 28 must come out as 1,
        // because the callbacks' own codes are not passed on.
        uint32_t query_result;
        uint16_t size;
        size_t min_size;
        uint32_t fetch_result;
        uint32_t result, status;
    } cases[] = {
        {0, 8, 1, 0, 0, 0},    // read
        {5, 8, 1, 0, 1, 31},   // the size query fails
        {0, 0, 1, 0, 1, 31},   // no size
        {0, 4, 8, 0, 1, 31},   // below what the record needs
        {0, 8, 1, 28, 1, 85},  // the fetch fails
    };
    for (const Case &c : cases) {
        toka_reset_last_status();
        FwBuffer out;
        const uint32_t result = sized_fetch(
            out,
            [&](uint16_t *size) {
                *size = c.size;
                return c.query_result;
            },
            [&](uint8_t *buffer, uint16_t size) {
                // The fetch must be offered exactly the size that the query reported.
                EXPECT_EQ(size, c.size);
                std::memset(buffer, 0xA5, size);
                return c.fetch_result;
            },
            fetch_failed, c.min_size);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(toka_last_status_code, c.status);
        EXPECT_EQ(out.ok(), c.result == 0);
        if (c.result == 0) {
            // Stops the test here on a wrong size, because the next line reads the last byte.
            // Finding 0xA5 there shows that the record was filled to its end.
            ASSERT_EQ(out.size(), c.size);
            EXPECT_EQ(out.data()[c.size - 1], 0xA5);
        }
    }
}

TEST(StatusCatalogueTest, EveryMessageStandsOnceAndFitsTheStatusText) {
    size_t count = 0;
    const toka::status::Entry *const *entries = toka::status::catalogue(&count);
    ASSERT_GT(count, 0u);
    std::set<std::string> texts;
    for (size_t i = 0; i < count; ++i) {
        const toka::status::Entry &e = *entries[i];
        // The string functions below cannot take a null text, so the test ends here if there is
        // one.
        ASSERT_NE(e.text, nullptr);
        // Code 0 is what a reset leaves behind, so an entry with it would look like no status.
        EXPECT_NE(e.code, 0u) << e.text;
        EXPECT_LT(std::strlen(e.text), 600u) << e.text;
        // A dump hands its whole text over as "%s": that form may stand under several codes.
        const bool format_only = std::strcmp(e.text, "%s") == 0;
        // insert() reports false in its second member for a text already in the set. Texts must be
        // unique, codes need not be.
        EXPECT_TRUE(format_only || texts.insert(e.text).second) << "written twice: " << e.text;
    }
}

TEST(StatusCatalogueTest, SettingAnEntrySetsItsCodeAndMessage) {
    toka_set_status(toka::status::NoMemory);
    EXPECT_EQ(toka_last_status_code, 16u);
    EXPECT_STREQ(toka_last_status_string,
                 "Memory allocation failed. Please check for low memory conditions.");
    // This entry's text holds two number formats, which the fmt variant fills in; the plain one
    // above takes a text without arguments.
    toka_set_status_fmt(toka::status::OutOfRange, 1, 65535);
    EXPECT_EQ(toka_last_status_code, 7u);
    EXPECT_STREQ(toka_last_status_string, "Value out of range. Valid range is from 1 to 65535.");
    // Leaves no status behind for a test that runs later in the same process.
    toka_reset_last_status();
}

}  // namespace
