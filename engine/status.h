// The process-wide last status: one code and one text through which every layer tells the client why a
// call failed or what a successful one wants it to know.
#pragma once

#include <cstdint>

#include "toka/toka.h"

// The stored status: a code (0 success) and a NUL-terminated text of at most 599 characters.
extern uint32_t toka_last_status_code;
extern char toka_last_status_string[600];

// Stores the code and a copy of the text, cut to 599 characters; the text is never used as a format.
void toka_set_last_status(uint32_t code, const char *text);
void toka_get_last_status(uint32_t *code, char text[600]);
// Formats the message first; the format is always the library's own.
void toka_set_last_status_fmt(uint32_t code, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Code 0 with the empty text: what every client call stores first.
void toka_reset_last_status();
