/*
 * Converts between text and binary forms without keeping state: delimited fields, hexadecimal
 * digits, IP addresses, MAC separators and shift counts, with a mode fix for files beside them.
 * The two field readers share one helper, which splits a private copy with backend_split, lets the
 * reader's own step pick the field and hands back a fresh copy. Address bytes travel as 16-byte
 * arrays whatever the family, and address text needs a 40-byte buffer from the caller.
 */
#include "backend/conversions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/files.h"
#include "engine/log.h"
#include "engine/node.h"
#include "host/host.h"

namespace {

// The value 0 to 15 of one digit in either case. The terminator also gives -1, which is what lets
// callers stop at the end of a text.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The shared part of the two field readers: the split work copy, the field chosen by `pick`, and the
// copy handed to the caller.
template <typename Pick>
char *field_copy(const char *text, int32_t n, const char *delimiters, Pick pick) {
    // Fields count from 1. The result is a separate toka_dmalloc block that the caller owns; NULL
    // stands for bad arguments, no such field and failed allocation alike.
    if (text == nullptr || delimiters == nullptr || n < 1) return nullptr;
    size_t length = std::strlen(text);
    // The allocator takes a 32-bit size, so length + 1 has to fit in it.
    if (length >= UINT32_MAX) return nullptr;
    char *work = static_cast<char *>(toka_dmalloc(static_cast<uint32_t>(length + 1)));
    if (work == nullptr) return nullptr;
    // Splitting overwrites delimiters with NULs, so it runs on a copy and the caller's text stays
    // intact.
    std::memcpy(work, text, length + 1);
    uint32_t count = backend_split(work, delimiters);
    const char *field = nullptr;
    // With `count` delimiters there are count + 1 fields: "a:b" has count 1, so n = 2 passes (1 <=
    // 1) and n = 3 does not. A text without any delimiter gives NULL even for n = 1.
    if (count != 0 && static_cast<uint32_t>(n - 1) <= count) field = pick(work, work + length, n);
    char *result = nullptr;
    if (field != nullptr) {
        size_t field_length = std::strlen(field);
        result = static_cast<char *>(toka_dmalloc(static_cast<uint32_t>(field_length + 1)));
        if (result != nullptr) {
            std::memcpy(result, field, field_length + 1);
            // Drops one trailing newline, so the last field of a line read from a file comes out
            // bare.
            if (field_length > 0 && result[field_length - 1] == '\n') result[field_length - 1] = '\0';
        }
    }
    toka_dfree(work);
    return result;
}

}  // namespace

