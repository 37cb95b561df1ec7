// The address and name checks handlers apply to user text before it reaches the firmware. They work
// on the caller's buffers only and keep no state.
#include "engine/validators.h"

#include <cstring>

#include "engine/status.h"

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// A contiguous network mask: ones from the top, then zeros only, at least one 1 bit.
bool is_contiguous_mask(uint32_t mask) {
    const uint32_t host = ~mask;
    return mask != 0 && (host & (host + 1)) == 0;
}

bool ipv4_mode_allows(const uint32_t v[4], uint32_t mode) {
    const bool zero_net = v[0] == 0 && v[1] == 0;
    const bool loop_or_bcast = v[0] == 127 || v[0] == 255;
    switch (mode) {
        case 0:
            return (v[0] | v[1] | v[2] | v[3]) != 0;
        case 1:
            return !zero_net && !loop_or_bcast;
        case 2:
            return !zero_net && !loop_or_bcast && v[3] != 0 && v[3] != 255;
        case 3:
            return !zero_net && !loop_or_bcast && !(v[0] >= 224 && v[0] <= 247) && v[3] != 255;
        case 5:
            return is_contiguous_mask(v[0] << 24 | v[1] << 16 | v[2] << 8 | v[3]);
        default:
            return true;
    }
}

// The full form of an IPv6 text (39 characters and the NUL), or false when the text is not a valid
// address. A valid text never has more than 39 characters, so a longer one is refused unread.
bool ipv6_full_form(const char *text, char full[40]) {
    constexpr size_t kLongestValid = 39;
    const size_t len = strnlen(text, kLongestValid + 1);
    if (len == 0 || len > kLongestValid) return false;

    uint32_t groups[8];
    int count = 0;
    int mark = -1;  // groups standing before the compression mark
    uint32_t value = 0;
    int digits = 0;
    for (size_t i = 0; i < len; ++i) {
        const char c = upper(text[i]);
        const int digit = hex_value(c);
        if (digit >= 0) {
            if (++digits > 4) return false;
            value = value * 16 + static_cast<uint32_t>(digit);
            continue;
        }
        if (c != ':') return false;
        if (digits > 0) {
            if (count == 8) return false;
            groups[count++] = value;
            value = 0;
            digits = 0;
            continue;
        }
        // A ':' that ends an empty group is the compression mark: one at most, and never at the start
        // (a leading mark would stay as a leading ':', which no valid text has).
        if (mark >= 0 || i == 0) return false;
        mark = count;
    }
    // The digits after the last ':' are the last group; none at all stand for 0.
    if (count == 8) return false;
    groups[count++] = value;
    if (mark >= 0 ? count == 8 : count != 8) return false;

    static const char kHex[] = "0123456789ABCDEF";
    char *out = full;
    int written = 0;
    auto emit = [&](uint32_t group) {
        if (written++ > 0) *out++ = ':';
        for (int shift = 12; shift >= 0; shift -= 4) *out++ = kHex[(group >> shift) & 0xF];
    };
    for (int g = 0; g < count; ++g) {
        if (g == mark) {
            for (int z = 0; z < 8 - count; ++z) emit(0);
        }
        emit(groups[g]);
    }
    *out = '\0';
    return true;
}

}  // namespace

extern "C" {

TOKA_EXPORT uint32_t validateIPAddress(char *text, uint8_t out[4], uint32_t mode) {
    if (text == nullptr || out == nullptr) return 0;
    // Judging only the first characters of a longer text would pass an address other than the one
    // typed (192.168.100.2001 as 192.168.100.200).
    const size_t len = strnlen(text, 16);
    if (len == 0 || len > 15) return 0;

    uint32_t values[4] = {};
    int groups = 0;
    int dots = 0;
    uint32_t value = 0;
    for (size_t i = 0; i <= len; ++i) {
        const char c = text[i];
        if (is_digit(c)) {
            value = value * 10 + static_cast<uint32_t>(c - '0');
            if (value > 255) return 0;
            continue;
        }
        if (c != '.' && c != '\0') return 0;
        if (groups == 4) return 0;
        out[groups] = static_cast<uint8_t>(value);
        values[groups++] = value;
        value = 0;
        if (c == '\0') break;
        ++dots;
        if (text[i + 1] == '.' || text[i + 1] == '\0') return 0;
    }
    if (dots != 3 || groups != 4) return 0;
    return ipv4_mode_allows(values, mode) ? 1 : 0;
}

TOKA_EXPORT uint32_t validateIPv6Address(char *text) {
    if (text == nullptr) return TOKA_ERR_INVALID_VALUE;
    char full[40];
    // A refused text stays as the user wrote it; only a valid one takes its full form.
    if (!ipv6_full_form(text, full)) return TOKA_ERR_INVALID_VALUE;
    std::memcpy(text, full, sizeof full);
    return 0;
}

TOKA_EXPORT uint32_t toka_validate_ipv6(char *text) {
    return validateIPv6Address(text);
}

TOKA_EXPORT uint32_t convert(char *text, int32_t base) {
    if (text == nullptr || base < 2 || base > 36) return 0;
    uint32_t value = 0;
    for (char *p = text; *p != '\0'; ++p) {
        const char c = *p;
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'A' && c <= 'Z') {
            digit = c - 'A' + 10;
        } else if (c >= 'a' && c <= 'z') {
            digit = c - 'a' + 10;
        } else {
            break;
        }
        if (digit >= base) break;
        value = value * static_cast<uint32_t>(base) + static_cast<uint32_t>(digit);
        *p = static_cast<char>(digit);
    }
    return value;
}

TOKA_EXPORT uint32_t validateMACAddress(char *text, uint8_t out[6]) {
    if (text == nullptr || out == nullptr) return 0;
    const size_t len = strnlen(text, 18);
    if (len == 0 || len > 17) return 0;

    int groups = 0;
    int separators = 0;
    char group[3] = {};
    size_t group_len = 0;
    for (size_t i = 0; i <= len; ++i) {
        const char c = text[i];
        if (c == ':' || c == '-' || c == '\0') {
            if (groups == 6) return 0;
            group[group_len] = '\0';
            out[groups++] = static_cast<uint8_t>(convert(group, 16));
            group_len = 0;
            if (c == '\0') break;
            ++separators;
            const char next = text[i + 1];
            if (next == ':' || next == '-' || next == '\0') return 0;
            continue;
        }
        // Only hexadecimal digits: a group read up to its first other character would pass an address
        // other than the one typed (zz as 00, 1g as 01).
        if (hex_value(c) < 0 || group_len == 2) return 0;
        group[group_len++] = c;
    }
    return separators == 5 && groups == 6 ? 1 : 0;
}

TOKA_EXPORT uint32_t validateISCSIName(char *name, char out[224]) {
    constexpr size_t kMaxName = 223;
    bool valid = name != nullptr && out != nullptr;
    const size_t len = valid ? strnlen(name, kMaxName + 1) : 0;
    valid = valid && len > 0 && len <= kMaxName;
    if (valid) {
        std::memcpy(out, name, len);
        out[len] = '\0';
        for (size_t i = 0; i < len && valid; ++i) {
            char &c = out[i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            valid = (c >= 'a' && c <= 'z') || is_digit(c) || c == '-' || c == '.' || c == ':';
        }
    }
    if (valid) return 0;
    toka_set_status(toka::status::InvalidIscsiName);
    return 1;
}

}  // extern "C"
