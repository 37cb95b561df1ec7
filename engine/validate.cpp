// The value checks applied to a client's text before a property handler or an action handler sees it.
#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "engine/tree.h"
#include "engine/validators.h"

namespace {

constexpr size_t kValueSize = 256;

// The number an integer value stands for: 0 with the number, or the check's failure code.
uint32_t read_integer(const char *value, int32_t min, int32_t max, int32_t *out) {
    if (value[0] == '\0') return TOKA_ERR_INVALID_VALUE;
    char *end = nullptr;
    errno = 0;
    // Base 0: decimal, 0x hexadecimal or leading-0 octal, with leading blanks and a sign.
    const long long number = std::strtoll(value, &end, 0);
    const bool range_error = errno == ERANGE;
    if (end == value || *end != '\0') return TOKA_ERR_INVALID_VALUE;
    if (range_error || number > INT32_MAX || number < INT32_MIN) return TOKA_ERR_OUT_OF_RANGE;
    if (number < min || number > max) return TOKA_ERR_OUT_OF_RANGE;
    *out = static_cast<int32_t>(number);
    return 0;
}

}  // namespace

uint32_t toka_validate_val_string(const char *value, int32_t min, int32_t max) {
    const auto len = static_cast<int64_t>(std::strlen(value));
    return len > max || len < min ? TOKA_ERR_WRONG_LENGTH : 0;
}

uint32_t toka_validate_val_integer(const char *value, int32_t min, int32_t max) {
    int32_t number = 0;
    return read_integer(value, min, max, &number);
}

uint32_t toka_validate_ip(char *value) {
    const size_t len = strnlen(value, kValueSize);
    if (len > 2 && std::memchr(value, ':', len) != nullptr) return toka_validate_ipv6(value);
    if (len > 15) return TOKA_ERR_INVALID_VALUE;

    long parts[4];
    const char *p = value;
    for (int i = 0; i < 4; ++i) {
        char *end = nullptr;
        // A part without digits reads as 0, so 1..2.3 passes as 1.0.2.3.
        parts[i] = std::strtol(p, &end, 10);
        if (parts[i] > 255) return TOKA_ERR_INVALID_VALUE;
        if (i < 3) {
            if (*end != '.') return TOKA_ERR_INVALID_VALUE;
            p = end + 1;
        } else if (*end != '\0') {
            return TOKA_ERR_INVALID_VALUE;
        }
    }
    const bool all_zero = (parts[0] | parts[1] | parts[2] | parts[3]) == 0;
    const bool all_ones = parts[0] == 255 && parts[1] == 255 && parts[2] == 255 && parts[3] == 255;
    if (all_zero || all_ones || parts[0] == 127 || parts[0] == 255) return TOKA_ERR_INVALID_VALUE;
    // The handler, the tree and the files hold the address the check read, as a plain dotted quad
    // (" 10.+4.4.4" and "10..4.4" arrive as 10.4.4.4 and 10.0.4.4). A negative part names no address:
    // that text stays as written, for the handler to refuse.
    if (parts[0] >= 0 && parts[1] >= 0 && parts[2] >= 0 && parts[3] >= 0)
        std::snprintf(value, kValueSize, "%ld.%ld.%ld.%ld", parts[0], parts[1], parts[2], parts[3]);
    return 0;
}

uint32_t toka_validate_subnetmask(const char *value) {
    const size_t len = strnlen(value, kValueSize);
    if (len > 15) return TOKA_ERR_INVALID_VALUE;

    uint32_t mask = 0;
    int count = 0;
    const char *p = value;
    for (;;) {
        if (count == 4) return TOKA_ERR_INVALID_VALUE;
        // The conversion stops at the next dot; an empty part reads as 0.
        const long part = std::strtol(p, nullptr, 10);
        // A negative part has no place in a mask; shifting it in would set every bit above it.
        if (part > 255 || part < 0) return TOKA_ERR_INVALID_VALUE;
        mask = mask << 8 | static_cast<uint32_t>(part);
        ++count;
        const char *dot = std::strchr(p, '.');
        if (dot == nullptr) break;
        p = dot + 1;
    }
    if (count < 4 || mask == 0) return TOKA_ERR_INVALID_VALUE;
    const uint32_t host = ~mask;
    return (host & (host + 1)) == 0 ? 0 : TOKA_ERR_INVALID_VALUE;
}

uint32_t toka_validate_list(const char *value, const char *valid_values) {
    const std::string_view v(value);
    if (valid_values == nullptr || valid_values[0] == '\0') return v.empty() ? 0 : TOKA_ERR_INVALID_VALUE;
    std::string_view rest(valid_values, strnlen(valid_values, kValueSize));
    for (;;) {
        const size_t comma = rest.find(',');
        const std::string_view item = rest.substr(0, comma);
        if (item.size() == v.size() && strncasecmp(item.data(), v.data(), v.size()) == 0) return 0;
        if (comma == std::string_view::npos) return TOKA_ERR_INVALID_VALUE;
        rest.remove_prefix(comma + 1);
    }
}

uint32_t toka_validate(char *value, const char *valid_values, uint8_t value_type, int32_t min, int32_t max) {
    if (value == nullptr) return TOKA_ERR_INVALID_VALUE;
    switch (value_type) {
        case VT_STRING:
            return toka_validate_val_string(value, min, max);
        case VT_INTEGER: {
            int32_t number = 0;
            const uint32_t code = read_integer(value, min, max, &number);
            // The handler, the tree and every file it reaches hold the number in one form, plain decimal,
            // whichever form the client wrote it in: " 10", "+10", "0xA" and "012" all arrive as 10.
            if (code == 0) std::snprintf(value, kValueSize, "%d", number);
            return code;
        }
        case VT_IPV4:
            return toka_validate_ip(value);
        case VT_MASK:
            return toka_validate_subnetmask(value);
        case VT_LIST:
            return toka_validate_list(value, valid_values);
        default:
            return 0;
    }
}
