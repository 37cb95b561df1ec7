// The texts of the tree read into IMA records and made from them: IPv4, MAC and IPv6 addresses, port
// speeds and decimal numbers.
#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ima/frame.h"

namespace ima {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

namespace {

// The number at the start of a part, in the base given, taken modulo 256 as the byte it fills.
uint8_t part_byte(const char *&p, int base) {
    uint32_t value = 0;
    for (; *p != '\0'; ++p) {
        const int d = base == 16 ? hex_digit(*p) : (*p >= '0' && *p <= '9' ? *p - '0' : -1);
        if (d < 0) break;
        value = (value * static_cast<uint32_t>(base) + static_cast<uint32_t>(d)) & 0xFFFFu;
    }
    return static_cast<uint8_t>(value & 0xFF);
}

// Splits at the separator (runs count as one) and reads up to n parts; missing parts stay 0.
void split_bytes(const char *text, char separator, int base, uint8_t *out, size_t n) {
    std::memset(out, 0, n);
    if (text == nullptr) return;
    const char *p = text;
    for (size_t i = 0; i < n; ++i) {
        while (*p == separator) ++p;
        if (*p == '\0') return;
        out[i] = part_byte(p, base);
        while (*p != '\0' && *p != separator) ++p;
    }
}

// One group of at most four hexadecimal digits; false when there is none or it is longer.
bool ipv6_group(const char *&p, uint16_t &value) {
    int digits = 0;
    value = 0;
    for (; hex_digit(*p) >= 0; ++p) {
        if (++digits > 4) return false;
        value = static_cast<uint16_t>(value * 16 + hex_digit(*p));
    }
    return digits > 0;
}

}  // namespace

void ipv4_bytes(const char *text, uint8_t out[4]) {
    split_bytes(text, '.', 10, out, 4);
}

void mac_bytes(const char *text, uint8_t out[6]) {
    split_bytes(text, '-', 16, out, 6);
}

bool ipv6_bytes(const char *text, uint8_t out[16]) {
    std::memset(out, 0, 16);
    if (text == nullptr) return false;
    if (text[0] == '\0') return true;
    uint16_t head[8], tail[8];
    int nhead = 0, ntail = 0;
    bool compressed = false;
    const char *p = text;
    if (p[0] == ':' && p[1] == ':') {
        compressed = true;
        p += 2;
    }
    while (*p != '\0') {
        uint16_t v;
        if (!ipv6_group(p, v)) return false;
        if (compressed) {
            if (ntail == 8) return false;
            tail[ntail++] = v;
        } else {
            if (nhead == 8) return false;
            head[nhead++] = v;
        }
        if (*p == '\0') break;
        if (*p != ':') return false;
        ++p;
        if (*p == ':') {
            if (compressed) return false;
            compressed = true;
            ++p;
        } else if (*p == '\0') {
            return false;  // a trailing single ':'
        }
    }
    if (compressed ? nhead + ntail > 7 : nhead != 8) return false;
    uint16_t groups[8] = {};
    for (int i = 0; i < nhead; ++i) groups[i] = head[i];
    for (int i = 0; i < ntail; ++i) groups[8 - ntail + i] = tail[i];
    for (int i = 0; i < 8; ++i) {
        out[2 * i] = static_cast<uint8_t>(groups[i] >> 8);
        out[2 * i + 1] = static_cast<uint8_t>(groups[i] & 0xFF);
    }
    return true;
}

uint32_t speed_mbps(const char *text) {
    if (text == nullptr) return 0;
    char *end = nullptr;
    const double value = std::strtod(text, &end);
    // "Unknown", "less than 1Gb": no leading number, no rate to report.
    if (end == text || !std::isfinite(value) || value <= 0) return 0;
    while (*end == ' ') ++end;
    const double mbps = strncasecmp(end, "Mb", 2) == 0 ? value : value * 1000.0;
    return mbps >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(mbps);
}

void address_of(const char *text, IMA_IP_ADDRESS *out) {
    std::memset(out, 0, sizeof *out);
    if (text != nullptr && std::strchr(text, ':') != nullptr) {
        out->ipv4Address = 0;
        ipv6_bytes(text, out->ipAddress);
    } else {
        out->ipv4Address = 1;
        ipv4_bytes(text, out->ipAddress);
    }
}

std::string address_text(const IMA_IP_ADDRESS &address) {
    char text[TOKA_VALUE_LEN];
    if (address.ipv4Address == 1) {
        const uint8_t *b = address.ipAddress;
        std::snprintf(text, sizeof text, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
    } else {
        IMA_copy_ipv6_addr(text, &address);
    }
    return text;
}

uint32_t decimal(const char *text) {
    if (text == nullptr) return 0;
    uint64_t value = 0;
    const char *p = text;
    while (*p == ' ') ++p;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + static_cast<uint64_t>(*p - '0');
        if (value > 0xFFFFFFFFu) return 0xFFFFFFFFu;
    }
    return static_cast<uint32_t>(value);
}

}  // namespace ima
