#include "backend/toolkit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <set>
#include <string>

#include "engine/status.h"

namespace {

using toka::backend::read_number;
using toka::backend::read_number64;

// The one number rule every handler reads by: the engine's integer forms, without blanks or a sign.
TEST(ToolkitTest, ReadNumberTakesTheEngineFormsOnly) {
    struct Case {
        const char *text;
        int base;
        std::optional<uint32_t> value;
    } cases[] = {
        {"0", 0, 0u},
        {"12", 0, 12u},
        {"0x1F", 0, 31u},
        {"0X1f", 0, 31u},
        {"017", 0, 15u},
        {"4294967295", 0, 4294967295u},
        {"0xFFFFFFFF", 0, 4294967295u},
        {"4294967296", 0, std::nullopt},
        {"0x100000000", 0, std::nullopt},
        {"", 0, std::nullopt},
        {" 12", 0, std::nullopt},
        {"\t12", 0, std::nullopt},
        {"12 ", 0, std::nullopt},
        {"+12", 0, std::nullopt},
        {"-1", 0, std::nullopt},
        {"12a", 0, std::nullopt},
        {"0x", 0, std::nullopt},
        {"08", 0, std::nullopt},
        {"x12", 0, std::nullopt},
        {"ff", 16, 255u},
        {"0xff", 16, 255u},
        {" ff", 16, std::nullopt},
        {"-ff", 16, std::nullopt},
        {"fg", 16, std::nullopt},
        {"010", 10, 10u},
        {"1a", 10, std::nullopt},
    };
    for (const Case &c : cases) {
        uint32_t value = 7;
        const bool ok = read_number(c.text, c.base, &value);
        EXPECT_EQ(ok, c.value.has_value()) << "'" << c.text << "' base " << c.base;
        EXPECT_EQ(value, c.value.value_or(7u))
            << "'" << c.text << "': a refused text leaves the output alone";
    }
    uint32_t value = 0;
    EXPECT_TRUE(read_number("0x10", &value));
    EXPECT_EQ(value, 16u);
    EXPECT_FALSE(read_number(nullptr, &value));

    uint64_t wide = 0;
    EXPECT_TRUE(read_number64("ffffffffffffffff", 16, &wide));
    EXPECT_EQ(wide, ~0ull);
    EXPECT_FALSE(read_number64("1ffffffffffffffff", 16, &wide));
    EXPECT_FALSE(read_number64(" 1", 16, &wide));
}

// A name compared with many texts answers what same_text answers for each of them.
TEST(ToolkitTest, SameTextAsAnswersAsSameText) {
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
        for (const char *text : texts)
            EXPECT_EQ(same(text), toka::backend::same_text(text, wanted))
                << (wanted ? wanted : "NULL") << " against " << (text ? text : "NULL");
        for (const char *text : texts) {
            if (text == nullptr || wanted == nullptr) continue;
            EXPECT_EQ(same(std::string_view(text)), toka::backend::same_text(std::string_view(text), wanted))
                << wanted << " against the view of " << text;
        }
    }
}

TEST(ToolkitTest, SizedFetchGivesOneStatusForEachKindOfFailure) {
    using toka::backend::FwBuffer;
    using toka::backend::sized_fetch;
    const toka::status::Entry fetch_failed{85, "the fetch failed"};
    struct Case {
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
                EXPECT_EQ(size, c.size);
                std::memset(buffer, 0xA5, size);
                return c.fetch_result;
            },
            fetch_failed, c.min_size);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(toka_last_status_code, c.status);
        EXPECT_EQ(out.ok(), c.result == 0);
        if (c.result == 0) {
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
        ASSERT_NE(e.text, nullptr);
        EXPECT_NE(e.code, 0u) << e.text;
        EXPECT_LT(std::strlen(e.text), 600u) << e.text;
        // A dump hands its whole text over as "%s": that form may stand under several codes.
        const bool format_only = std::strcmp(e.text, "%s") == 0;
        EXPECT_TRUE(format_only || texts.insert(e.text).second) << "written twice: " << e.text;
    }
}

TEST(StatusCatalogueTest, SettingAnEntrySetsItsCodeAndMessage) {
    toka_set_status(toka::status::NoMemory);
    EXPECT_EQ(toka_last_status_code, 16u);
    EXPECT_STREQ(toka_last_status_string,
                 "Memory allocation failed. Please check for low memory conditions.");
    toka_set_status_fmt(toka::status::OutOfRange, 1, 65535);
    EXPECT_EQ(toka_last_status_code, 7u);
    EXPECT_STREQ(toka_last_status_string, "Value out of range. Valid range is from 1 to 65535.");
    toka_reset_last_status();
}

}  // namespace
