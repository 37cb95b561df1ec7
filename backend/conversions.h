// State-free text and address conversions shared by the back end, the handlers and clients: field
// splitting, hexadecimal text, IPv6 text and bytes, firmware address records, MAC separators, bit
// shifts and the mode fix of a persisted file. Every output is bounded by its destination.
#pragma once

#include <cstdint>

#include "toka/services.h"
#include "toka/toka.h"

extern "C" {

// Writes the lower-case hexadecimal digits of the bytes, two a byte, at most `digits` of them (an odd
// limit ends on the high digit of the next byte), and a NUL after them; `out` holds digits + 1 bytes.
// The number of digits written.
size_t toka_hex_digits(const uint8_t *bytes, size_t count, char *out, size_t digits);

}  // extern "C"
