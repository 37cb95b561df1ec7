// The text conversions: sequences the decoder accepts and refuses, the fixed buffers of the wrappers,
// the failure lines on standard output and the destination left alone on refusal.
#include <gmock/gmock.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ima/esx50_codeset.h"
#include "ima_support.h"

namespace ima_test {
namespace {

using ::testing::HasSubstr;

// One input and its expected outcome. The code point is compared only for accepted sequences, so
// rows with length 0 leave it at 0.
struct Decode {
    std::vector<uint8_t> bytes;
    uint32_t length;  // 0: refused
    uint32_t cp;
};

TEST(Utf8Decoder, OneSequenceAtATime) {
    // Accepted rows follow the bit layout of UTF-8: E2 82 AC gives 2 << 12, plus 2 << 6, plus
    // 0x2C, which is 0x20AC. The overlong rows would yield small values by the same sum, E0 80 AF
    // giving 0x2F, and must be refused for their length.
    const std::vector<Decode> cases = {
        {{0x41}, 1, 0x41},
        {{0xC3, 0xA9}, 2, 0xE9},
        {{0xE2, 0x82, 0xAC}, 3, 0x20AC},
        {{0xF0, 0x9F, 0x98, 0x80}, 4, 0x1F600},
        {{0xF4, 0x8F, 0xBF, 0xBF}, 4, 0x10FFFF},
        {{0xC0, 0x80}, 0, 0},              // overlong NUL
        {{0xC1, 0xBF}, 0, 0},              // overlong
        {{0xE0, 0x80, 0xAF}, 0, 0},        // overlong '/'
        {{0xF0, 0x80, 0x80, 0xAF}, 0, 0},  // overlong
        {{0x80}, 0, 0},                    // a lone continuation byte
        {{0xED, 0xA0, 0x80}, 0, 0},        // a surrogate
        {{0xED, 0xBF, 0xBF}, 0, 0},        // a surrogate
        {{0xF4, 0x90, 0x80, 0x80}, 0, 0},  // above 0x10FFFF
        {{0xF5, 0x80, 0x80, 0x80}, 0, 0},
        {{0xFF}, 0, 0},
        {{0xE2, 0x82}, 0, 0},        // cut off
        {{0xE2, 0x41, 0xAC}, 0, 0},  // not a continuation
    };
    for (const Decode &c : cases) {
        uint32_t cp = 0xDEAD;
        // The second pointer is one past the last byte, so a cut-off sequence has to be noticed
        // from the range alone; no terminator follows the bytes.
        EXPECT_EQ(Iscsi_CodeSetOldGetUtf8(c.bytes.data(), c.bytes.data() + c.bytes.size(), &cp), c.length)
            << "first byte " << std::hex << int(c.bytes[0]);
        if (c.length != 0) {
            EXPECT_EQ(cp, c.cp);
        }
    }
    const uint8_t a = 'a';
    EXPECT_EQ(Iscsi_CodeSetOldGetUtf8(&a, &a, nullptr), 0u) << "an empty range is refused, not asserted";
    EXPECT_EQ(Iscsi_CodeSetOldGetUtf8(nullptr, &a, nullptr), 0u);
    EXPECT_EQ(Iscsi_CodeSet_LengthInCodePoints(nullptr), -1);
    EXPECT_EQ(Iscsi_CodeSet_LengthInCodePoints(""), 0);
    // Six bytes in sequences of one, two and three make three code points. A broken tail, as in
    // the next check, turns the whole result into -1 and not into a count of the good part.
    EXPECT_EQ(Iscsi_CodeSet_LengthInCodePoints("a\xC3\xA9\xE2\x82\xAC"), 3);
    EXPECT_EQ(Iscsi_CodeSet_LengthInCodePoints("ab\xE2\x82"), -1);
}

TEST(Utf32Encoder, ScalarValuesOnly) {
    // A bogus non-null start value, so that a call which forgets to set the output is caught.
    char *out = reinterpret_cast<char *>(1);
    const uint32_t euro[] = {0x20AC, 0};
    ASSERT_EQ(Iscsi_CodeSet_UTF32ToUTF8(euro, &out), 1u);
    EXPECT_STREQ(out, "\xE2\x82\xAC");
    // The result is allocated for the caller, who releases it with free.
    std::free(out);
    for (uint32_t bad : {0xD800u, 0xDFFFu, 0x110000u, 0xFFFFFFFFu}) {
        // The valid 'a' in front checks that a bad value later on yields no partial text. The
        // values are both ends of the surrogate range, the first one past 0x10FFFF and the largest
        // 32-bit number.
        const uint32_t text[] = {'a', bad, 0};
        out = reinterpret_cast<char *>(1);
        EXPECT_EQ(Iscsi_CodeSet_UTF32ToUTF8(text, &out), 0u) << std::hex << bad;
        EXPECT_EQ(out, nullptr);
    }
    // A null text converts successfully to a null result, with nothing to free; a null place for
    // the result is a failure.
    EXPECT_EQ(Iscsi_CodeSet_UTF32ToUTF8(nullptr, &out), 1u);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(Iscsi_CodeSet_UTF32ToUTF8(euro, nullptr), 0u);
    uint32_t *w = nullptr;
    EXPECT_EQ(Iscsi_CodeSet_UTF8ToUTF32(nullptr, &w), 1u);
    EXPECT_EQ(w, nullptr);
    EXPECT_EQ(Iscsi_CodeSet_UTF8ToUTF32("\xC0\x80", &w), 0u);
    EXPECT_EQ(Iscsi_CodeSet_UTF8ToUTF32("x", nullptr), 0u);
}

TEST(ToWide, FitsWithItsTerminatorOrIsRefusedUntouched) {
    struct Case {
        std::string text;
        uint32_t len;
        bool ok;
    };
    // The length counts destination elements, not bytes, and includes the terminator: 223
    // characters fit in 224 and 224 do not, while the two bytes C3 A9 are one character and fit in
    // 2.
    const std::vector<Case> cases = {
        {std::string(223, 'n'), 224, true},
        {std::string(224, 'n'), 224, false},
        {"", 4, true},
        {"\xC3\xA9", 2, true},
        {"\xC0\x80", 8, false},
        {"\x80", 8, false},
        {"ab\xE2\x82", 8, false},
        {"\xED\xA0\x80", 8, false},
    };
    for (const Case &c : cases) {
        // Four elements more than the call is told about; their 0x77 shows a write past the end.
        std::vector<IMA_WCHAR> dest(c.len + 4, 0x77);
        testing::internal::CaptureStdout();
        const IMA_STATUS s = Sample_Iscsi_ToWide(dest.data(), c.text.c_str(), c.len);
        const std::string printed = testing::internal::GetCapturedStdout();
        if (c.ok) {
            EXPECT_EQ(s, IMA_STATUS_SUCCESS) << c.text.size();
            // For the empty text with length 4 this is element 3, so the rest of the destination
            // must be zeroed, not just terminated.
            EXPECT_EQ(dest[c.len - 1], 0u);
            EXPECT_EQ(dest[c.len], 0x77u) << "written past len";
            EXPECT_EQ(printed, "");
        } else {
            EXPECT_EQ(s, IMA_ERROR_UNEXPECTED_OS_ERROR) << c.text.size();
            EXPECT_EQ(dest[0], 0x77u) << "the destination changed on refusal";
            // Compared as a whole, so the function name, the number after it and the format of the
            // status are all fixed by this test.
            EXPECT_EQ(printed, "Sample_Iscsi_ToWide:73: imaStatus:0x80000004\n");
        }
    }
    std::vector<IMA_WCHAR> dest(4, 0x77);
    Sample_Iscsi_ToWide(dest.data(), "\xC3\xA9", 4);
    EXPECT_EQ(dest[0], 0xE9u);
    EXPECT_EQ(dest[1], 0u);
    // Captured only to keep the expected failure lines out of the test output; the text is
    // dropped.
    testing::internal::CaptureStdout();
    EXPECT_EQ(Sample_Iscsi_ToWide(nullptr, "a", 4), IMA_ERROR_UNEXPECTED_OS_ERROR);
    EXPECT_EQ(Sample_Iscsi_ToWide(dest.data(), nullptr, 4), IMA_ERROR_UNEXPECTED_OS_ERROR);
    testing::internal::GetCapturedStdout();
}

TEST(ToUtf8, FitsWithItsTerminatorOrIsRefusedUntouched) {
    struct Case {
        std::vector<IMA_WCHAR> text;
        uint32_t len;
        bool ok;
    };
    std::vector<IMA_WCHAR> u255(255, 'a'), u256(256, 'a');
    u255.push_back(0);
    u256.push_back(0);
    // Here the length counts bytes: 0x20AC needs three and a terminator, so it fits in 4 and is
    // refused in 3. Each accepted text fills its destination exactly, which puts the terminator at
    // the last byte.
    const std::vector<Case> cases = {
        {u255, 256, true},         {u256, 256, false},      {{0x20AC, 0}, 4, true}, {{0x20AC, 0}, 3, false},
        {{0x110000, 0}, 8, false}, {{0xDC00, 0}, 8, false}, {{0}, 1, true},
    };
    for (const Case &c : cases) {
        std::vector<char> dest(c.len + 4, 'Z');
        testing::internal::CaptureStdout();
        const IMA_STATUS s = Sample_Iscsi_ToUtf8(dest.data(), c.text.data(), c.len);
        const std::string printed = testing::internal::GetCapturedStdout();
        if (c.ok) {
            EXPECT_EQ(s, IMA_STATUS_SUCCESS);
            EXPECT_EQ(dest[c.len - 1], '\0');
            EXPECT_EQ(dest[c.len], 'Z');
        } else {
            EXPECT_EQ(s, IMA_ERROR_UNEXPECTED_OS_ERROR);
            EXPECT_EQ(dest[0], 'Z');
            EXPECT_EQ(printed, "Sample_Iscsi_ToUtf8:116: imaStatus:0x80000004\n");
        }
    }
    char out[4];
    // The temporary vector lives until the end of the full expression, so its data stays valid
    // during the call.
    Sample_Iscsi_ToUtf8(out, std::vector<IMA_WCHAR>{0x20AC, 0}.data(), 4);
    EXPECT_STREQ(out, "\xE2\x82\xAC");
}

TEST(WideComparisons, LengthsAndComparisons) {
    EXPECT_EQ(Sample_Iscsi_WideLength(wide("abc").data()), 3u);
    // Text that cannot be converted and a null pointer share this largest value, so callers must
    // test for it before using the result as a length.
    EXPECT_EQ(Sample_Iscsi_WideLength(std::vector<IMA_WCHAR>{0x110000, 0}.data()), 0xFFFFFFFFu);
    EXPECT_EQ(Sample_Iscsi_WideLength(nullptr), 0xFFFFFFFFu);
    EXPECT_EQ(Sample_Iscsi_WideAndUtf8Cmp(wide("abc").data(), "abc", 1), IMA_STATUS_SUCCESS);
    // The texts differ in the third character, beyond the 2 passed as length, and still compare as
    // different: that argument does not shorten the comparison.
    EXPECT_EQ(Sample_Iscsi_WideAndUtf8Cmp(wide("abc").data(), "abd", 2), IMA_ERROR_INVALID_PARAMETER);
    testing::internal::CaptureStdout();
    EXPECT_EQ(Sample_Iscsi_WideAndUtf8Cmp(std::vector<IMA_WCHAR>{0xD800, 0}.data(), "a", 2),
              IMA_ERROR_UNEXPECTED_OS_ERROR);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Sample_Iscsi_WideAndUtf8Cmp:191: imaStatus:0x80000004\n");
    EXPECT_EQ(Sample_Iscsi_WideCmp(wide("abc").data(), wide("abc").data(), 4), 0);
    EXPECT_LT(Sample_Iscsi_WideCmp(wide("abc").data(), wide("abd").data(), 4), 0);
    // Bad or null input also returns 1, so a result of 1 alone does not prove that the first text
    // sorts after the second.
    EXPECT_EQ(Sample_Iscsi_WideCmp(std::vector<IMA_WCHAR>{0x110000, 0}.data(), wide("a").data(), 4), 1);
    EXPECT_EQ(Sample_Iscsi_WideCmp(nullptr, wide("a").data(), 4), 1);
}

TEST(LocaleConverters, RefuseWithoutRoomOrInput) {
    char out[8];
    wchar_t wout[8];
    EXPECT_EQ(Iscsi_Wcsnrtombs(out, L"abc", 3, 8), IMA_STATUS_SUCCESS);
    EXPECT_STREQ(out, "abc");
    // In contrast to the Sample_ wrappers, a text that is too long is cut and reported as success:
    // room for 4 leaves three characters and the terminator.
    EXPECT_EQ(Iscsi_Wcsnrtombs(out, L"abcdef", 6, 4), IMA_STATUS_SUCCESS);
    EXPECT_STREQ(out, "abc");
    EXPECT_EQ(Iscsi_Mbsnrtowcs(wout, "xyz", 3, 8), IMA_STATUS_SUCCESS);
    EXPECT_EQ(wout[2], L'z');
    EXPECT_EQ(wout[3], L'\0');
    // With no room at all not even the terminator fits, so this is refused instead of cut.
    for (uint32_t len : {0u}) {
        EXPECT_EQ(Iscsi_Wcsnrtombs(out, L"a", 1, len), IMA_ERROR_UNEXPECTED_OS_ERROR);
        EXPECT_EQ(Iscsi_Mbsnrtowcs(wout, "a", 1, len), IMA_ERROR_UNEXPECTED_OS_ERROR);
    }
    EXPECT_EQ(Iscsi_Wcsnrtombs(nullptr, L"a", 1, 4), IMA_ERROR_UNEXPECTED_OS_ERROR);
    EXPECT_EQ(Iscsi_Mbsnrtowcs(wout, nullptr, 1, 4), IMA_ERROR_UNEXPECTED_OS_ERROR);
}

}  // namespace
}  // namespace ima_test
