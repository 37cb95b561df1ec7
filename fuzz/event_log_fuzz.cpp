// Event-log entries as the firmware sends them, 64 bytes each: a code with a description format takes
// five arguments, any other code its own text. The description always ends within its buffer and no
// entry text acts as a format.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "firmware/codec.h"
#include "maintenance/event_log_formats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    for (size_t at = 0; at + 64 <= size; at += 64) {
        uint8_t entry[64];
        std::memcpy(entry, data + at, sizeof entry);
        toka::codec::View v(entry, sizeof entry);
        const uint16_t code = v.u16(0);
        char description[256];
        std::memset(description, 'x', sizeof description);
        if (code < toka::maintenance::kEventFormats) {
            uint32_t args[5];
            for (size_t i = 0; i < 5; ++i) args[i] = v.u32(16 + 4 * i);
            toka::maintenance::format_event(code, args, description, sizeof description);
        } else {
            v.get_text(16, 48, description, sizeof description);
            if (std::strlen(description) > 48) std::abort();
        }
        if (std::memchr(description, '\0', sizeof description) == nullptr) std::abort();
    }
    return 0;
}
