// Maintenance answers: flash writes and reports, the Vondrel object store, and the FAT.
#include "sim/answers_maintenance.h"

#include <algorithm>
#include <cstring>

#include "firmware/codec.h"
#include "sim/answers.h"
#include "sim/firmware_image.h"

namespace toka::sim {

namespace {

using codec::View;

constexpr uint32_t kFlashPiece = 32768;
constexpr uint32_t kFlashCommand = 32788;
constexpr uint32_t kEraseCommand = 20;
constexpr uint32_t kOperationCommit = 1, kOperationSave = 2, kOperationReport = 4;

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
        // A firmware component names the version it installs; the adapter reports it on flash at once
        // and runs it after the next power cycle.
        if (const std::optional<std::string> version = component_version(pending))
            a.flash_firmware_version = *version;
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
constexpr char kFirmwareObject[] = "/prg";

std::string object_name(View &r) {
    char name[kObjectNameLength + 1] = {};
    r.get_text(kObjectName, kObjectNameLength, name, sizeof name);
    return name;
}

// Object write: +0 write length (bits 0-23) and eof (bit 31), +4 offset, +8 the name, +112 the data.
// Reply: +0 the bytes taken, +4 the change status on the request that completes the object.
Answer write_object(Command &c) {
    if (c.header.version != 1 || c.payload.size() < kObjectData || c.payload.size() > kWriteRequest)
        return bad_request();
    Maintenance &m = c.adapter->maintenance;
    View r(c.payload.data(), c.payload.size());
    const uint32_t word = r.u32(0), offset = r.u32(4);
    const uint32_t length = word & kLengthMask;
    const bool eof = (word & kEof) != 0;
    if ((word & 0x7F000000u) != 0 || length > c.payload.size() - kObjectData) return bad_request();
    const std::string name = object_name(r);
    if (name.empty()) return bad_request();
    std::vector<uint8_t> &object = m.objects[name];
    if (offset == 0) object.clear();
    if (offset != object.size()) return bad_request();
    const uint32_t taken = m.write_limit != 0 ? std::min(length, m.write_limit) : length;
    object.insert(object.end(), c.payload.begin() + kObjectData, c.payload.begin() + kObjectData + taken);
    m.writes.push_back({offset, length, eof});
    if (eof && taken == length && name == kFirmwareObject) {
        if (const std::optional<std::string> version = object_file_version(object))
            c.adapter->flash_firmware_version = *version;
    }
    r.fill(0, 0, kObjectData);
    r.put_u32(0, taken);
    r.put_u8(4, eof && taken == length ? m.change_status : 0);
    return {};
}

// Object read: +0 the length asked (bits 0-23), +4 offset, +8 the name. Reply: +0 the bytes returned,
// +4 eof in bit 31, +8 the data. A length of 0 asks for the whole of an iSCSI configuration region,
// and for the length of any other object (the debug dump, FAT and log objects are sized first).
bool is_iscsi_region(const std::string &name) {
    return name.rfind("/iscsidata/", 0) == 0;
}

Answer read_object(Command &c) {
    if (c.header.version != 1 || c.payload.size() != kReadRequest) return bad_request();
    const Maintenance &m = c.adapter->maintenance;
    View r(c.payload.data(), c.payload.size());
    uint32_t asked = r.u32(0) & kLengthMask;
    const uint32_t offset = r.u32(4);
    const std::string name = object_name(r);
    const auto found = m.objects.find(name);
    const std::vector<uint8_t> empty;
    const std::vector<uint8_t> &object = found != m.objects.end() ? found->second : empty;
    r.fill(0, 0, c.payload.size());
    if (asked == 0 && is_iscsi_region(name)) asked = kLengthMask;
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

// ---- core dumps ---------------------------------------------------------------------------------------

constexpr uint32_t kSegmentRequest = 64008, kCliRequest = 65000, kSegmentPiece = 64000;
constexpr uint32_t kCliSegment = 0xFFFFFFFFu, kCliUnsupported = 0x30004;

uint32_t zhi_intf_of(const Adapter &a) {
    if (a.maintenance.coredump.zhi_intf) return *a.maintenance.coredump.zhi_intf;
    switch (a.generation) {
        case Generation::QM2:
            return 0x00000010;
        case Generation::QM3:
            return 0x00000100;
        case Generation::Vondrel:
            return 0xC0010A40;
        case Generation::Ferrox:
        case Generation::Pyx:
            return 0x00000F00;
    }
    return 0;
}

uint32_t asic_id_of(const Adapter &a) {
    if (a.maintenance.coredump.asic_id) return *a.maintenance.coredump.asic_id;
    if (a.generation == Generation::Ferrox) return 0x410;
    if (a.generation == Generation::Pyx) return 0x500;
    return 0;
}

const DumpSegment *segment_of(const CoreDump &d, uint32_t component, uint32_t segment) {
    const auto c = d.components.find(component);
    if (c == d.components.end() || segment >= c->second.segments.size()) return nullptr;
    return &c->second.segments[segment];
}

// Component properties: +0 component id; reply +0 max_segment, +4 component status.
Answer component_properties(Command &c) {
    if (!fits(c, 8)) return too_short(8);
    View r(c.payload.data(), 8);
    const CoreDump &d = c.adapter->maintenance.coredump;
    const auto found = d.components.find(r.u32(0));
    r.put_u32(0, found != d.components.end() ? static_cast<uint32_t>(found->second.segments.size()) : 0);
    r.put_u32(4, found != d.components.end() ? found->second.status : 1);
    return {};
}

// Segment properties: +0 component, +4 segment; reply +0 versions, +4 status, +8 max instance, +12 length.
Answer segment_properties(Command &c) {
    if (!fits(c, 16)) return too_short(16);
    View r(c.payload.data(), 16);
    const DumpSegment *s = segment_of(c.adapter->maintenance.coredump, r.u32(0), r.u32(4));
    r.fill(0, 0, 16);
    if (s == nullptr) {
        r.put_u32(4, 1);
        return {};
    }
    r.put_u8(0, s->low_version);
    r.put_u8(1, s->high_version);
    r.put_u32(4, s->status);
    r.put_u32(8, static_cast<uint32_t>(s->max_instance));
    r.put_u32(12, s->length);
    return {};
}

// The firmware command line: the text is bytecode_length bytes at +24.
Answer command_line(Command &c, View &r) {
    const CoreDump &d = c.adapter->maintenance.coredump;
    const uint32_t length = r.u32(20);
    if (length > c.payload.size() - 24) return bad_request();
    const std::string text(reinterpret_cast<const char *>(c.payload.data()) + 24, length);
    const auto found = d.cli.find(text);
    r.fill(0, 0, c.payload.size());
    if (found == d.cli.end()) {
        r.put_u32(0, kCliUnsupported);
        return {};
    }
    const size_t n = std::min<size_t>(found->second.size(), kSegmentPiece);
    r.put_bytes(8, found->second.data(), n);
    r.put_u32(4, d.cli_length ? *d.cli_length : static_cast<uint32_t>(n));
    return {};
}

// Segment read: +0 component, +4 segment, +8 instance, +12 offset, +16 length, +20 byte-code words,
// +24 the byte code (component 1). Reply +0 segment status, +4 bytes returned, +8 the data.
Answer segment_read(Command &c) {
    if (c.payload.size() != kSegmentRequest && c.payload.size() != kCliRequest) return bad_request();
    CoreDump &d = c.adapter->maintenance.coredump;
    if (d.fail_read > 0 && --d.fail_read == 0) return {9, 0, std::nullopt};
    View r(c.payload.data(), c.payload.size());
    const uint32_t component = r.u32(0), segment = r.u32(4), instance = r.u32(8), offset = r.u32(12);
    const uint32_t length = r.u32(16);
    if (length > kSegmentPiece) return bad_request();
    if (component == 3 && segment == kCliSegment) return command_line(c, r);
    uint32_t status = 0, available = length;
    if (component == 1) {
        const uint32_t words = r.u32(20);
        if (uint64_t{words} * 4 > c.payload.size() - 24) return bad_request();
        std::vector<uint32_t> &code = d.byte_code[segment];
        code.clear();
        for (uint32_t i = 0; i < words; ++i) code.push_back(r.u32(24 + 4 * size_t{i}));
        ++d.template_reads[segment];
    } else {
        const DumpSegment *s = segment_of(d, component, segment);
        if (s == nullptr || instance > static_cast<uint32_t>(s->max_instance)) return bad_request();
        status = s->status;
        available = offset < s->length ? std::min(length, s->length - offset) : 0;
    }
    r.fill(0, 0, c.payload.size());
    r.put_u32(0, status);
    r.put_u32(4, available);
    for (uint32_t i = 0; i < available; ++i)
        r.put_u8(8 + i, coredump_byte(component, segment, instance, uint64_t{offset} + i));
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

void put_coredump_identity(const Adapter &adapter, View &reply) {
    const CoreDump &d = adapter.maintenance.coredump;
    reply.put_u8(0, d.low_version);
    reply.put_u8(1, d.high_version);
    reply.put_u32(4, zhi_intf_of(adapter));
    reply.put_u32(8, asic_id_of(adapter));
    reply.put_u32(16, d.max_components);
}

void install_maintenance_answers(Simulator &sim) {
    sim.answer(1, 0x07, kAnyVersion, flash_write_or_erase);
    sim.answer(1, 0x06, kAnyVersion, flash_component_report);
    sim.answer(1, 0xAC, kAnyVersion, write_object);
    sim.answer(1, 0xAB, kAnyVersion, read_object);
    sim.answer(1, 0x44, kAnyVersion, fat);
    sim.answer(11, 0x16, kAnyVersion, component_properties);
    sim.answer(11, 0x17, kAnyVersion, segment_properties);
    sim.answer(11, 0x18, kAnyVersion, segment_read);
    install_maintenance_log_answers(sim);
    install_maintenance_trace_answers(sim);
}

}  // namespace toka::sim
