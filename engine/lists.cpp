// Comma-separated lists in 256-byte buffers: search, delete and append whole fields.
#include <strings.h>

#include <cstring>
#include <string_view>

#include "toka/toka.h"

namespace {

constexpr size_t kListSize = 256;

bool same_field(std::string_view field, std::string_view item, int32_t mode) {
    // Equal lengths come first: the field is a slice of the list with no NUL of its own, and a
    // prefix must not match. Mode 0 is exact, mode 1 ignores case, and any other mode matches
    // nothing.
    if (field.size() != item.size()) return false;
    if (mode == 0) return field == item;
    if (mode == 1) return strncasecmp(field.data(), item.data(), item.size()) == 0;
    return false;
}

// The list's text, or false when it has no NUL within its buffer.
bool list_text(const char *list, std::string_view *out) {
    const size_t len = strnlen(list, kListSize);
    if (len == kListSize) return false;
    *out = std::string_view(list, len);
    return true;
}

}  // namespace

extern "C" {

// Returns a pointer into the caller's own list, which toka_internal_list_del turns into an offset.
// In "ab,b" the item "b" is found at offset 3, not inside "ab"; an item containing a comma is
// never found.
TOKA_EXPORT char *toka_internal_list_search(const char *list, const char *item, int32_t mode) {
    std::string_view text;
    if (list == nullptr || item == nullptr || !list_text(list, &text)) return nullptr;
    const std::string_view wanted(item);
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        const size_t end = comma == std::string_view::npos ? text.size() : comma;
        if (same_field(text.substr(start, end - start), wanted, mode))
            return const_cast<char *>(list + start);
        if (comma == std::string_view::npos) return nullptr;
        start = comma + 1;
    }
}

TOKA_EXPORT uint32_t toka_internal_list_del(char *list, const char *item, int32_t mode) {
    if (list == nullptr || item == nullptr) return 1;
    char *field = toka_internal_list_search(list, item, mode);
    if (field == nullptr) return 1;
    const size_t len = std::strlen(list);
    const size_t at = static_cast<size_t>(field - list);
    const size_t item_len = std::strlen(item);
    size_t from = at;
    size_t to = at + item_len;
    // One comma goes with the field, so none is left doubled or dangling: deleting "b" from
    // "a,b,c" cuts offsets 1 to 3 and leaves "a,c".
    if (at == 0) {
        if (to < len) ++to;  // the comma after the first field
    } else {
        --from;  // the comma before any other field
    }
    // The ranges overlap, hence memmove; the extra byte carries the NUL.
    std::memmove(list + from, list + to, len - to + 1);
    return 0;
}

TOKA_EXPORT uint32_t toka_internal_list_add(char list[TOKA_VALUE_LEN], const char *item, int32_t mode) {
    if (list == nullptr || item == nullptr) return 1;
    std::string_view text;
    if (!list_text(list, &text)) return 1;
    if (toka_internal_list_search(list, item, mode) != nullptr) return 1;
    const size_t item_len = strnlen(item, kListSize);
    const size_t separator = text.empty() ? 0 : 1;
    // The result may hold 255 characters plus the NUL. An item of 256 or more is measured as 256
    // and so always refused here, before anything is written.
    if (text.size() + separator + item_len > kListSize - 1) return 1;
    char *end = list + text.size();
    if (separator != 0) *end++ = ',';
    std::memcpy(end, item, item_len);
    end[item_len] = '\0';
    return 0;
}

}  // extern "C"
