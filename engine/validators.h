// Checks of user text: addresses and names that handlers and the engine receive before anything reaches
// the firmware, and the engine's value checks behind toka_validate.
#pragma once

#include <cstdint>

#include "toka/toka.h"

extern "C" {

// IPv4 address: 1 valid, 0 invalid. out receives the groups read, at most four bytes, also for an
// invalid text. Mode 0 refuses 0.0.0.0; 1 host addresses (no 0.0.x.x, 127.x, 255.x); 2 as 1 and no
// last group 0 or 255; 3 as 1 without multicast 224-247 and no last group 255; 5 a contiguous network
// mask; 4 and every mode above 5 check the form only. A text over 15 characters is invalid.
TOKA_EXPORT uint32_t validateIPAddress(char *text, uint8_t out[4], uint32_t mode);

// IPv6 address: 0 valid, 6 invalid. A valid text is rewritten in place into its full form (eight
// groups of four upper-case digits, 39 characters; the buffer holds at least 40 bytes); an invalid one
// is left as it was.
TOKA_EXPORT uint32_t validateIPv6Address(char *text);
TOKA_EXPORT uint32_t toka_validate_ipv6(char *text);

// MAC address of six groups of one or two hexadecimal digits separated by ':' or '-': 1 valid, 0
// invalid. out receives the groups read, at most six bytes. A text over 17 characters is invalid.
TOKA_EXPORT uint32_t validateMACAddress(char *text, uint8_t out[6]);

// Reads the text as a number in the base (2 to 36; letters are digits from 10 on) up to its first
// character that is not a digit of the base. The digits read are overwritten with their values.
TOKA_EXPORT uint32_t convert(char *text, int32_t base);

// iSCSI name: 0 valid with the lower-cased name in out; 1 invalid with last status 30.
TOKA_EXPORT uint32_t validateISCSIName(char *name, char out[224]);

}  // extern "C"

// The checks toka_validate dispatches to: 0 valid, else the failure code (6, 7 or 8).
uint32_t toka_validate_val_string(const char *value, int32_t min, int32_t max);
uint32_t toka_validate_val_integer(const char *value, int32_t min, int32_t max);
// A text with a colon is judged as IPv6 and, when valid, rewritten into its full form in place (the
// buffer holds 256 bytes).
uint32_t toka_validate_ip(char *value);
uint32_t toka_validate_subnetmask(const char *value);
uint32_t toka_validate_list(const char *value, const char *valid_values);
