// The firmware event log's description formats, indexed by error code, and the one formatter that
// fills them: it knows only the conversions these formats use (%x, %d, %u and zero-padded widths of
// %x), so no text from outside ever acts as a format.
#pragma once

#include <cstddef>
#include <cstdint>

namespace toka::maintenance {

constexpr uint32_t kEventFormats = 95;
extern const char *const qm_event_desc[kEventFormats];

// Formats one of the constant formats with up to five arguments into out (always terminated).
void format_event(uint32_t code, const uint32_t args[5], char *out, size_t out_size);

}  // namespace toka::maintenance
