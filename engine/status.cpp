// The last status: what the latest client call wants the client to know.
#include "engine/status.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

uint32_t toka_last_status_code = 0;
char toka_last_status_string[600] = {};

namespace {
constexpr size_t kMaxText = sizeof toka_last_status_string - 1;

// The header expands the same list into the entries; here each line yields an entry's address, so
// the table keeps the list's order.
#define TOKA_STATUS(name, code, text) &toka::status::name,
constexpr const toka::status::Entry *kEntries[] = {
#include "engine/status_catalogue.def"
};
#undef TOKA_STATUS
}  // namespace

const toka::status::Entry *const *toka::status::catalogue(size_t *count) {
    if (count != nullptr) *count = sizeof kEntries / sizeof kEntries[0];
    return kEntries;
}

void toka_set_last_status(uint32_t code, const char *text) {
    toka_last_status_code = code;
    if (text == nullptr) text = "";
    // One byte stays for the terminator: a text of 700 characters keeps its first 599.
    const size_t len = strnlen(text, kMaxText);
    // memmove: a caller may hand back the stored text itself.
    std::memmove(toka_last_status_string, text, len);
    toka_last_status_string[len] = '\0';
}

void toka_set_status(const toka::status::Entry &status) {
    toka_set_last_status(status.code, status.text);
}

void toka_get_last_status(uint32_t *code, char text[600]) {
    if (code != nullptr) *code = toka_last_status_code;
    // Copies all 600 bytes, so bytes after the terminator can be left over from an earlier, longer
    // text.
    if (text != nullptr) std::memcpy(text, toka_last_status_string, sizeof toka_last_status_string);
}

void toka_set_last_status_fmt(uint32_t code, const char *format, ...) {
    // Formatted locally first, so an argument may point at the stored text; longer results are cut
    // to 599 characters.
    char text[sizeof toka_last_status_string];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    toka_set_last_status(code, text);
}

void toka_reset_last_status() {
    toka_last_status_code = 0;
    toka_last_status_string[0] = '\0';
}

extern "C" TOKA_EXPORT uint32_t TOKA_get_last_status(uint32_t *code, char text[600]) {
    // Unlike the internal getter, this needs both pointers; reading leaves the status stored.
    if (code == nullptr || text == nullptr) return 1;
    toka_get_last_status(code, text);
    return 0;
}
