/*
 * Builds firmware images and object files in memory for the maintenance tests. Each builder fills
 * its buffer with a position-dependent pattern and then writes the structured parts over it, so
 * the order of the writes matters. Multi-byte fields are little-endian, and a directory is marked
 * by a fixed 32-byte cookie. Tests damage the returned copy to obtain malformed files.
 */
#include "maintenance/images.h"

#include <algorithm>
#include <cstring>

namespace toka::test {

namespace {

constexpr char kSignature[] = "Pellingworths Corp";
// The zero bytes in the middle belong to the cookie, so it must be handled by length and not as a
// C string.
constexpr uint8_t kCookie[32] = {'*', '*', '*', ' ', 'X', 'R', ' ', 'F', 'L', 'A', 'S',
                                 0,   0,   0,   0,   0,   'H', ' ', 'D', 'I', 'R', 'E',
                                 'C', 'T', 'O', 'R', 'Y', ' ', '*', '*', '*', ' '};

void fill_pattern(Bytes &b, uint64_t from) {
    for (uint64_t i = from; i < b.size(); ++i) b[i] = pattern_byte(i);
}

}  // namespace

uint8_t pattern_byte(uint64_t offset) {
    // The product alone repeats every 256 bytes. The shifts tell distant blocks apart: offset 0
    // gives 0 and offset 512 gives 1, so data taken from the wrong place tends to show.
    return static_cast<uint8_t>((offset * 31) ^ (offset >> 9) ^ (offset >> 17));
}

Bytes pattern(uint64_t offset, size_t length) {
    Bytes b(length);
    for (size_t i = 0; i < length; ++i) b[i] = pattern_byte(offset + i);
    return b;
}

// Bytes that would land past the end are dropped without a sign, so a field may be written partly
// or not at all.
void put32(Bytes &b, uint64_t offset, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        if (offset + i < b.size()) b[offset + i] = static_cast<uint8_t>(v >> (8 * i));
}

void put16(Bytes &b, uint64_t offset, uint16_t v) {
    for (int i = 0; i < 2; ++i)
        if (offset + i < b.size()) b[offset + i] = static_cast<uint8_t>(v >> (8 * i));
}

Bytes qm2_image(uint64_t directory_at) {
    Bytes b(kQm2Base + 0x7C0000);
    fill_pattern(b, 0);
    std::memset(b.data(), 0, kQm2Base);
    std::memcpy(b.data(), kSignature, 18);
    b[72] = '2';
    const uint64_t at = kQm2Base + directory_at;
    std::memcpy(b.data() + at, kCookie, sizeof kCookie);
    return b;
}

uint64_t image_base(const WbkSpec &spec) {
    return 128 + 48 * static_cast<uint64_t>(spec.image_ids.size());
}

Bytes wbk_image(const WbkSpec &spec) {
    const uint64_t base = image_base(spec);
    // spec.size can only enlarge the file; the directory and every slot fit regardless. A slot
    // past the end has to be made by editing the result.
    uint64_t size = std::max<uint64_t>(spec.size, base + spec.directory_at + 2240);
    for (const WbkEntry &e : spec.entries) size = std::max<uint64_t>(size, base + e.offset + e.max_size);
    Bytes b(size);
    fill_pattern(b, 0);
    std::memset(b.data(), 0, std::min<uint64_t>(base, size));
    std::memcpy(b.data(), kSignature, 18);
    b[72] = static_cast<uint8_t>(spec.build);
    b[96] = spec.asic_support;
    put32(b, 68, static_cast<uint32_t>(spec.image_ids.size()));
    for (size_t i = 0; i < spec.image_ids.size(); ++i) put32(b, 128 + 48 * i, spec.image_ids[i]);
    const uint64_t dir = base + spec.directory_at;
    // Clears the pattern so that unused entries and fields read as zero.
    std::memset(b.data() + dir, 0, 2240);
    std::memcpy(b.data() + dir, kCookie, sizeof kCookie);
    // A negative num_of_images stands for the real number of entries; other values are written as
    // they are, even if they disagree with it.
    put32(b, dir + 44,
          spec.num_of_images >= 0 ? static_cast<uint32_t>(spec.num_of_images)
                                  : static_cast<uint32_t>(spec.entries.size()));
    // 32 entries fill the directory exactly: 192 + 32 * 64 = 2240.
    for (size_t i = 0; i < spec.entries.size() && i < 32; ++i) {
        const uint64_t e = dir + 192 + 64 * i;
        put32(b, e, spec.entries[i].image_type);
        put32(b, e + 4, spec.entries[i].offset);
        put32(b, e + 8, spec.entries[i].max_size);
        put16(b, e + 24, spec.entries[i].optype);
    }
    return b;
}

Bytes object_file(uint32_t size) {
    Bytes b(std::max<uint32_t>(size, 184));
    fill_pattern(b, 0);
    b.resize(size);
    // Below 12 bytes the header does not fit, and the file is left as bare pattern.
    if (size < 12) return b;
    put32(b, 0, size);
    put16(b, 4, 1);
    put16(b, 6, 0);
    b[8] = b[9] = b[10] = 0;
    b[11] = 0xF7;
    return b;
}

}  // namespace toka::test
