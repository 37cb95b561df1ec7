// The text checks: IPv4 with its modes, IPv6 with its full form, MAC, the number reader, iSCSI names,
// and the engine's value checks behind toka_validate.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/status.h"
#include "engine/tree.h"
#include "engine/validators.h"

namespace {

struct Buffer {
    // The text must be shorter than 256 bytes: the copy is not bounded, and the zero fill supplies
    // the NUL. Tests make a new Buffer for each call because some checks rewrite the text in
    // place.
    explicit Buffer(const std::string &text) {
        std::memset(bytes, 0, sizeof bytes);
        std::memcpy(bytes, text.data(), text.size());
    }
    char bytes[256];
    std::string str() const { return std::string(bytes, strnlen(bytes, sizeof bytes)); }
};

// ---- IPv4 ---------------------------------------------------------------------------------------

struct Ipv4Case {
    // In this table 1 means accepted and 0 refused, the reverse of the IPv6 and toka_validate
    // results below, where 0 means valid.
    const char *text;
    // Expected result in modes 0 to 6.
    uint32_t by_mode[7];
};

TEST(ValidateIPAddress, JudgesFormAndEachModesRule) {
    const Ipv4Case cases[] = {
        {"0.0.0.0", {0, 0, 0, 0, 1, 0, 1}},
        {"255.255.255.255", {1, 0, 0, 0, 1, 1, 1}},
        {"0.1.2.3", {1, 1, 1, 1, 1, 0, 1}},
        {"224.0.0.1", {1, 1, 1, 0, 1, 0, 1}},
        {"0.0.1.2", {1, 0, 0, 0, 1, 0, 1}},
        {"127.0.0.1", {1, 0, 0, 0, 1, 0, 1}},
        {"255.1.1.1", {1, 0, 0, 0, 1, 0, 1}},
        {"10.1.2.0", {1, 1, 0, 1, 1, 0, 1}},
        {"10.1.2.255", {1, 1, 0, 0, 1, 0, 1}},
        {"248.1.2.3", {1, 1, 1, 1, 1, 0, 1}},
        {"247.1.2.3", {1, 1, 1, 0, 1, 0, 1}},
        {"255.255.254.0", {1, 0, 0, 0, 1, 1, 1}},
        {"255.255.255.254", {1, 0, 0, 0, 1, 1, 1}},
        {"128.0.0.0", {1, 1, 0, 1, 1, 1, 1}},
        {"255.255.254.252", {1, 0, 0, 0, 1, 0, 1}},
        {"255.254.254.0", {1, 0, 0, 0, 1, 0, 1}},
        {"255.0.255.0", {1, 0, 0, 0, 1, 0, 1}},
        {"01.02.03.004", {1, 1, 1, 1, 1, 0, 1}},
        {".1.2.3", {1, 1, 1, 1, 1, 0, 1}},
        // Form errors fail in every mode.
        {"1.2.3.4.5", {0, 0, 0, 0, 0, 0, 0}},
        {"1.2.3.", {0, 0, 0, 0, 0, 0, 0}},
        {"1..2.3", {0, 0, 0, 0, 0, 0, 0}},
        {"1.2.3.4 ", {0, 0, 0, 0, 0, 0, 0}},
        {"256.1.1.1", {0, 0, 0, 0, 0, 0, 0}},
        {"1.2.3", {0, 0, 0, 0, 0, 0, 0}},
        {"a.b.c.d", {0, 0, 0, 0, 0, 0, 0}},
        {"", {0, 0, 0, 0, 0, 0, 0}},
        // An over-long text is refused, never judged by its first 15 characters.
        {"192.168.100.2001", {0, 0, 0, 0, 0, 0, 0}},
        {"010.001.002.0031", {0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Ipv4Case &c : cases) {
        for (uint32_t mode = 0; mode < 7; ++mode) {
            Buffer text(c.text);
            uint8_t out[4] = {};
            EXPECT_EQ(validateIPAddress(text.bytes, out, mode), c.by_mode[mode])
                << c.text << " mode " << mode;
            EXPECT_EQ(text.str(), c.text) << "the text itself is never changed";
        }
    }
    uint8_t out[4] = {};
    EXPECT_EQ(validateIPAddress(nullptr, out, 4), 0u);
}

TEST(ValidateIPAddress, StoresTheGroupsReadAndNeverMoreThanFourBytes) {
    // The nines are markers. The text is refused for its fifth group, yet the first four are
    // already stored, so a caller must not expect out to be untouched after a failure.
    uint8_t out[6] = {9, 9, 9, 9, 9, 9};
    char five[] = "1.2.3.4.5";
    EXPECT_EQ(validateIPAddress(five, out, 4), 0u);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[3], 4);
    EXPECT_EQ(out[4], 9) << "nothing beyond out[3]";

    uint8_t ok[4] = {};
    char leading_zeros[] = "01.02.03.004";
    ASSERT_EQ(validateIPAddress(leading_zeros, ok, 4), 1u);
    EXPECT_EQ(ok[0], 1);
    EXPECT_EQ(ok[1], 2);
    EXPECT_EQ(ok[2], 3);
    EXPECT_EQ(ok[3], 4);
    // An empty first group reads as 0, while an empty group further in is refused. The array still
    // holds 1, 2, 3, 4 from the call before, so the 0 and the 3 show that it was written again.
    char empty_first[] = ".1.2.3";
    ASSERT_EQ(validateIPAddress(empty_first, ok, 4), 1u);
    EXPECT_EQ(ok[0], 0);
    EXPECT_EQ(ok[3], 3);
}

// ---- IPv6 ---------------------------------------------------------------------------------------

struct Ipv6Case {
    const char *text;
    uint32_t result;
    const char *after;  // the buffer afterwards
};

// In "1:2::7:8" the double colon stands for the four missing groups. The rows that begin with a
// colon are all refused, so "::1" fails although "1::" passes. A single trailing colon after seven
// groups counts as an eighth group of 0, while a double one there is refused.
TEST(ValidateIPv6Address, RewritesAValidTextIntoItsFullFormAndLeavesARefusedOneAsWritten) {
    const Ipv6Case cases[] = {
        {"fe80::1", 0, "FE80:0000:0000:0000:0000:0000:0000:0001"},
        {"1::", 0, "0001:0000:0000:0000:0000:0000:0000:0000"},
        {"1:2:3:4:5:6:7:", 0, "0001:0002:0003:0004:0005:0006:0007:0000"},
        {"abcd:ef01:fedc:ba98:abcd:ef01:fedc:ba98", 0, "ABCD:EF01:FEDC:BA98:ABCD:EF01:FEDC:BA98"},
        {"1:0:0:0:0:0:0:a", 0, "0001:0000:0000:0000:0000:0000:0000:000A"},
        {"1:2::7:8", 0, "0001:0002:0000:0000:0000:0000:0007:0008"},
        {"::1", 6, "::1"},
        {"::", 6, "::"},
        {":1:2:3:4:5:6:7:8", 6, ":1:2:3:4:5:6:7:8"},
        {"1:2:3:4:5:6:7::", 6, "1:2:3:4:5:6:7::"},
        {"1::2:3:4:5:6:7:8", 6, "1::2:3:4:5:6:7:8"},
        {"1::2::3", 6, "1::2::3"},
        {"1:::2", 6, "1:::2"},
        {"1:2:3", 6, "1:2:3"},
        {"g::1", 6, "g::1"},
        {"abcde::1", 6, "abcde::1"},
        {"1:2:3:4:5:6:7:8:9", 6, "1:2:3:4:5:6:7:8:9"},
        {"::ffff:1.2.3.4", 6, "::ffff:1.2.3.4"},
        {"1.2.3.4", 6, "1.2.3.4"},
        {"", 6, ""},
    };
    for (const Ipv6Case &c : cases) {
        Buffer a(c.text);
        EXPECT_EQ(validateIPv6Address(a.bytes), c.result) << c.text;
        EXPECT_EQ(a.str(), c.after) << c.text;
        Buffer b(c.text);
        EXPECT_EQ(toka_validate_ipv6(b.bytes), c.result) << c.text;
        EXPECT_EQ(b.str(), c.after) << c.text;
    }
}

TEST(ValidateIPv6Address, TheRewriteStaysWithinFortyBytes) {
    // Eight groups of four digits and seven colons make 39 characters, and the NUL is the fortieth
    // byte. The 48-byte array leaves eight marker bytes behind that. A caller must therefore
    // provide 40 bytes even for a text as short as "1::".
    char text[48];
    std::memset(text, 0x5A, sizeof text);
    std::memcpy(text, "1::", 4);
    ASSERT_EQ(validateIPv6Address(text), 0u);
    EXPECT_EQ(text[39], '\0');
    EXPECT_EQ(text[40], 0x5A);
}

// ---- MAC and the number reader ------------------------------------------------------------------

struct MacCase {
    const char *text;
    uint32_t result;
    uint8_t out[6];
};

// Each group has one or two digits, and the separators may be mixed. As with IPv4, an empty first
// group reads as 0 but a later one is refused. Six groups of two digits and five separators give
// the limit of 17 characters, which the trailing space in the last row exceeds.
TEST(ValidateMACAddress, AcceptsSixHexGroupsWithEitherSeparator) {
    const MacCase cases[] = {
        {"00-11-22-33-44-55", 1, {0x00, 0x11, 0x22, 0x33, 0x44, 0x55}},
        {"00:11-22:33-44:55", 1, {0x00, 0x11, 0x22, 0x33, 0x44, 0x55}},
        {"aA:bB:cc:DD:e:F", 1, {0xAA, 0xBB, 0xCC, 0xDD, 0x0E, 0x0F}},
        {":1:2:3:4:5", 1, {0, 1, 2, 3, 4, 5}},
        {"1::3:4:5:6", 0, {}},
        {"001:2:3:4:5:6", 0, {}},
        {"1:2:3:4:5:", 0, {}},
        {"1:2:3:4:5", 0, {}},
        {"001122334455", 0, {}},
        {"", 0, {}},
        // Only hexadecimal digits, and no text beyond 17 characters: no other address may pass.
        {"zz:11:22:33:44:55", 0, {}},
        {"1g:11:22:33:44:55", 0, {}},
        {"00:11:22:33:44:55:66", 0, {}},
        {"00:11:22:33:44:55 ", 0, {}},
    };
    for (const MacCase &c : cases) {
        Buffer text(c.text);
        uint8_t out[8] = {};
        EXPECT_EQ(validateMACAddress(text.bytes, out), c.result) << c.text;
        // A refused text may leave some groups in out, as the next test shows, so the bytes are
        // compared for accepted rows only.
        if (c.result == 1) {
            EXPECT_EQ(std::memcmp(out, c.out, 6), 0) << c.text;
        }
        EXPECT_EQ(text.str(), c.text) << "the text itself is never changed";
    }
}

TEST(ValidateMACAddress, NeverStoresMoreThanSixBytes) {
    uint8_t out[8] = {0, 0, 0, 0, 0, 0, 0x77, 0x77};
    char seven[] = "1:2:3:4:5:6:7";
    EXPECT_EQ(validateMACAddress(seven, out), 0u);
    EXPECT_EQ(out[5], 6);
    EXPECT_EQ(out[6], 0x77);
}

// No error is reported: an empty text, "8" in base 8 and "ff" in base 1 give 0, the same as a real
// zero, so a caller that must tell them apart has to check the digits itself. "zz" in base 36 is
// 35 * 36 + 35 = 1295, and "777" in base 8 is 448 + 56 + 7 = 511.
TEST(Convert, ReadsDigitsOfTheBaseAndStopsAtTheFirstOther) {
    struct Case {
        const char *text;
        int32_t base;
        uint32_t value;
    } cases[] = {
        {"ff", 16, 255}, {"1g", 16, 1},   {"zz", 36, 1295}, {"", 16, 0},
        {"12x", 10, 12}, {"777", 8, 511}, {"8", 8, 0},      {"ff", 1, 0},
    };
    for (const Case &c : cases) {
        Buffer text(c.text);
        EXPECT_EQ(convert(text.bytes, c.base), c.value) << c.text << " base " << c.base;
    }
    // The text has to be a writable array, because the digits are replaced in place and cannot be
    // read as text again: 'a' becomes the byte 10 and '1' the byte 1.
    char scratch[] = "a1";
    convert(scratch, 16);
    EXPECT_EQ(scratch[0], 10) << "digits read are overwritten with their values";
    EXPECT_EQ(scratch[1], 1);
}

// ---- iSCSI names --------------------------------------------------------------------------------

TEST(ValidateISCSIName, LowersAValidNameAndSetsStatus30ForAnInvalidOne) {
    const char kMessage[] = "Invalid iSCSI name. Please use valid iSCSI name as per RFC 3722.";
    struct Case {
        std::string name;
        uint32_t result;
        std::string out;
    } cases[] = {
        {"IQN.X", 0, "iqn.x"},
        {"iqn.2001-04.com.example:Storage.Disk2", 0, "iqn.2001-04.com.example:storage.disk2"},
        {std::string(223, 'a'), 0, std::string(223, 'a')},
        {std::string(224, 'a'), 1, ""},
        {"a_b", 1, ""},
        {"a b", 1, ""},
        {"", 1, ""},
    };
    for (const Case &c : cases) {
        // Without the reset, the code 30 of one row could satisfy the next refused row or spoil
        // the next valid one.
        toka_reset_last_status();
        char name[300] = {};
        std::memcpy(name, c.name.data(), c.name.size());
        // Exactly enough for the longest valid name, 223 characters and the NUL; a name of 224 is
        // refused.
        char out[224] = {};
        EXPECT_EQ(validateISCSIName(name, out), c.result) << c.name;
        uint32_t code = 0;
        char text[600] = {};
        toka_get_last_status(&code, text);
        if (c.result == 0) {
            EXPECT_EQ(std::string(out), c.out);
            EXPECT_EQ(code, 0u);
        } else {
            EXPECT_EQ(code, 30u) << c.name;
            EXPECT_STREQ(text, kMessage);
        }
    }
    char out[224];
    EXPECT_EQ(validateISCSIName(nullptr, out), 1u);
}

// ---- the engine's value checks ------------------------------------------------------------------

struct ValueCase {
    uint8_t type;
    const char *valid;
    // Bounds on the length for a string and on the value for an integer.
    int32_t min, max;
    const char *value;
    // 0 is accepted, 8 a wrong length, 7 a number out of range and 6 any other refusal.
    uint32_t result;
    const char *after;  // nullptr: unchanged
};

// An integer takes its base from its prefix: "012" is octal, 1 * 8 + 2 = 10, and is handed on as
// "10", while "08" is malformed because 8 is no octal digit. A number too large for 32 bits counts
// as out of range, not as malformed, so 2147483648 gives 7 even with the widest bounds.
TEST(TokaValidate, ChecksEachValueType) {
    const ValueCase cases[] = {
        // string: length bounds
        {VT_STRING, "", 5, 32, "abcd", 8, nullptr},
        {VT_STRING, "", 5, 32, "abcde", 0, nullptr},
        {VT_STRING, "", 5, 32, "abcdefghijklmnopqrstuvwxyz012345", 0, nullptr},
        {VT_STRING, "", 5, 32, "abcdefghijklmnopqrstuvwxyz0123456", 8, nullptr},
        // integer: base detection, trailing text, range
        {VT_INTEGER, "", 1, 10, "10", 0, nullptr},
        // an accepted integer is handed on as plain decimal, a refused one as it was written
        {VT_INTEGER, "", 1, 10, "0x0A", 0, "10"},
        {VT_INTEGER, "", 1, 10, "012", 0, "10"},
        {VT_INTEGER, "", 1, 10, " +5", 0, "5"},
        {VT_INTEGER, "", -10, 10, "\t-0x0a", 0, "-10"},
        {VT_INTEGER, "", -10, 10, "-0", 0, "0"},
        {VT_INTEGER, "", 1, 10, "11", 7, nullptr},
        {VT_INTEGER, "", 1, 10, "0", 7, nullptr},
        {VT_INTEGER, "", 1, 10, "5 ", 6, nullptr},
        {VT_INTEGER, "", 1, 10, "", 6, nullptr},
        {VT_INTEGER, "", 1, 10, "1e3", 6, nullptr},
        {VT_INTEGER, "", 1, 10, "08", 6, nullptr},
        {VT_INTEGER, "", 1, 10, "abc", 6, nullptr},
        {VT_INTEGER, "", 1, 10, "12345678901", 7, nullptr},
        {VT_INTEGER, "", INT32_MIN, INT32_MAX, "2147483648", 7, nullptr},
        {VT_INTEGER, "", INT32_MIN, INT32_MAX, "-2147483648", 0, nullptr},
        // IPv4 address, with IPv6 taken by the colon
        {VT_IPV4, "", 0, 0, "10.1.2.3", 0, nullptr},
        {VT_IPV4, "", 0, 0, "0.1.2.3", 0, nullptr},
        {VT_IPV4, "", 0, 0, "1..2.3", 0, "1.0.2.3"},
        {VT_IPV4, "", 0, 0, " +10.04.4.4", 0, "10.4.4.4"},
        {VT_IPV4, "", 0, 0, "-1.2.3.4", 0, nullptr},
        {VT_IPV4, "", 0, 0, "224.0.0.1", 0, nullptr},
        {VT_IPV4, "", 0, 0, "0.0.0.0", 6, nullptr},
        {VT_IPV4, "", 0, 0, "255.255.255.255", 6, nullptr},
        {VT_IPV4, "", 0, 0, "127.0.0.1", 6, nullptr},
        {VT_IPV4, "", 0, 0, "255.1.1.1", 6, nullptr},
        {VT_IPV4, "", 0, 0, "256.1.1.1", 6, nullptr},
        {VT_IPV4, "", 0, 0, "10.1.2", 6, nullptr},
        {VT_IPV4, "", 0, 0, "10.1.2.3.", 6, nullptr},
        {VT_IPV4, "", 0, 0, "10.1.2.3.4", 6, nullptr},
        {VT_IPV4, "", 0, 0, "010.001.002.0003", 6, nullptr},
        {VT_IPV4, "", 0, 0, "fe80::1", 0, "FE80:0000:0000:0000:0000:0000:0000:0001"},
        {VT_IPV4, "", 0, 0, "fe80::g", 6, nullptr},
        {VT_IPV4, "", 0, 0, "1:2", 6, nullptr},
        // subnet mask
        {VT_MASK, "", 0, 0, "255.255.255.0", 0, nullptr},
        {VT_MASK, "", 0, 0, "255.255.255.255", 0, nullptr},
        {VT_MASK, "", 0, 0, "128.0.0.0", 0, nullptr},
        {VT_MASK, "", 0, 0, "255.255.254.0", 0, nullptr},
        {VT_MASK, "", 0, 0, "0.0.0.0", 6, nullptr},
        {VT_MASK, "", 0, 0, "255.0.255.0", 6, nullptr},
        {VT_MASK, "", 0, 0, "255.255.255.1", 6, nullptr},
        {VT_MASK, "", 0, 0, "255.255.255.0.0", 6, nullptr},
        {VT_MASK, "", 0, 0, "255.255.255", 6, nullptr},
        {VT_MASK, "", 0, 0, "256.0.0.0", 6, nullptr},
        {VT_MASK, "", 0, 0, "-1.0.0.0", 6, nullptr},
        // list
        {VT_LIST, "Enable,Disable", 0, 0, "enable", 0, nullptr},
        {VT_LIST, "Enable,Disable", 0, 0, "DISABLE", 0, nullptr},
        {VT_LIST, "Enable,Disable", 0, 0, "Enabled", 6, nullptr},
        {VT_LIST, "Enable,Disable", 0, 0, "", 6, nullptr},
        {VT_LIST, "Enable, Disable", 0, 0, "Disable", 6, nullptr},
        {VT_LIST, "Enable,,Disable", 0, 0, "", 0, nullptr},
        {VT_LIST, "", 0, 0, "", 0, nullptr},
        {VT_LIST, "", 0, 0, "x", 6, nullptr},
        // unchecked types
        {5, "", 0, 0, "anything at all", 0, nullptr},
        {255, "", 9, 9, "", 0, nullptr},
    };
    for (const ValueCase &c : cases) {
        Buffer value(c.value);
        EXPECT_EQ(toka_validate(value.bytes, c.valid, c.type, c.min, c.max), c.result)
            << "type " << int(c.type) << " value '" << c.value << "'";
        EXPECT_EQ(value.str(), c.after ? c.after : c.value) << c.value;
    }
}

}  // namespace
