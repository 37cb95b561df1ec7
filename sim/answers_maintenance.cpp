// Maintenance answers: flash writes and reports, the Vondrel
// object store, and the FAT.
#include <algorithm>
#include <cstring>

#include "firmware/codec.h"
#include "sim/answers.h"

namespace toka::sim {

namespace {

using codec::View;

constexpr uint8_t kStatusBadRequest = 3;
constexpr uint32_t kFlashPiece = 32768;
constexpr uint32_t kFlashCommand = 32788;
constexpr uint32_t kEraseCommand = 20;
constexpr uint32_t kOperationCommit = 1, kOperationSave = 2, kOperationReport = 4;

Answer bad_request() {
    return {kStatusBadRequest, 0, std::nullopt};
}

// Opcode 7 carries two commands told apart by their length: the erase of one flash area (20 bytes,
// the area's operation type in the second word) and one piece of a flash write (32,788 bytes: u32
// operation, 2 while pieces are saved and 1 with the last one, which commits the component; u32
// operation type; u32 piece length; u32 flash offset; the piece). The pieces of one component carry
// either the same offset throughout or offsets that advance by the length already sent; anything else
// is refused as a real flash controller would.
Answer flash_write_or_erase(Command &c) {
    Adapter &a = *c.adapter;
    Maintenance &m = a.maintenance;
    View r(c.payload.data(), c.payload.size());
    if (c.payload.size() == kEraseCommand) {
        a.flash.erase(r.u32(4));
        return {};
    }
    if (c.payload.size() != kFlashCommand) return bad_request();
    const uint32_t operation = r.u32(0), type = r.u32(4), length = r.u32(8), offset = r.u32(12);
    if (length > kFlashPiece || (operation != kOperationCommit && operation != kOperationSave))
        return bad_request();
    std::vector<uint8_t> &pending = a.flash_pending[type];
    if (pending.empty()) {
        m.pending_start[type] = offset;
    } else {
        const uint32_t start = m.pending_start[type];
        const uint64_t advanced = uint64_t{start} + pending.size();
        if (offset != start && offset != advanced) {
            a.flash_pending.erase(type);
            return bad_request();
        }
    }
    const auto fault = m.flash_faults.find(type);
    if (fault != m.flash_faults.end() && (!fault->second.on_commit || operation == kOperationCommit)) {
        a.flash_pending.erase(type);
        return {fault->second.status, fault->second.additional, std::nullopt};
    }
    pending.insert(pending.end(), c.payload.begin() + 16, c.payload.begin() + 16 + length);
    if (operation == kOperationCommit) {
        m.flash_regions[{type, m.pending_start[type]}] = pending;
        a.flash[type] = std::move(pending);
        a.flash_pending.erase(type);
    }
    return {};
}

// The word a component report finds at a flash offset of an operation type: in the component written
// at or below that offset, else in what the adapter holds under that type from its start.
bool flash_word(const Adapter &a, uint32_t type, uint32_t offset, uint32_t *word) {
    auto read = [&](const std::vector<uint8_t> &bytes, uint64_t at) {
        if (at + 4 > bytes.size()) return false;
        View data(const_cast<uint8_t *>(bytes.data()), bytes.size());
        *word = data.u32(static_cast<size_t>(at));
        return true;
    };
    for (const auto &[key, bytes] : a.maintenance.flash_regions)
        if (key.first == type && key.second <= offset && read(bytes, uint64_t{offset} - key.second))
            return true;
    const auto component = a.flash.find(type);
    return component != a.flash.end() && read(component->second, offset);
}

// Flash component report: +0 operation 4, +4 operation type, +8 length 4, +12 the flash offset of the
// word to report; the adapter's word there comes back at +16 (0 where nothing was flashed).
Answer flash_component_report(Command &c) {
    if (c.payload.size() < 24) return bad_request();
    const Maintenance &m = c.adapter->maintenance;
    View r(c.payload.data(), c.payload.size());
    if (r.u32(0) != kOperationReport || r.u32(8) != 4) return bad_request();
    const uint32_t type = r.u32(4), offset = r.u32(12);
    const auto status = m.report_status.find(type);
    if (status != m.report_status.end()) return {status->second, 0, std::nullopt};
    uint32_t word = 0;
    const auto fixed = m.crc_words.find({type, offset});
    if (fixed != m.crc_words.end()) {
        word = fixed->second;
    } else {
        flash_word(*c.adapter, type, offset, &word);
    }
    r.put_u32(16, word);
    r.put_u32(20, 0);
    return {};
}

// ---- the Vondrel object store -------------------------------------------------------------------------

constexpr uint32_t kObjectName = 8, kObjectNameLength = 104;
constexpr uint32_t kWriteRequest = 32880, kReadRequest = 32876, kObjectData = 112, kReadData = 8;
constexpr uint32_t kEof = 0x80000000u, kLengthMask = 0x00FFFFFFu;

std::string object_name(View &r) {
    char name[kObjectNameLength + 1] = {};
    r.get_text(kObjectName, kObjectNameLength, name, sizeof name);
    return name;
}

// Object write: +0 write length (bits 0-23) and eof (bit 31), +4 offset, +8 the name, +112 the data.
// Reply: +0 the bytes taken, +4 the change status on the request that completes the object.
Answer write_object(Command &c) {
    if (c.header.version != 1 || c.payload.size() != kWriteRequest) return bad_request();
    Maintenance &m = c.adapter->maintenance;
    View r(c.payload.data(), c.payload.size());
    const uint32_t word = r.u32(0), offset = r.u32(4);
    const uint32_t length = word & kLengthMask;
    const bool eof = (word & kEof) != 0;
    if ((word & 0x7F000000u) != 0 || length > kWriteRequest - kObjectData) return bad_request();
    const std::string name = object_name(r);
    if (name.empty()) return bad_request();
    std::vector<uint8_t> &object = m.objects[name];
    if (offset == 0) object.clear();
    if (offset != object.size()) return bad_request();
    const uint32_t taken = m.write_limit != 0 ? std::min(length, m.write_limit) : length;
    object.insert(object.end(), c.payload.begin() + kObjectData, c.payload.begin() + kObjectData + taken);
    m.writes.push_back({offset, length, eof});
    r.fill(0, 0, kObjectData);
    r.put_u32(0, taken);
    r.put_u8(4, eof && taken == length ? m.change_status : 0);
    return {};
}

// Object read: +0 the length asked (bits 0-23; 0 asks for the object's length), +4 offset, +8 the
// name. Reply: +0 the bytes returned, +4 eof in bit 31, +8 the data.
Answer read_object(Command &c) {
    if (c.header.version != 1 || c.payload.size() != kReadRequest) return bad_request();
    const Maintenance &m = c.adapter->maintenance;
    View r(c.payload.data(), c.payload.size());
    const uint32_t asked = r.u32(0) & kLengthMask, offset = r.u32(4);
    const auto found = m.objects.find(object_name(r));
    const std::vector<uint8_t> empty;
    const std::vector<uint8_t> &object = found != m.objects.end() ? found->second : empty;
    r.fill(0, 0, c.payload.size());
    if (asked == 0) {
        r.put_u32(0, static_cast<uint32_t>(object.size()));
        return {};
    }
    const size_t from = std::min<size_t>(offset, object.size());
    uint32_t n = static_cast<uint32_t>(std::min<size_t>(asked, object.size() - from));
    n = std::min<uint32_t>(n, kReadRequest - kReadData);
    r.put_bytes(kReadData, object.data() + from, n);
    const bool eof = from + n >= object.size();
    r.put_u32(0, n + m.read_overrun);
    r.put_u32(4, eof ? kEof : 0);
    return {};
}

// FAT: +0 operation (1 size query, 0 retrieve, 2 clear), +4 offset, +8 length; a size query answers
// the total in its first word, a retrieve the data from +16.
Answer fat(Command &c) {
    if (c.payload.size() < 20) return bad_request();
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
            if (!r.fits(16, length)) return bad_request();
            for (uint32_t i = 0; i < length; ++i) {
                const uint64_t at = uint64_t{offset} + i;
                r.put_u8(16 + i, at < a.fat.size() ? a.fat[at] : 0);
            }
            return {};
        }
        default:
            return bad_request();
    }
}

}  // namespace

void install_maintenance_answers(Simulator &sim) {
    sim.answer(1, 0x07, kAnyVersion, flash_write_or_erase);
    sim.answer(1, 0x06, kAnyVersion, flash_component_report);
    sim.answer(1, 0xAC, kAnyVersion, write_object);
    sim.answer(1, 0xAB, kAnyVersion, read_object);
    sim.answer(1, 0x44, kAnyVersion, fat);
}

}  // namespace toka::sim
