/*
 * Checks the helpers that split text into fields and convert hex digits, IP addresses and MAC
 * addresses between text and bytes, along with the one that sets the mode of persisted files. Most
 * tests walk a table of inputs and expected results and name the current case through
 * SCOPED_TRACE. Buffers are filled beforehand with a marker such as 'X' or 0xEE, so a write beyond
 * the allowed length shows up. Where a helper returns allocated memory, toka_counter is compared
 * with its value before the calls to prove that everything was freed.
 */
#include "backend/conversions.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>

#include "engine/node.h"
#include "support/host_testing.h"

namespace {

// Copies the field and frees the original with toka_dfree, so the tables can compare by value and
// the allocation count returns to its start. Null becomes nullopt, which keeps "no such field"
// apart from an empty field.
std::optional<std::string> take(char *field) {
    if (field == nullptr) return std::nullopt;
    std::string copy = field;
    toka_dfree(field);
    return copy;
}

TEST(ConversionsTest, SplitOverwritesEveryDelimiter) {
    char text[] = "a,b;;c";
    EXPECT_EQ(backend_split(text, ",;"), 3u);
    // Comparing seven bytes looks beyond the first terminator, where a string comparison would
    // stop after "a".
    EXPECT_EQ(std::memcmp(text, "a\0b\0\0c", 7), 0);
    char empty[] = "";
    EXPECT_EQ(backend_split(empty, ","), 0u);
    EXPECT_EQ(backend_split(nullptr, ","), 0u);
}

TEST(ConversionsTest, FieldReadersCountOrSkipEmptyFields) {
    struct Case {
        const char *text;
        int32_t n;
        const char *delimiters;
        // Fields are numbered from 1. In "/a//b" the leading delimiter makes an empty field 1 for
        // both readers. parse_file then counts "a", "" and "b", so its field 3 is empty, while
        // toka_parse skips the inner empty field and gives "b" for 3.
        std::optional<std::string> parse_file, toka_parse;
    } cases[] = {
        {"a,b", 1, ",", "a", "a"},
        {"ab", 1, ",", std::nullopt, std::nullopt},  // no delimiter: not even field 1
        {"a,b\n", 2, ",", "b", "b"},
        {"a,,b", 2, ",", "", "b"},
        {"a,,b", 3, ",", "b", std::nullopt},
        {"/a//b", 3, "/", "", "b"},
        {"/a/b/", 4, "/", "", std::nullopt},
        {"a,b", 3, ",", std::nullopt, std::nullopt},
        {"a,b", 0, ",", std::nullopt, std::nullopt},
        {"key = \"vmnic10\"", 2, "\"", "vmnic10", "vmnic10"},
        {"0000:05:00.0", 3, ":.", "00", "00"},
    };
    int32_t baseline = toka_counter;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.text) + " field " + std::to_string(c.n));
        EXPECT_EQ(take(parse_file(c.text, c.n, c.delimiters)), c.parse_file);
        EXPECT_EQ(take(toka_parse(c.text, c.n, c.delimiters)), c.toka_parse);
    }
    EXPECT_EQ(parse_file(nullptr, 1, ","), nullptr);
    // Equal counts show that the work copies were freed as well, including in the cases that found
    // no field.
    EXPECT_EQ(toka_counter, baseline);
}

TEST(ConversionsTest, FieldReadersGiveNullWhenAllocationFails) {
    int32_t baseline = toka_counter;
    toka_fail_allocation(2);  // the work copy succeeds, the result copy fails
    EXPECT_EQ(parse_file("a,b", 2, ","), nullptr);
    toka_fail_allocation(0);
    // The work copy made before the failure must have been freed, or the count would stay one
    // above the baseline.
    EXPECT_EQ(toka_counter, baseline);
}

