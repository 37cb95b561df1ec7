/*
 * Two strict readers that take a text as a whole or refuse it: one turns it into a 64-bit integer,
 * the other checks the byte sequences of UTF-8.
 */
#include "value_text.h"

#include <cerrno>
#include <cstdlib>

namespace tokactl {

std::optional<int64_t> integer_reading(const std::string &text) {
    if (text.empty()) return std::nullopt;
    const char *start = text.c_str();
    char *end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so a stale ERANGE would
    // refuse a good number.
    errno = 0;
    const long long n = std::strtoll(start, &end, 0);
    // The end must match the string's size, so a NUL inside the text is refused as well.
    if (end != start + text.size() || errno == ERANGE) return std::nullopt;
    return static_cast<int64_t>(n);
}

bool is_utf8(const std::string &bytes) {
    const auto *b = reinterpret_cast<const unsigned char *>(bytes.data());
    const size_t size = bytes.size();
    for (size_t i = 0; i < size;) {
        const unsigned char lead = b[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        size_t length = 0;
        // The range the second byte must lie in rules out overlong forms, surrogates and code points
        // above U+10FFFF.
        unsigned char low = 0x80, high = 0xBF;
        // C0 and C1 are left out because they could only begin overlong forms.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        // This guards the reads below: E2 82 at the end leaves 2 bytes where 3 are needed.
        if (size - i < length) return false;
        if (b[i + 1] < low || b[i + 1] > high) return false;
        for (size_t k = 2; k < length; ++k) {
            if (b[i + k] < 0x80 || b[i + k] > 0xBF) return false;
        }
        i += length;
    }
    return true;
}

}  // namespace tokactl
