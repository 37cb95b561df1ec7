// The process-wide last status: one code and one text through which every layer tells the client why a
// call failed or what a successful one wants it to know, and the catalogue of every status the library
// sets (engine/status_catalogue.def).
#pragma once

#include <cstddef>
#include <cstdint>

#include "toka/toka.h"

namespace toka::status {

// One catalogued status: its code and its message (a printf format where the message has arguments).
struct Entry {
    uint32_t code;
    const char *text;
};

#define TOKA_STATUS(name, code, text) inline constexpr Entry name{code, text};
#include "engine/status_catalogue.def"
#undef TOKA_STATUS

// Every entry of the catalogue, in its order.
const Entry *const *catalogue(size_t *count);

}  // namespace toka::status

// The stored status: a code (0 success) and a NUL-terminated text of at most 599 characters.
extern uint32_t toka_last_status_code;
extern char toka_last_status_string[600];

// Sets a catalogued status: its code and its message as it stands.
void toka_set_status(const toka::status::Entry &status);

// Sets a catalogued status whose message has printf conversions, formatted with the arguments. The
// entry's text is a constant the compiler checks the arguments against.
#if defined(__clang__)
#define toka_set_status_fmt(entry, ...)                                                              \
    do {                                                                                             \
        _Pragma("clang diagnostic push") _Pragma("clang diagnostic ignored \"-Wformat-nonliteral\"") \
            toka_set_last_status_fmt((entry).code, (entry).text, __VA_ARGS__);                       \
        _Pragma("clang diagnostic pop")                                                              \
    } while (0)
#else
#define toka_set_status_fmt(entry, ...) toka_set_last_status_fmt((entry).code, (entry).text, __VA_ARGS__)
#endif

// Stores a code and a copy of the text, cut to 599 characters; the text is never used as a format.
// Product code sets catalogued statuses; this serves the status mapping and a status put back as it was.
void toka_set_last_status(uint32_t code, const char *text);
void toka_get_last_status(uint32_t *code, char text[600]);
// Formats the message first; the format is always the library's own.
void toka_set_last_status_fmt(uint32_t code, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Code 0 with the empty text: what every client call stores first.
void toka_reset_last_status();