extern "C" {

// Returns the number of delimiters replaced, not of fields. The pieces stay in place, each ended
// by a NUL, so a reader steps from one to the next by strlen + 1.
uint32_t backend_split(char *text, const char *delimiters) {
    if (text == nullptr || delimiters == nullptr) return 0;
    uint32_t count = 0;
    for (char *p = text; *p != '\0'; ++p) {
        if (std::strchr(delimiters, *p) != nullptr) {
            *p = '\0';
            ++count;
        }
    }
    return count;
}

char *parse_file(const char *text, int32_t n, const char *delimiters) {
    return field_copy(text, n, delimiters, [](const char *field, const char *, int32_t number) {
        // Each delimiter ends a field, so empty fields count: in "a,,b" field 2 is "" and field 3
        // is "b". The count check in field_copy keeps these steps inside the copy.
        for (int32_t step = 1; step < number; ++step) field += std::strlen(field) + 1;
        return field;
    });
}

char *toka_parse(const char *text, int32_t n, const char *delimiters) {
    return field_copy(text, n, delimiters,
                      [](const char *field, const char *end, int32_t number) -> const char * {
                          for (int32_t step = 1; step < number; ++step) {
                              // A run of delimiters counts as one here: in "a,,b" field 2 is "b".
                              // Field 3 passes the check on the delimiter count but runs off the
                              // end, hence the NULL below.
                              field += std::strlen(field) + 1;
                              while (field < end && *field == '\0') ++field;
                              if (field >= end) return nullptr;
                          }
                          return field;
                      });
}

// Returns 1 only when the source starts with the delimiter, that is, when the field is present but
// empty. A missing source also leaves an empty destination but returns 0.
int32_t get_field(const char *source, char delimiter, char *destination, int32_t length) {
    if (destination == nullptr || length <= 0) return 0;
    std::memset(destination, 0, static_cast<size_t>(length));
    if (source == nullptr || source[0] == '\0') return 0;
    if (source[0] == delimiter) return 1;
    // The last byte stays the terminator.
    int32_t copied = 0;
    while (source[copied] != '\0' && source[copied] != delimiter) {
        // A field that is too long is cut, not refused: "abcdef" with length 4 gives "abc" and
        // still returns 0.
        if (copied == length - 1) {
            pdebug(LOG_BACKEND, 3, "dest len is smaller %d %d", copied, length);
            break;
        }
        destination[copied] = source[copied];
        ++copied;
    }
    return 0;
}

// Counts occurrences that don't overlap, since the search resumes after the whole match: "aa" is
// found twice in "aaaa". An empty word is refused because it would match without advancing.
uint32_t word_count(const char *text, const char *word) {
    if (text == nullptr || word == nullptr || word[0] == '\0') return 0;
    size_t word_length = std::strlen(word);
    uint32_t count = 0;
    for (const char *found = std::strstr(text, word); found != nullptr;
         found = std::strstr(found + word_length, word))
        ++count;
    return count;
}

int32_t is_hex(const char *characters, int32_t n) {
    // No characters to check counts as hexadecimal, even with a null pointer.
    if (n < 1) return 1;
    if (characters == nullptr) return 0;
    for (int32_t i = 0; i < n; ++i)
        if (hex_value(characters[i]) < 0) return 0;  // also stops at the terminator
    return 1;
}

size_t toka_hex_digits(const uint8_t *bytes, size_t count, char *out, size_t digits) {
    static constexpr char kDigits[] = "0123456789abcdef";
    size_t n = 0;
    for (size_t i = 0; i < count && n < digits; ++i) {
        out[n++] = kDigits[bytes[i] >> 4];
        // The limit can fall between the two digits of a byte: AB CD with digits = 3 gives "abc".
        if (n < digits) out[n++] = kDigits[bytes[i] & 0x0F];
    }
    out[n] = '\0';
    return n;
}

// Converts length / 2 pairs, so an odd last digit is ignored. `out` must hold that many bytes.
int32_t convert_hex_to_bin(const char *hex, int32_t length, uint8_t *out) {
    if (hex == nullptr || out == nullptr) return -1;
    if (length < 2) return 0;
    // Pairs past the end of the text read as empty (0) rather than reaching beyond it.
    size_t available = strnlen(hex, static_cast<size_t>(length));
    for (int32_t i = 0; i < length / 2; ++i) {
        char pair[3] = {};
        size_t at = static_cast<size_t>(i) * 2;
        if (at < available) pair[0] = hex[at];
        // A lone digit at the end of the text is read as a whole value: "abc" with length 4 gives
        // AB 0C.
        if (at + 1 < available) pair[1] = hex[at + 1];
        out[i] = static_cast<uint8_t>(std::strtol(pair, nullptr, 16));
    }
    return 0;
}

void StrToU8IPv6(char *text, uint8_t out[16]) {
    if (text == nullptr || out == nullptr) return;
    // The text is written to when empty, so it must be a writable buffer of at least 4 bytes.
    if (text[0] == '\0') std::memcpy(text, "0::", 4);
    int byte = 0;
    bool high = true;
    for (const char *p = text; *p != '\0' && byte < 16; ++p) {
        int digit = hex_value(*p);
        // Separators are skipped without expanding "::", so every group needs its four digits for
        // the bytes to land in place. Bytes beyond the last digit keep their old contents.
        if (digit < 0) continue;
        if (high) {
            out[byte] = static_cast<uint8_t>(digit * 16);
        } else {
            out[byte] = static_cast<uint8_t>(out[byte] + digit);
            ++byte;
        }
        high = !high;
    }
}

void U8IPv6ToStr(const uint8_t address[16], char text[40]) {
    if (address == nullptr || text == nullptr) return;
    constexpr size_t kSize = 40;
    std::memset(text, 0, kSize);
    size_t used = 0;
    auto put = [&](const char *piece) {
        // Clips each piece so that the zeroed last byte remains as terminator. Eight full groups
        // take 39 characters, so nothing is lost.
        size_t n = std::min(std::strlen(piece), kSize - 1 - used);
        std::memcpy(text + used, piece, n);
        used += n;
    };
    char piece[8];

    if (address[0] != 0)
        std::snprintf(piece, sizeof piece, "%x%02x", address[0], address[1]);
    else
        std::snprintf(piece, sizeof piece, "%01x", address[1]);
    put(piece);
    bool shortened = false;
    for (int group = 2; group <= 8; ++group) {
        uint8_t high = address[2 * group - 2], low = address[2 * group - 1];
        if (high != 0) {
            std::snprintf(piece, sizeof piece, ":%x%02x", high, low);
            put(piece);
        } else if (low != 0) {
            std::snprintf(piece, sizeof piece, ":%01x", low);
            put(piece);
        } else if (!shortened) {
            // The first zero group adds one colon and later ones in the run add none; the next
            // group brings the second. FE80, six zero groups and 1 give "fe80", then ":", then
            // ":1": "fe80::1". Only the first run from group 2 on is shortened, and later zero
            // groups are written as ":0".
            put(":");
            shortened = true;
        } else if (text[used - 1] == ':') {
            // Inside the shortened run; only its end at the last group needs the second colon.
            if (group == 8) put(":");
        } else {
            put(":0");
        }
    }
    // An all-zero address comes out as "0::" and is turned into an empty text.
    if (std::strcmp(text, "0::") == 0) std::memset(text, 0, kSize);
}

void ipaddr_to_string(const uint8_t address[16], char text[40], uint32_t type) {
    if (address == nullptr || text == nullptr) return;
    pdebug(LOG_BACKEND, 6, "%s:ip_type = 0x%x\n", __func__, type);
    // Type 0 gives the fixed text whatever the bytes are. Any of the low three bits selects dotted
    // decimal from the first four bytes; a type such as 8, with none of them set, means IPv6.
    if (type == 0) {
        std::snprintf(text, 40, "%s", "0.0.0.0");
    } else if ((type & 0x7) != 0) {
        std::snprintf(text, 16, "%d.%d.%d.%d", address[0], address[1], address[2], address[3]);
    } else if (std::all_of(address, address + 16, [](uint8_t b) { return b == 0; })) {
        text[0] = '\0';
    } else {
        // The shortened text of a non-zero address always passes the IPv6 check, which expands it back
        // into eight four-digit upper-case groups of the same bytes; that full form is written directly.
        std::snprintf(text, 40, "%02X%02X:%02X%02X:%02X%02X:%02X%02X:%02X%02X:%02X%02X:%02X%02X:%02X%02X",
                      address[0], address[1], address[2], address[3], address[4], address[5], address[6],
                      address[7], address[8], address[9], address[10], address[11], address[12], address[13],
                      address[14], address[15]);
    }
    pdebug(LOG_BACKEND, 6, "%s:ipaddress = %s\n", __func__, text);
}

void copy_U8IP(uint8_t destination[16], const uint8_t source[16]) {
    if (destination != nullptr && source != nullptr) std::memcpy(destination, source, 16);
}

void copy_U32IP(uint32_t destination[16], const uint8_t source[16]) {
    if (destination == nullptr || source == nullptr) return;
    // Widens each byte into a word of its own, so the destination takes 16 words rather than 4.
    for (int i = 0; i < 16; ++i) destination[i] = source[i];
}

uint32_t TOKA_convert_mac_addr(const char *source, char separator, char *destination, char replacement,
                               uint32_t destination_size) {
    if (source == nullptr || destination == nullptr || destination_size == 0) return 1;
    size_t length = std::strlen(source);
    // Leaves room for the terminator: a 17-character MAC text needs 18 bytes. A text that doesn't
    // fit is refused whole, leaving an empty destination.
    if (length >= destination_size) {
        destination[0] = '\0';
        return 1;
    }
    for (size_t i = 0; i < length; ++i) destination[i] = source[i] == separator ? replacement : source[i];
    destination[length] = '\0';
    pdebug(LOG_BACKEND, 6, "%s:source mac = %s\n", __func__, source);
    pdebug(LOG_BACKEND, 6, "%s:destination mac = %s\n", __func__, destination);
    return 0;
}

uint32_t ULShr(uint32_t value, int32_t count) {
    // Shifting a 32-bit value by 32 or more, or by a negative count, is undefined in C++, so these
    // cases are settled first: 0 and the unchanged value.
    return count >= 32 ? 0 : count <= 0 ? value : value >> count;
}

uint32_t ULShl(uint32_t value, int32_t count) {
    return count >= 32 ? 0 : count <= 0 ? value : value << count;
}

void TOKA_change_permissions_file(const char *path) {
    if (path == nullptr) return;
    // Through the open descriptor, so the mode lands on the file that was opened and never on the target
    // of a link planted in its place, nor on a directory standing where the file should be.
    struct stat st;
    // A missing file is passed over quietly; only a failed mode change is logged.
    if (toka::host::files().lstat(path, &st) != 0) return;
    if (!toka::files::set_own_mode(path, toka::files::own_file_mode(path)))
        pdebug(LOG_BACKEND, 3, "Failed change the permissions for %s file\n", path);
}

}  // extern "C"
