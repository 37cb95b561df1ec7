// The process-wide last status: one code and one text through which every layer tells the client why a
// call failed or what a successful one wants it to know.
#pragma once

#include <cstdint>

#include "toka/toka.h"

void toka_set_last_status(uint32_t code, const char *text);
void toka_get_last_status(uint32_t *code, char text[600]);
// Formats the message first; the format is always the library's own.
void toka_set_last_status_fmt(uint32_t code, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Code 0 with the empty text: what every client call stores first.
void toka_reset_last_status();