TEST(ConversionsTest, GetFieldAlwaysTerminatesItsDestination) {
    struct Case {
        const char *source;
        int32_t length;
        // The result is 1 where the text starts with the delimiter, as in ",abc". An empty source
        // also yields an empty field but gives 0. A field cut short is not reported: "abc,d" into
        // 3 bytes stores "ab" and returns 0.
        int32_t result;
        std::string field;
    } cases[] = {
        {"abc,d", 2, 0, "a"},  // cut short: one character and the terminator
        {"abc,d", 4, 0, "abc"}, {"abc,d", 3, 0, "ab"}, {",abc", 8, 1, ""},
        {"", 8, 0, ""},         {"abc", 8, 0, "abc"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.source) + " into " + std::to_string(c.length));
        char destination[16];
        std::memset(destination, 'X', sizeof destination);
        EXPECT_EQ(get_field(c.source, ',', destination, c.length), c.result);
        EXPECT_EQ(std::string(destination), c.field);
        // The unused rest of the destination is filled with zeros up to the given length, not just
        // ended by a single terminator.
        for (int32_t i = static_cast<int32_t>(c.field.size()); i < c.length; ++i)
            EXPECT_EQ(destination[i], '\0');
        EXPECT_EQ(destination[c.length], 'X');  // nothing past the given length
    }
}

TEST(ConversionsTest, CountsAndHexChecks) {
    // Matches do not overlap. "aa" occurs at offsets 0, 1 and 2 of "aaaa", but the search resumes
    // behind each match and so counts 2.
    EXPECT_EQ(word_count("aaaa", "aa"), 2u);
    EXPECT_EQ(word_count("vmnic0 vmnic1", "vmnic"), 2u);
    EXPECT_EQ(word_count("abc", ""), 0u);
    EXPECT_EQ(word_count(nullptr, "a"), 0u);

    // With length 0 no character is looked at, so even "zz" passes.
    EXPECT_EQ(is_hex("zz", 0), 1);
    // A 0x prefix is refused, because x is not itself a hex digit.
    EXPECT_EQ(is_hex("0x1", 3), 0);
    EXPECT_EQ(is_hex("09afAF", 6), 1);
    EXPECT_EQ(is_hex("ab", 3), 0);  // the terminator is not a digit
}

TEST(ConversionsTest, HexTextToBytes) {
    struct Case {
        const char *text;
        int32_t length;
        // Lists exactly the bytes that get written; the one after them must keep its 0xEE. Digits
        // are taken in pairs and an odd last digit is dropped, so five digits of "0a1B2" give two
        // bytes and one digit gives none. In "G11G" the pairs are read separately: "G1" gives 0
        // and "1G" gives 1.
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"0a1B2", 5, {0x0A, 0x1B}},
        {"G11G", 4, {0x00, 0x01}},  // conversion stops at the first non-digit
        {"ff", 1, {}},
        {"ab", 4, {0xAB, 0x00}},  // past the end of the text reads as nothing
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        uint8_t out[8];
        std::memset(out, 0xEE, sizeof out);
        EXPECT_EQ(convert_hex_to_bin(c.text, c.length, out), 0);
        EXPECT_EQ(std::vector<uint8_t>(out, out + c.bytes.size()), c.bytes);
        EXPECT_EQ(out[c.bytes.size()], 0xEE);
    }
    uint8_t out[2];
    EXPECT_EQ(convert_hex_to_bin(nullptr, 2, out), -1);
    EXPECT_EQ(convert_hex_to_bin("00", 2, nullptr), -1);
}

