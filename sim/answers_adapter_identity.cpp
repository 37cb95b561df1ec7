// Identity records of the adapter subsystem: VPD (91), FRU VPD (19/3), the FFV name (19/2), NC-SI (86,
// 87), and the loopback-mode and 10GBASE-T probes start-up sends.
#include <algorithm>
#include <cstring>

#include "firmware/codec.h"
#include "sim/answers.h"
#include "sim/answers_adapter.h"

namespace toka::sim {

namespace {

using codec::View;

constexpr size_t kVpdSize = 1032;
constexpr size_t kFruSize = 1024;

constexpr uint8_t kNotSupported = 66;  // the channel maps it to 149

// The VPD block of a selector: what a test set, else a block that starts like real VPD (0x82 0x2f, an
// identifier string tag) and then counts.
std::vector<uint8_t> vpd_of(IdentityState &id, uint16_t selector) {
    auto it = id.vpd.find(selector);
    if (it != id.vpd.end()) return it->second;
    std::vector<uint8_t> v(1024);
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint8_t>(selector * 31 + i);
    v[0] = 0x82;
    v[1] = 0x2f;
    return v;
}

// 91: u16 selector, byte 2 the iSCSI flag; the reply replaces the payload. Version 1 (Vondrel) sends
// zeros and is answered for the function the command came through.
Answer vpd(Command &c) {
    if (!fits(c, kVpdSize)) return too_short(kVpdSize);
    IdentityState &id = adapter_model(*c.adapter).identity;
    View r(c.payload.data(), kVpdSize);
    uint16_t selector = r.u16(0);
    if (c.header.version == 1) {
        if (c.adapter->generation != Generation::Vondrel || id.vondrel_vpd_v1_fails)
            return {2, 0, std::nullopt};
        selector = c.function->function;
    }
    const std::vector<uint8_t> block = vpd_of(id, selector);
    r.fill(0, 0, kVpdSize);
    r.put_bytes(0, block.data(), std::min<size_t>(block.size(), 1024));
    return {};
}

// 19/3: u32 size, u32 offset; the data from byte 0.
Answer fru_vpd(Command &c) {
    if (!fits(c, kFruSize)) return too_short(kFruSize);
    IdentityState &id = adapter_model(*c.adapter).identity;
    View r(c.payload.data(), kFruSize);
    const uint32_t size = r.u32(0), offset = r.u32(4);
    if (size > kFruSize || offset > id.fru.size() || size > id.fru.size() - offset)
        return {2, 0, std::nullopt};
    r.fill(0, 0, kFruSize);
    r.put_bytes(0, id.fru.data() + offset, size);
    return {};
}

// 19/2: byte 0 the operation (0 read, 1 write), byte 1 the name's length, the name at 4.
Answer ffv(Command &c) {
    if (!fits(c, 36)) return too_short(36);
    IdentityState &id = adapter_model(*c.adapter).identity;
    if (!id.ffv_supported) return {kNotSupported, 0, std::nullopt};
    View r(c.payload.data(), 36);
    if (r.u8(0) == 1) {
        char name[33] = {};
        r.get_bytes(4, name, std::min<size_t>(r.u8(1), 32));
        id.ffv_name = name;
        return {};
    }
    r.fill(0, 0, 36);
    r.put_bytes(4, id.ffv_name.data(), std::min<size_t>(id.ffv_name.size(), 32));
    r.put_u8(1, id.ffv_length ? *id.ffv_length : static_cast<uint8_t>(id.ffv_name.size()));
    return {};
}

Answer ncsi_get(Command &c) {
    IdentityState &id = adapter_model(*c.adapter).identity;
    return reply_record(c, id.ncsi);
}

// 87: the dynamic block as bytes 40-71 of the record.
Answer ncsi_set(Command &c) {
    if (!fits(c, 32)) return too_short(32);
    IdentityState &id = adapter_model(*c.adapter).identity;
    std::memcpy(id.ncsi.data() + 40, c.payload.data(), 32);
    return {};
}

// 11/20: byte 0 the port; the reply's byte 0 its loopback mode.
Answer loopback_mode(Command &c) {
    if (!fits(c, 4)) return too_short(4);
    IdentityState &id = adapter_model(*c.adapter).identity;
    const uint8_t port = c.payload[0];
    c.payload[0] = port < id.loopback_mode.size() ? id.loopback_mode[port] : 0;
    return {};
}

}  // namespace

void install_adapter_identity_answers(Simulator &sim) {
    sim.answer(1, 0x5B, kAnyVersion, vpd);
    sim.answer(19, 0x03, kAnyVersion, fru_vpd);
    sim.answer(19, 0x02, kAnyVersion, ffv);
    sim.answer(1, 0x56, kAnyVersion, ncsi_get);
    sim.answer(1, 0x57, kAnyVersion, ncsi_set);
    sim.answer(11, 0x14, kAnyVersion, loopback_mode);
}

}  // namespace toka::sim
