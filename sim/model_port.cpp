/*
 * Packs and unpacks the application entries of a DCBX record held as raw bytes, and builds the
 * default records that a new PortModel starts with. Multi-byte values are little-endian, whatever
 * the host's byte order.
 */
#include "sim/model_port.h"

namespace toka::sim {

DcbxTlv DcbxRecord::tlv(size_t entry) const {
    // Entries are 16 bytes from offset 72, so entry 1 starts at 88. Entry must be at most 17 to
    // stay within the 368 bytes; nothing here checks it.
    const size_t at = 72 + 16 * entry;
    DcbxTlv t;
    t.protocol_id = static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
    t.selector = bytes[at + 2];
    t.valid = bytes[at + 3] == 1;
    t.oui = u32(at + 4);
    for (size_t i = 0; i < 8; ++i)
        if (bytes[at + 8 + i] == 1) t.priorities = static_cast<uint8_t>(t.priorities | (1u << i));
    return t;
}

void DcbxRecord::set_tlv(size_t entry, const DcbxTlv &t) {
    const size_t at = 72 + 16 * entry;
    bytes[at] = static_cast<uint8_t>(t.protocol_id);
    bytes[at + 1] = static_cast<uint8_t>(t.protocol_id >> 8);
    bytes[at + 2] = t.selector;
    bytes[at + 3] = t.valid ? 1 : 0;
    put_u32(at + 4, t.oui);
    for (size_t i = 0; i < 8; ++i) bytes[at + 8 + i] = (t.priorities >> i) & 1;
}

uint32_t DcbxRecord::u32(size_t at) const {
    return static_cast<uint32_t>(bytes[at]) | (static_cast<uint32_t>(bytes[at + 1]) << 8) |
           (static_cast<uint32_t>(bytes[at + 2]) << 16) | (static_cast<uint32_t>(bytes[at + 3]) << 24);
}

void DcbxRecord::put_u32(size_t at, uint32_t v) {
    for (size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

DcbxRecord default_dcbx(uint8_t kind) {
    DcbxRecord r;
    r.bytes[0] = 1;  // DCBX enabled
    r.bytes[3] = 8;  // priority groups supported
    const uint32_t flags = kind == 1 ? 0x1 | 0x8 : 0x1 | 0x2 | 0x4;
    r.put_u32(4, flags);
    r.put_u32(8, flags);
    r.put_u32(16, flags);
    // Priorities 3 and 4 in group 1 with 60 percent, the rest in group 0 with 40.
    r.bytes[24] = 40;
    r.bytes[25] = 60;
    // Each priority takes four bytes and its group goes in the first, so priorities 3 and 4 set
    // bytes 44 and 48.
    for (size_t i = 0; i < 8; ++i) r.bytes[32 + 4 * i] = (i == 3 || i == 4) ? 1 : 0;
    r.bytes[64 + 3] = 1;
    r.bytes[64 + 4] = 1;
    r.set_tlv(0, {0x0CBC, 1, true, 0, 1u << 4});
    if (kind != 2) r.set_tlv(1, {0x8906, 0, true, 0, 1u << 3});
    // Byte 2 matches the number of entries set above: one for the peer record (kind 2), otherwise
    // two.
    r.bytes[2] = kind == 2 ? 1 : 2;
    return r;
}

}  // namespace toka::sim
