// The code-set operations: one UTF-8 sequence decoded, lengths, and whole texts converted both ways.
// Code points are Unicode scalar values only: surrogates and values above 0x10FFFF are refused in both
// directions, so every text that converts one way converts back to itself.
#include "ima/esx50_codeset.h"

#include <cstdlib>
#include <cstring>

namespace {

// The last Unicode code point. The decoder and the encoder share this limit, so neither accepts
// what the other refuses.
constexpr uint32_t kMaxCodePoint = 0x10FFFF;

bool is_surrogate(uint32_t cp) {
    return cp >= 0xD800 && cp <= 0xDFFF;
}

}  // namespace

extern "C" {

// Returns the number of bytes used, 1 to 4, or 0 for an empty range or a malformed sequence.
// *code_point is written only on success and may be NULL when just the length is wanted.
IMA_API uint32_t Iscsi_CodeSetOldGetUtf8(const uint8_t *string, const uint8_t *end, uint32_t *code_point) {
    if (string == nullptr || end == nullptr || string >= end) return 0;
    const uint8_t b = string[0];
    uint32_t n, value, minimum;
    if (b < 0x80) {
        if (code_point != nullptr) *code_point = b;
        return 1;
    } else if (b < 0xC2) {
        // Bytes 0x80 to 0xBF can only continue a sequence, and 0xC0 and 0xC1 could only begin an
        // overlong form of an ASCII character.
        return 0;
    } else if (b < 0xE0) {
        n = 2, value = b - 0xC0u, minimum = 0x80;
    } else if (b < 0xF0) {
        n = 3, value = b - 0xE0u, minimum = 0x800;
    } else if (b < 0xF5) {
        n = 4, value = b - 0xF0u, minimum = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by end is refused before its missing bytes are read.
    if (static_cast<size_t>(end - string) < n) return 0;
    for (uint32_t i = 1; i < n; ++i) {
        if ((string[i] & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits. For E2 82 AC the value goes from 2 to 2 x 64 + 2 =
        // 130, then to 130 x 64 + 44 = 8364, which is U+20AC.
        value = value * 64 + (string[i] - 0x80u);
    }
    // The minimum refuses overlong forms: E0 80 80 decodes to 0, below 0x800. ED A0 80 gives the
    // surrogate 0xD800, and F4 90 80 80 gives 0x110000, past the limit.
    if (value < minimum || value > kMaxCodePoint || is_surrogate(value)) return 0;
    if (code_point != nullptr) *code_point = value;
    return n;
}

// Also serves as the validity check for the callers: -1 means NULL or at least one bad sequence,
// while an empty text gives 0.
IMA_API int32_t Iscsi_CodeSet_LengthInCodePoints(const char *utf8) {
    if (utf8 == nullptr) return -1;
    const auto *p = reinterpret_cast<const uint8_t *>(utf8);
    const uint8_t *end = p + std::strlen(utf8);
    int32_t count = 0;
    while (p < end) {
        const uint32_t n = Iscsi_CodeSetOldGetUtf8(p, end, nullptr);
        if (n == 0 || count == INT32_MAX) return -1;
        p += n;
        ++count;
    }
    return count;
}

IMA_API uint32_t Iscsi_CodeSet_UTF8ToUTF32(const char *utf8, uint32_t **out) {
    if (out == nullptr) return 0;
    *out = nullptr;
    // A NULL text counts as converted, with *out left NULL, so a result of 1 alone does not prove
    // there is a buffer.
    if (utf8 == nullptr) return 1;
    const int32_t count = Iscsi_CodeSet_LengthInCodePoints(utf8);
    if (count < 0) return 0;
    auto *wide = static_cast<uint32_t *>(std::malloc(4 * (static_cast<size_t>(count) + 1)));
    if (wide == nullptr) return 0;
    const auto *p = reinterpret_cast<const uint8_t *>(utf8);
    const uint8_t *end = p + std::strlen(utf8);
    // The count above came from decoding these same bytes, so no call here can return 0 and p
    // moves on each time.
    for (int32_t i = 0; i < count; ++i) p += Iscsi_CodeSetOldGetUtf8(p, end, &wide[i]);
    wide[count] = 0;
    *out = wide;
    return 1;
}

IMA_API uint32_t Iscsi_CodeSet_UTF32ToUTF8(const uint32_t *wide, char **out) {
    if (out == nullptr) return 0;
    *out = nullptr;
    if (wide == nullptr) return 1;
    size_t n = 0;
    while (wide[n] != 0) ++n;
    // Keeps 4 * n + 1 from wrapping around, which would allocate a buffer too small for the text.
    if (n > (SIZE_MAX - 1) / 4) return 0;
    // Sized for the worst case of four bytes per code point plus the terminator: two code points
    // get 9 bytes. The caller owns the result and releases it with free.
    auto *text = static_cast<uint8_t *>(std::malloc(4 * n + 1));
    if (text == nullptr) return 0;
    size_t at = 0;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t u = wide[i];
        if (u > kMaxCodePoint || is_surrogate(u)) {
            std::free(text);
            return 0;
        }
        if (u <= 0x7F) {
            text[at++] = static_cast<uint8_t>(u);
        } else if (u <= 0x7FF) {
            // U+00E9 becomes C3 A9: the upper bits, 3, go into the lead byte and the low six,
            // 0x29, into the second.
            text[at++] = static_cast<uint8_t>(0xC0 | (u >> 6));
            text[at++] = static_cast<uint8_t>(0x80 | (u & 0x3F));
        } else if (u <= 0xFFFF) {
            text[at++] = static_cast<uint8_t>(0xE0 | (u >> 12));
            text[at++] = static_cast<uint8_t>(0x80 | ((u >> 6) & 0x3F));
            text[at++] = static_cast<uint8_t>(0x80 | (u & 0x3F));
        } else {
            // U+1F600 becomes F0 9F 98 80.
            text[at++] = static_cast<uint8_t>(0xF0 | (u >> 18));
            text[at++] = static_cast<uint8_t>(0x80 | ((u >> 12) & 0x3F));
            text[at++] = static_cast<uint8_t>(0x80 | ((u >> 6) & 0x3F));
            text[at++] = static_cast<uint8_t>(0x80 | (u & 0x3F));
        }
    }
    text[at] = 0;
    *out = reinterpret_cast<char *>(text);
    return 1;
}

}  // extern "C"