TEST(ConversionsTest, IPv6TextToBytesStopsAtSixteenBytes) {
    const uint8_t expected[16] = {0xFE, 0x80, 0,    0,    0,    0,    0,    0,
                                  0x02, 0x0A, 0xBC, 0xFF, 0xFE, 0x01, 0x23, 0x45};
    for (const char *text :
         {"FE80:0000:0000:0000:020A:BCFF:FE01:2345", "fe80:0000:0000:0000:020a:bcff:fe01:2345"}) {
        SCOPED_TRACE(text);
        // The text is copied to a writable buffer because StrToU8IPv6 takes a non-const string and
        // can change it, as the empty case below shows.
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%s", text);
        uint8_t out[16] = {};
        StrToU8IPv6(buffer, out);
        EXPECT_EQ(std::memcmp(out, expected, 16), 0);
    }

    uint8_t guarded[20];
    std::memset(guarded, 0xEE, sizeof guarded);
    // Ten groups would make 20 bytes. Conversion has to end with the eighth, so byte 15 is 0x88
    // and byte 16 keeps the marker.
    char longer[] = "1111:2222:3333:4444:5555:6666:7777:8888:9999:AAAA";
    StrToU8IPv6(longer, guarded);
    EXPECT_EQ(guarded[15], 0x88);
    EXPECT_EQ(guarded[16], 0xEE);

    // Empty text is replaced by "0::" in the caller's own buffer, which therefore needs room for
    // four characters.
    char empty[4] = "";
    uint8_t zero[16] = {};
    StrToU8IPv6(empty, zero);
    EXPECT_STREQ(empty, "0::");
    EXPECT_EQ(zero[0], 0);
}

