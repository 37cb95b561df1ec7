// Checks of user text: addresses and names that handlers and the engine receive before anything reaches
// the firmware, and the engine's value checks behind toka_validate.
#pragma once

#include <cstdint>

#include "toka/engine.h"
#include "toka/toka.h"

// The checks toka_validate dispatches to: 0 valid, else the failure code (6, 7 or 8).
uint32_t toka_validate_val_string(const char *value, int32_t min, int32_t max);
uint32_t toka_validate_val_integer(const char *value, int32_t min, int32_t max);
// A text with a colon is judged as IPv6 and, when valid, rewritten into its full form in place; a valid
// IPv4 text is rewritten as the plain dotted quad the check read, unless a part is negative (the buffer
// holds 256 bytes).
uint32_t toka_validate_ip(char *value);
uint32_t toka_validate_subnetmask(const char *value);
uint32_t toka_validate_list(const char *value, const char *valid_values);
