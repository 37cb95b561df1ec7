// The SCSI pass-through: the firmware hands the command block to the target of the session the request
// names and brings back its status and data. The targets answer REPORT LUNS, READ CAPACITY (10) and
// (16), standard INQUIRY, the unit serial number page, READ (10) and WRITE (10).
#include <algorithm>
#include <cstring>

#include "firmware/codec.h"
#include "sim/answers.h"

namespace toka::sim {

namespace {

using codec::View;

// The data follows the 292-byte header directly, so a command that moves 512 bytes needs a payload
// of 804.
constexpr size_t kHeader = 292, kLun = 4, kDirection = 12, kScsiStatus = 15, kCdb = 16, kDataLength = 34;
constexpr uint8_t kStatusFailed = 1;
constexpr uint16_t kAdditionalNoSession = 18;
constexpr uint8_t kGood = 0, kCheckCondition = 2;

// The casts come before the shifts because a plain byte is promoted to int, and 0x80 or more
// shifted by 24 would run into the sign bit.
uint32_t be32(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

void put_be32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

void put_be64(uint8_t *p, uint64_t v) {
    put_be32(p, static_cast<uint32_t>(v >> 32));
    put_be32(p + 4, static_cast<uint32_t>(v));
}

// The target behind the request's session: by handle, else by the session's target name.
ScsiTarget *target_of(Command &c, uint16_t id) {
    Function &f = *c.function;
    // The request gives 16 bits of the handle, so a session with handle 0x10005 answers to id 5;
    // of two such sessions the first in the list is taken.
    auto session = std::find_if(f.initiator.sessions.begin(), f.initiator.sessions.end(),
                                [&](const Session &s) { return (s.handle & 0xFFFF) == id; });
    if (session == f.initiator.sessions.end()) return nullptr;
    if (auto t = f.scsi.by_session.find(id); t != f.scsi.by_session.end()) return &t->second;
    // There is no not-found check here: a null result of target_of means that the session is
    // missing, not the target.
    return &f.scsi.by_name[session->target];
}

// The unit a command is addressed to: the wire LUN carries the first four entry bytes, then zeros.
LogicalUnit *unit_of(ScsiTarget &t, const uint8_t lun[8]) {
    for (LogicalUnit &u : t.units)
        if (std::memcmp(u.entry.data(), lun, 4) == 0) return &u;
    return nullptr;
}

// The reply data of one command into `data` (its length is what the request asked for).
uint8_t respond(ScsiTarget &t, const uint8_t cdb[16], const uint8_t lun[8], uint8_t *data, size_t length,
                uint8_t direction) {
    std::vector<uint8_t> out;
    // REPORT LUNS is answered before the unit lookup, so it works with a LUN that no unit has. A
    // claimed_list_length changes the length field alone; without one, two units give 16 in the
    // field and 24 bytes of reply.
    if (cdb[0] == 0xA0) {
        const uint32_t listed = static_cast<uint32_t>(8 * t.units.size());
        out.assign(8 + listed, 0);
        put_be32(out.data(), t.claimed_list_length.value_or(listed));
        for (size_t i = 0; i < t.units.size(); ++i)
            std::memcpy(out.data() + 8 + 8 * i, t.units[i].entry.data(), 8);
        // The cut to the allocation length leaves the length field at its full value, so the
        // caller can see that it needs more room.
        out.resize(std::min<size_t>(out.size(), be32(cdb + 6)));
    } else {
        LogicalUnit *u = unit_of(t, lun);
        if (u == nullptr) return kCheckCondition;
        switch (cdb[0]) {
            case 0x25:
                out.assign(8, 0);
                // This form has 32 bits for the last block. A larger unit reports 0xFFFFFFFF,
                // which tells the initiator to use READ CAPACITY (16).
                put_be32(out.data(),
                         u->last_block > 0xFFFFFFFEull ? 0xFFFFFFFFu : static_cast<uint32_t>(u->last_block));
                put_be32(out.data() + 4, u->block_length);
                break;
            case 0x9E:
                if (cdb[1] != 0x10) return kCheckCondition;
                out.assign(32, 0);
                put_be64(out.data(), u->last_block);
                put_be32(out.data() + 8, u->block_length);
                break;
            case 0x12:
                if ((cdb[1] & 1) != 0) {
                    if (cdb[2] != 0x80) return kCheckCondition;
                    out.assign(4 + u->serial.size(), 0);
                    out[1] = 0x80;
                    out[3] = static_cast<uint8_t>(std::min<size_t>(u->serial.size(), 255));
                    std::memcpy(out.data() + 4, u->serial.data(), u->serial.size());
                } else {
                    // Short vendor and model texts must be padded with spaces, so the spaces go in
                    // first and the binary bytes are set over them.
                    out.assign(36, ' ');
                    out[0] = u->device_type;
                    out[1] = out[2] = out[3] = out[5] = out[6] = out[7] = 0;
                    // Byte 4 counts the bytes after itself: 36 - 5 = 31.
                    out[4] = 31;
                    std::memcpy(out.data() + 8, u->vendor.data(), std::min<size_t>(u->vendor.size(), 8));
                    std::memcpy(out.data() + 16, u->model.data(), std::min<size_t>(u->model.size(), 16));
                }
                out.resize(std::min<size_t>(out.size(), cdb[4]));
                break;
            // The reply stays empty, so the memset below makes the read come back as zeros,
            // whatever was written before.
            case 0x28:
                break;
            case 0x2A: {
                ScsiWrite w;
                std::memcpy(w.lun.data(), lun, 8);
                w.block = be32(cdb + 2);
                w.blocks = static_cast<uint16_t>(cdb[7] << 8 | cdb[8]);
                // Without direction 2 no data counts as written: bytes is 0, and all_zero is then
                // true because all_of holds for an empty range.
                w.bytes = direction == 2 ? length : 0;
                w.all_zero = std::all_of(data, data + w.bytes, [](uint8_t b) { return b == 0; });
                t.writes.push_back(w);
                // Returning here skips the memset below, which would wipe the data the caller
                // sent.
                return kGood;
            }
            default:
                return kCheckCondition;
        }
    }
    std::memset(data, 0, length);
    std::memcpy(data, out.data(), std::min(length, out.size()));
    return kGood;
}

Answer passthru(Command &c) {
    if (!fits(c, kHeader)) return too_short(kHeader);
    View r(c.payload.data(), c.payload.size());
    const size_t length = r.u16(kDataLength);
    if (!fits(c, kHeader + length)) return too_short(static_cast<uint32_t>(kHeader + length));
    ScsiTarget *t = target_of(c, static_cast<uint16_t>(r.u32(0)));
    if (t == nullptr) return {kStatusFailed, kAdditionalNoSession, std::nullopt};
    uint8_t cdb[16], lun[8];
    r.get_bytes(kCdb, cdb, sizeof cdb);
    r.get_bytes(kLun, lun, sizeof lun);
    // A planned failure is a firmware error, not a SCSI status, and it is used up before
    // check_conditions is looked at.
    if (cdb[0] == 0xA0 && t->failing_reports > 0) {
        --t->failing_reports;
        return {kStatusFailed, 0, std::nullopt};
    }
    uint8_t status = kCheckCondition;
    // A planned check condition does not reach respond, so a write refused this way leaves no
    // record in the target's writes.
    if (t->check_conditions > 0) {
        --t->check_conditions;
    } else {
        status = respond(*t, cdb, lun, c.payload.data() + kHeader, length, r.u8(kDirection));
    }
    // The SCSI status travels inside the payload while the firmware status reports success, even
    // for a check condition.
    r.put_u8(kScsiStatus, status);
    return {};
}

}  // namespace

void install_iscsi_scsi_answers(Simulator &sim) {
    sim.answer(6, 0x3B, kAnyVersion, passthru);
}

}  // namespace toka::sim
