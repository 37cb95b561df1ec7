// The object-file header checks over arbitrary files: no read outside the input, and a header passes
// only when its size field names the input's length and its type is the object type.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "maintenance/object_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > UINT32_MAX) return 0;
    uint8_t header[184];
    if (process_obj_file(data, static_cast<uint32_t>(size), header) != 0) return 0;
    if (size < 184) std::abort();
    const uint32_t file_size = uint32_t{header[0]} | uint32_t{header[1]} << 8 | uint32_t{header[2]} << 16 |
                               uint32_t{header[3]} << 24;
    if (file_size != size || header[11] != 0xF7) std::abort();
    return 0;
}