// The first run of zero groups is the one shortened, even if it is a single group and a longer run
// follows: ab:100:0:c:0:0:0:0 becomes ab:100::c:0:0:0:0. A run at the start keeps one 0 in front,
// a single zero group at the end leaves a lone colon, and an address of zeros alone becomes empty
// text.
TEST(ConversionsTest, IPv6BytesToShortenedText) {
    struct Case {
        std::vector<uint16_t> groups;
        const char *text;
    } cases[] = {
        {{0xfe80, 0, 0, 0, 0, 0, 0, 1}, "fe80::1"},
        {{0, 0, 0, 0, 0, 0, 0, 1}, "0::1"},
        {{0x2001, 0xdb8, 0, 0, 1, 0, 0, 1}, "2001:db8::1:0:0:1"},
        {{1, 0, 0, 0, 0, 0, 0, 0}, "1::"},
        {{1, 2, 3, 4, 5, 6, 7, 0}, "1:2:3:4:5:6:7:"},
        {{0, 0, 0, 0, 0, 0, 0, 0}, ""},
        {{0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff},
         "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"},
        {{0x00ab, 0x0100, 0, 0x000c, 0, 0, 0, 0}, "ab:100::c:0:0:0:0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        uint8_t bytes[16];
        for (int i = 0; i < 8; ++i) {
            // The high byte goes first, so 0xfe80 is stored as fe, 80, the network order of an
            // IPv6 address.
            bytes[2 * i] = static_cast<uint8_t>(c.groups[i] >> 8);
            bytes[2 * i + 1] = static_cast<uint8_t>(c.groups[i]);
        }
        // Eight groups of four digits and seven colons take 39 characters plus the terminator. The
        // 41st byte is the guard checked below.
        char text[41];
        std::memset(text, 'X', sizeof text);
        U8IPv6ToStr(bytes, text);
        EXPECT_STREQ(text, c.text);
        EXPECT_EQ(text[40], 'X');
    }
}

TEST(ConversionsTest, AddressRecordsToText) {
    const uint8_t ipv4[16] = {10, 1, 2, 3};
    const uint8_t link_local[16] = {0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    const uint8_t zero[16] = {};
    struct Case {
        const uint8_t *address;
        uint32_t type;
        const char *text;
    } cases[] = {
        {ipv4, 0, "0.0.0.0"},  {ipv4, 1, "10.1.2.3"},
        {ipv4, 4, "10.1.2.3"}, {link_local, 16, "FE80:0000:0000:0000:0000:0000:0000:0001"},
        {zero, 16, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        char text[41];
        std::memset(text, 'X', sizeof text);
        ipaddr_to_string(c.address, text, c.type);
        EXPECT_STREQ(text, c.text);
        EXPECT_EQ(text[40], 'X');
    }
}

TEST(ConversionsTest, CopiesAndShifts) {
    const uint8_t source[16] = {1, 2, 3, 250, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255};
    uint8_t bytes[16] = {};
    copy_U8IP(bytes, source);
    EXPECT_EQ(std::memcmp(bytes, source, 16), 0);
    // Each byte is widened to a word of its own, so 16 words are needed, not 4.
    uint32_t words[16] = {};
    copy_U32IP(words, source);
    EXPECT_EQ(words[3], 250u);
    EXPECT_EQ(words[15], 255u);

    // A plain C++ shift of a 32-bit value by 32 or more is undefined; the helper gives 0 for it.
    EXPECT_EQ(ULShl(1, 32), 0u);
    EXPECT_EQ(ULShl(1, 40), 0u);
    EXPECT_EQ(ULShr(0x80000000u, 31), 1u);
    EXPECT_EQ(ULShr(0x80000000u, 0), 0x80000000u);
    EXPECT_EQ(ULShl(3, 4), 48u);
}

TEST(ConversionsTest, MacSeparatorsAreSwappedWithinTheDestination) {
    char out[18];
    EXPECT_EQ(TOKA_convert_mac_addr("00-11-22-33-44-55", '-', out, ':', sizeof out), 0u);
    EXPECT_STREQ(out, "00:11:22:33:44:55");

    // A MAC address takes 17 characters and a terminator, so 17 bytes are one too few. The call
    // then fails and leaves an empty string instead of a cut address.
    char small[17];
    std::memset(small, 'X', sizeof small);
    EXPECT_EQ(TOKA_convert_mac_addr("00-11-22-33-44-55", '-', small, ':', sizeof small), 1u);
    EXPECT_STREQ(small, "");
    EXPECT_EQ(TOKA_convert_mac_addr(nullptr, '-', out, ':', sizeof out), 1u);
    EXPECT_EQ(TOKA_convert_mac_addr("00", '-', nullptr, ':', 4), 1u);
}

TEST(ConversionsTest, PersistedFilesGetTheirModeWithoutFollowingLinks) {
    toka::host::testing::TempRoot root;
    toka::host::testing::ScopedHost host(root.path());
    ASSERT_TRUE(root.write("/scratch/Tarvek/savetgt.txt", "x"));
    ASSERT_TRUE(root.write("/scratch/Tarvek/config_prof.txt", "x"));
    ASSERT_TRUE(root.write("/scratch/other", "x"));
    ASSERT_EQ(chmod(root.real("/scratch/Tarvek/savetgt.txt").c_str(), 0666), 0);
    ASSERT_EQ(chmod(root.real("/scratch/Tarvek/config_prof.txt").c_str(), 0600), 0);
    ASSERT_EQ(chmod(root.real("/scratch/other").c_str(), 0666), 0);
    // The link carries the name of a persisted file but leads to /scratch/other. If the mode were
    // set through it, that file would lose the 0666 checked below.
    ASSERT_EQ(symlink(root.real("/scratch/other").c_str(), root.real("/scratch/Tarvek/savestp.txt").c_str()),
              0);

    TOKA_change_permissions_file("/scratch/Tarvek/savetgt.txt");
    TOKA_change_permissions_file("/scratch/Tarvek/config_prof.txt");
    TOKA_change_permissions_file("/scratch/Tarvek/savestp.txt");
    TOKA_change_permissions_file("/scratch/Tarvek/absent.txt");

    // A failed stat leaves st zeroed, so a missing file reads as mode 0 and cannot pass for one of
    // the expected modes.
    auto mode = [&](const char *path) {
        struct stat st = {};
        ::stat(root.real(path).c_str(), &st);
        return st.st_mode & 0777;
    };
    EXPECT_EQ(mode("/scratch/Tarvek/savetgt.txt"), 0600u);  // holds secrets
    EXPECT_EQ(mode("/scratch/Tarvek/config_prof.txt"), 0644u);
    EXPECT_EQ(mode("/scratch/other"), 0666u);
    EXPECT_FALSE(root.exists("/scratch/Tarvek/absent.txt"));
}

}  // namespace
