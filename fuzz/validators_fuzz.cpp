// The text checks handlers and the engine apply to user text: the IPv4, IPv6, MAC and iSCSI name checks,
// the number readers and the engine's value check. Every text lies in a heap block of exactly the size
// the check is promised, so a read or write past it is caught, and what a check calls valid is held
// against an independent reading of the same text.
//
// Input: one selector byte, then the check's arguments (see each case).
#include <arpa/inet.h>
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "backend/toolkit.h"
#include "engine/tree.h"
#include "engine/validators.h"
#include "support/harness.h"

using toka::fuzz::check;

namespace {

// A NUL-terminated copy of the text in a block of exactly max(size, text + NUL) bytes.
std::unique_ptr<char[]> exact_text(std::string_view text, size_t size = 0) {
    if (size < text.size() + 1) size = text.size() + 1;
    auto block = std::make_unique<char[]>(size);
    std::memcpy(block.get(), text.data(), text.size());
    block[text.size()] = '\0';
    return block;
}

// The text up to its first NUL, as the checks see it.
std::string c_text(std::string_view text) {
    return std::string(text.substr(0, text.find('\0')));
}

std::vector<std::string> split(const std::string &text, const char *separators) {
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (std::strchr(separators, c) != nullptr)
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

bool all_of(const std::string &text, const char *allowed) {
    for (char c : text)
        if (std::strchr(allowed, c) == nullptr) return false;
    return true;
}

void ipv4(toka::fuzz::Input &in) {
    const uint32_t mode = in.byte() % 8;
    const std::string text = c_text(in.rest());
    auto buffer = exact_text(text);
    auto out = std::make_unique<uint8_t[]>(4);
    if (validateIPAddress(buffer.get(), out.get(), mode) != 1) return;
    check(text.size() <= 15 && all_of(text, "0123456789."), "IPv4: a valid text holds digits and dots");
    const std::vector<std::string> groups = split(text, ".");
    check(groups.size() == 4, "IPv4: a valid text has four groups");
    for (size_t i = 0; i < 4; ++i) {
        check(i == 0 || !groups[i].empty(), "IPv4: only the first group may be empty");
        const unsigned long v = std::strtoul(groups[i].c_str(), nullptr, 10);
        check(v <= 255 && v == out[i], "IPv4: the bytes are the groups' values");
    }
    if (mode == 5) {
        const uint32_t mask = static_cast<uint32_t>(out[0]) << 24 | out[1] << 16 | out[2] << 8 | out[3];
        check(mask != 0 && ((~mask & (~mask + 1)) == 0), "IPv4: mode 5 passes contiguous masks only");
    }
}

void ipv6(toka::fuzz::Input &in) {
    const bool engine_entry = (in.byte() & 1) != 0;
    const std::string text = c_text(in.rest());
    // The check may rewrite the text into its full form: the caller's buffer holds 40 bytes at least.
    auto buffer = exact_text(text, 40);
    const uint32_t result =
        engine_entry ? toka_validate_ipv6(buffer.get()) : validateIPv6Address(buffer.get());
    check(result == 0 || result == 6, "IPv6: the result is 0 or 6");
    if (result != 0) {
        check(text == buffer.get(), "IPv6: a refused text is left as written");
        return;
    }
    const std::string full = buffer.get();
    check(full.size() == 39 && all_of(full, "0123456789ABCDEF:"), "IPv6: the full form is 39 characters");
    for (size_t i = 4; i < 39; i += 5) check(full[i] == ':', "IPv6: groups of four digits");
    // What the user typed and what the library passes on name the same address.
    unsigned char typed[16], passed[16];
    // A text ending in a single ':' has an empty last group, which reads as 0.
    const bool typed_ok = inet_pton(AF_INET6, text.c_str(), typed) == 1 ||
                          (text.back() == ':' && inet_pton(AF_INET6, (text + "0").c_str(), typed) == 1);
    check(typed_ok, "IPv6: a valid text is an address");
    check(inet_pton(AF_INET6, full.c_str(), passed) == 1, "IPv6: the full form is an address");
    check(std::memcmp(typed, passed, 16) == 0, "IPv6: the full form names the typed address");
}

void mac(toka::fuzz::Input &in) {
    const std::string text = c_text(in.rest());
    auto buffer = exact_text(text);
    auto out = std::make_unique<uint8_t[]>(6);
    if (validateMACAddress(buffer.get(), out.get()) != 1) return;
    check(text.size() <= 17, "MAC: a valid text has at most 17 characters");
    const std::vector<std::string> groups = split(text, ":-");
    check(groups.size() == 6, "MAC: a valid text has six groups");
    for (size_t i = 0; i < 6; ++i) {
        // A leading separator leaves the first group empty, which reads as 0.
        check((i == 0 || !groups[i].empty()) && groups[i].size() <= 2 &&
                  all_of(groups[i], "0123456789abcdefABCDEF"),
              "MAC: groups of one or two hexadecimal digits");
        check(std::strtoul(groups[i].c_str(), nullptr, 16) == out[i],
              "MAC: the bytes are the groups' values");
    }
}

void number(toka::fuzz::Input &in) {
    const int32_t base = static_cast<int32_t>(in.byte() % 40);
    const std::string text = c_text(in.rest());
    auto buffer = exact_text(text);
    const uint32_t value = convert(buffer.get(), base);
    if (base < 2 || base > 36) {
        check(value == 0 && text == buffer.get(), "convert: a base outside 2..36 reads nothing");
        return;
    }
    uint32_t expected = 0;
    for (char c : text) {
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (c >= 'a' && c <= 'z') digit = c - 'a' + 10;
        if (c >= 'A' && c <= 'Z') digit = c - 'A' + 10;
        if (digit < 0 || digit >= base) break;
        expected = expected * static_cast<uint32_t>(base) + static_cast<uint32_t>(digit);
    }
    check(value == expected, "convert: the value of the leading digits");
}

void iscsi_name(toka::fuzz::Input &in) {
    const std::string text = c_text(in.rest());
    auto buffer = exact_text(text);
    auto out = std::make_unique<char[]>(224);
    if (validateISCSIName(buffer.get(), out.get()) != 0) return;
    check(!text.empty() && text.size() <= 223, "iSCSI name: 1 to 223 characters");
    std::string lowered = text;
    for (char &c : lowered)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    check(lowered == out.get(), "iSCSI name: out is the lower-cased name");
    check(all_of(lowered, "abcdefghijklmnopqrstuvwxyz0123456789-.:"),
          "iSCSI name: only the RFC's characters");
}

// The engine's check of a client value against a property's type, bounds and valid values.
void value(toka::fuzz::Input &in) {
    const uint8_t type = static_cast<uint8_t>(in.byte() % 6);
    const int32_t min = static_cast<int32_t>(in.u32());
    const int32_t max = static_cast<int32_t>(in.u32());
    const std::string valid = c_text(in.bytes(in.byte()));
    const std::string text = c_text(in.rest()).substr(0, 255);
    auto buffer = exact_text(text, 256);
    auto list = exact_text(valid);
    const uint32_t result = toka_validate(buffer.get(), list.get(), type, min, max);
    check(result == 0 || result == 6 || result == 7 || result == 8, "value: the result is 0, 6, 7 or 8");
    check(std::strlen(buffer.get()) < 256, "value: the text stays within its buffer");
    if (type == 1) {
        // The handlers' reader takes exactly the texts the check reads as a number from 0 up, as that
        // number; the check hands an accepted one on in plain decimal.
        uint32_t read = 0;
        const bool number = toka_validate_val_integer(text.c_str(), 0, INT32_MAX) == 0;
        const bool taken = toka::backend::read_number(text.c_str(), &read);
        check(!number || (taken && read == std::strtoul(text.c_str(), nullptr, 0)),
              "value: the reader reads a number the check takes");
        check(!taken || read > INT32_MAX || number, "value: the reader takes no text the check refuses");
        if (result == 0)
            check(std::to_string(std::strtoll(text.c_str(), nullptr, 0)) == buffer.get(),
                  "value: an accepted integer is handed on in plain decimal");
    }
    if (result != 0) return;
    if (type == 0) {
        check(static_cast<int64_t>(text.size()) >= min && static_cast<int64_t>(text.size()) <= max,
              "value: a string within its length bounds");
    }
    if (type == 4) {
        bool listed = false;
        for (const std::string &item : split(valid, ","))
            if (strcasecmp(item.c_str(), text.c_str()) == 0) listed = true;
        check(listed, "value: a listed value is one of the valid values");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    toka::fuzz::Input in(data, size);
    switch (in.byte() % 6) {
        case 0:
            ipv4(in);
            break;
        case 1:
            ipv6(in);
            break;
        case 2:
            mac(in);
            break;
        case 3:
            number(in);
            break;
        case 4:
            iscsi_name(in);
            break;
        default:
            value(in);
            break;
    }
    return 0;
}
