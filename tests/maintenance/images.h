// Synthetic firmware files for the maintenance suites: WBK images of the three image generations and
// Vondrel object files, laid out as the adapters' files are, with slot bytes that differ per position so
// a component flashed from the wrong place shows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace toka::test {

using Bytes = std::vector<uint8_t>;

// The byte a synthetic file holds at an offset.
uint8_t pattern_byte(uint64_t offset);
Bytes pattern(uint64_t offset, size_t length);

// A QM2 image: 96-byte header, the directory `directory_at` bytes after it, the eight slots.
Bytes qm2_image(uint64_t directory_at = 0x7C0000 - 0x1000);
constexpr uint64_t kQm2Base = 96;

struct WbkEntry {
    uint32_t image_type = 0;
    uint32_t offset = 0;    // from the image area base
    uint32_t max_size = 0;  // the slot's length
    uint16_t optype = 0xFFFF;
};

// A QM3 ('3') or Ferrox ('4') image: the 128-byte header with `ASIC_Support`, image headers (ids as
// given), the directory at the image area base plus `directory_at` with `num_of_images` (default: the
// entries given) and the entries, then pattern bytes up to `size` (at least what the slots need).
struct WbkSpec {
    char build = '3';
    uint8_t asic_support = 0x10;
    std::vector<uint32_t> image_ids = {1};
    uint64_t directory_at = 0;
    std::vector<WbkEntry> entries;
    int64_t num_of_images = -1;
    uint64_t size = 0;
};
Bytes wbk_image(const WbkSpec &spec);
uint64_t image_base(const WbkSpec &spec);

// A Vondrel object file of the given size (at least 184 bytes): its header is right unless changed.
Bytes object_file(uint32_t size);

void put32(Bytes &b, uint64_t offset, uint32_t v);
void put16(Bytes &b, uint64_t offset, uint16_t v);

}  // namespace toka::test
