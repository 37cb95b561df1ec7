// Bit rows: the tag bitmap and the instance-number rows. Bit i lives in byte i / 8 under mask
// 1 << (i % 8). Searches skip eight full (or empty) bytes at a time, so finding the lowest free tag in a
// large, densely used table does not walk it bit by bit.
#include <bit>
#include <cstring>
#include <vector>

#include "engine/node.h"

namespace {

uint64_t load_word(const uint8_t *p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// The lowest index in [from, n) whose bit equals `want`; -1 when none.
int32_t first_with(const uint8_t *bits, int32_t n, int32_t from, bool want) {
    if (bits == nullptr || n <= 0) return -1;
    if (from < 0) from = 0;
    // A byte that holds no wanted bit reads as `skip`.
    const uint8_t skip = want ? 0x00 : 0xFF;
    const uint64_t skip_word = want ? 0 : ~uint64_t{0};
    auto matches = [&](int32_t i) { return ((bits[i >> 3] >> (i & 7)) & 1) == (want ? 1 : 0); };

    int32_t i = from;
    for (; i < n && (i & 7) != 0; ++i) {
        if (matches(i)) return i;
    }
    if (i >= n) return -1;
    const int32_t whole_bytes = n >> 3;
    int32_t byte = i >> 3;
    while (byte + 8 <= whole_bytes && load_word(bits + byte) == skip_word) byte += 8;
    while (byte < whole_bytes && bits[byte] == skip) ++byte;
    if (byte < whole_bytes) {
        const unsigned b = want ? bits[byte] : static_cast<uint8_t>(~bits[byte]);
        return byte * 8 + std::countr_zero(b);
    }
    for (i = byte * 8; i < n; ++i) {
        if (matches(i)) return i;
    }
    return -1;
}

}  // namespace

uint8_t *alloc_bitfield(uint32_t n) {
    if (n == 0) return nullptr;
    const uint32_t bytes = n / 8 + (n % 8 != 0 ? 1 : 0);
    auto *bits = static_cast<uint8_t *>(toka_dmalloc(bytes));
    if (bits != nullptr) std::memset(bits, 0, bytes);
    return bits;
}

void free_bitfield(uint8_t *bits) {
    if (bits != nullptr) toka_dfree(bits);
}

namespace {

struct Row {
    uint8_t *bits;
    size_t bytes;
};

std::vector<Row> &instance_rows() {
    static auto *rows = new std::vector<Row>;  // never destroyed, like the rows
    return *rows;
}

}  // namespace

void toka_register_instance_row(uint8_t *bits, int32_t n) {
    if (bits != nullptr && n > 0) instance_rows().push_back(Row{bits, (static_cast<size_t>(n) + 7) / 8});
}

void toka_clear_instance_rows() {
    for (const Row &r : instance_rows()) std::memset(r.bits, 0, r.bytes);
}

int32_t is_set(const uint8_t *bits, int32_t n, int32_t i) {
    if (bits == nullptr || i < 0 || i >= n) return -1;
    return (bits[i >> 3] >> (i & 7)) & 1;
}

int32_t get_first_one(const uint8_t *bits, int32_t n) {
    return first_with(bits, n, 0, true);
}

int32_t get_first_zero(const uint8_t *bits, int32_t n) {
    return first_with(bits, n, 0, false);
}

int32_t get_first_zero_from(const uint8_t *bits, int32_t n, int32_t from) {
    return first_with(bits, n, from, false);
}

int32_t set_bit(uint8_t *bits, int32_t n, int32_t i) {
    if (bits == nullptr || i < 0 || i >= n) return -1;
    bits[i >> 3] = static_cast<uint8_t>(bits[i >> 3] | (1u << (i & 7)));
    return 0;
}

int32_t clear_bit(uint8_t *bits, int32_t n, int32_t i) {
    if (bits == nullptr || i < 0 || i >= n) return -1;
    bits[i >> 3] = static_cast<uint8_t>(bits[i >> 3] & ~(1u << (i & 7)));
    return 0;
}
