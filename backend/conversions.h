// State-free text and address conversions shared by the back end, the handlers and clients: field
// splitting, hexadecimal text, IPv6 text and bytes, firmware address records, MAC separators, bit
// shifts and the mode fix of a persisted file. Every output is bounded by its destination.
#pragma once

#include <cstdint>

#include "toka/toka.h"

extern "C" {

// Overwrites with NUL every character of `text` found in `delimiters`; the count overwritten.
TOKA_EXPORT uint32_t backend_split(char *text, const char *delimiters);
// A toka_dmalloc'd copy of field n (from 1), empty fields after the first skipped; NULL when absent,
// also when the text holds no delimiter at all. The caller frees it with toka_dfree.
TOKA_EXPORT char *toka_parse(const char *text, int32_t n, const char *delimiters);
// As toka_parse, but every empty field counts.
TOKA_EXPORT char *parse_file(const char *text, int32_t n, const char *delimiters);
// Copies the source up to the delimiter into the zero-filled destination, which always ends up
// terminated (at most length - 1 characters). 1 when the source begins with the delimiter, else 0.
TOKA_EXPORT int32_t get_field(const char *source, char delimiter, char *destination, int32_t length);
// Non-overlapping occurrences of `word` in `text`.
TOKA_EXPORT uint32_t word_count(const char *text, const char *word);
// 1 when the first n characters are all hexadecimal digits (also for n < 1), else 0.
TOKA_EXPORT int32_t is_hex(const char *characters, int32_t n);
// Stores length / 2 bytes (length rounded down to even), two digits each; -1 for a null text or output.
TOKA_EXPORT int32_t convert_hex_to_bin(const char *hex, int32_t length, uint8_t *out);
// Writes the lower-case hexadecimal digits of the bytes, two a byte, at most `digits` of them (an odd
// limit ends on the high digit of the next byte), and a NUL after them; `out` holds digits + 1 bytes.
// The number of digits written.
size_t toka_hex_digits(const uint8_t *bytes, size_t count, char *out, size_t digits);
// Packs the hexadecimal digits of a full-form IPv6 text two to a byte, at most 16 bytes; other
// characters are skipped. An empty text is first rewritten to "0::" (the buffer holds 4 bytes).
TOKA_EXPORT void StrToU8IPv6(char *text, uint8_t out[16]);
// The shortened IPv6 text of 16 bytes; the all-zero address gives the empty text.
TOKA_EXPORT void U8IPv6ToStr(const uint8_t address[16], char text[40]);
// The text of a firmware address record: "0.0.0.0" for type 0, dotted IPv4 for a type with any of bits
// 0 to 2, else the full upper-case IPv6 form (empty for the all-zero address).
TOKA_EXPORT void ipaddr_to_string(const uint8_t address[16], char text[40], uint32_t type);
TOKA_EXPORT void copy_U8IP(uint8_t destination[16], const uint8_t source[16]);
// Widens each of the 16 bytes into one word.
TOKA_EXPORT void copy_U32IP(uint32_t destination[16], const uint8_t source[16]);
// Copies the source with every `separator` replaced by `replacement` into a destination of
// `destination_size` bytes. 1 for a null source or destination, or when the text does not fit (the
// destination then holds the empty text); else 0.
TOKA_EXPORT uint32_t TOKA_convert_mac_addr(const char *source, char separator, char *destination,
                                           char replacement, uint32_t destination_size);
// Shifts by one bit per step, so counts of 32 or more give 0.
TOKA_EXPORT uint32_t ULShr(uint32_t value, int32_t count);
TOKA_EXPORT uint32_t ULShl(uint32_t value, int32_t count);
// Sets the mode of a persisted file of the library: owner-only for the files that hold iSCSI records and
// secrets, 0644 for the others. A file that does not open is left alone.
TOKA_EXPORT void TOKA_change_permissions_file(const char *path);

}  // extern "C"
