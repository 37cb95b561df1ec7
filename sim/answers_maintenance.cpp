// Maintenance answers: flash writes and reports, and the FAT.
#include <algorithm>

#include "firmware/codec.h"
#include "sim/answers.h"

namespace toka::sim {

namespace {

using codec::View;

constexpr uint8_t kStatusBadRequest = 3;
constexpr uint32_t kFlashPiece = 32768;
constexpr uint32_t kFlashCommand = 32788;
constexpr uint32_t kEraseCommand = 20;

// Opcode 7 carries two commands told apart by their length: the erase of one flash area (20 bytes,
// the area's operation type in the second word) and one piece of a flash write (32,788 bytes: u32
// operation, 2 while pieces are saved and 1 with the last one, which commits the component; u32
// operation type; u32 piece length; u32 offset; the piece).
Answer flash_write_or_erase(Command &c) {
    Adapter &a = *c.adapter;
    View r(c.payload.data(), c.payload.size());
    if (c.payload.size() == kEraseCommand) {
        a.flash.erase(r.u32(4));
        return {};
    }
    if (c.payload.size() != kFlashCommand) return {kStatusBadRequest, 0, std::nullopt};
    const uint32_t operation = r.u32(0), type = r.u32(4), length = r.u32(8);
    if (length > kFlashPiece || (operation != 1 && operation != 2))
        return {kStatusBadRequest, 0, std::nullopt};
    std::vector<uint8_t> &pending = a.flash_pending[type];
    pending.insert(pending.end(), c.payload.begin() + 16, c.payload.begin() + 16 + length);
    if (operation == 1) {
        a.flash[type] = std::move(pending);
        a.flash_pending.erase(type);
    }
    return {};
}

// Flash component report: +0 operation 4, +4 operation type, +8 length 4, +12 the offset of the word to
// report; the adapter's word there comes back at +16.
Answer flash_component_report(Command &c) {
    if (c.payload.size() < 24) return {kStatusBadRequest, 0, std::nullopt};
    View r(c.payload.data(), c.payload.size());
    const auto component = c.adapter->flash.find(r.u32(4));
    uint32_t word = 0;
    if (component != c.adapter->flash.end()) {
        View data(component->second.data(), component->second.size());
        word = data.u32(r.u32(12));
    }
    r.put_u32(16, word);
    r.put_u32(20, 0);
    return {};
}

// FAT: +0 operation (1 size query, 0 retrieve, 2 clear), +4 offset, +8 length; a size query answers
// the total in its first word, a retrieve the data from +16.
Answer fat(Command &c) {
    if (c.payload.size() < 20) return {kStatusBadRequest, 0, std::nullopt};
    Adapter &a = *c.adapter;
    View r(c.payload.data(), c.payload.size());
    switch (r.u32(0)) {
        case 1:
            r.put_u32(0, static_cast<uint32_t>(a.fat.size()));
            return {};
        case 2:
            a.fat.clear();
            return {};
        case 0: {
            const uint32_t offset = r.u32(4), length = r.u32(8);
            if (!r.fits(16, length)) return {kStatusBadRequest, 0, std::nullopt};
            for (uint32_t i = 0; i < length; ++i) {
                const uint64_t at = uint64_t{offset} + i;
                r.put_u8(16 + i, at < a.fat.size() ? a.fat[at] : 0);
            }
            return {};
        }
        default:
            return {kStatusBadRequest, 0, std::nullopt};
    }
}

}  // namespace

void install_maintenance_answers(Simulator &sim) {
    sim.answer(1, 0x07, kAnyVersion, flash_write_or_erase);
    sim.answer(1, 0x06, kAnyVersion, flash_component_report);
    sim.answer(1, 0x44, kAnyVersion, fat);
}

}  // namespace toka::sim
