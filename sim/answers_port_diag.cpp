// Port answers of the diagnostics: loopback modes and the loopback test, the beacon, the transceiver
// pages and the PHY's self test and cable test.
#include <algorithm>

#include "firmware/codec.h"
#include "sim/answers.h"
#include "sim/answers_port.h"

namespace toka::sim {

namespace {

using codec::View;

// Loopback firmware statuses (status 1 with these additional statuses).
constexpr uint16_t kTypeRefused = 83, kAlreadyLooped = 84, kNoLoopback = 85, kNoModule = 99;
constexpr uint8_t kNone = 255;

Answer loopback_refusal(uint16_t additional) {
    return {1, additional, std::nullopt};
}

// {src, dst, mode, state}: state 1 enters the mode on the source (and the destination of a two-port
// loop), 0 leaves it.
Answer set_loopback(Command &c) {
    if (!fits(c, 4)) return too_short(4);
    auto &modes = adapter_model(*c.adapter).identity.loopback_mode;
    const uint8_t src = c.payload[0], dst = c.payload[1], mode = c.payload[2], state = c.payload[3];
    PortModel *m = port_at(c, src);
    if (m == nullptr || dst >= modes.size()) return unknown_port();
    if (state == 0) {
        modes[src] = kNone;
        if (modes[dst] != 254) modes[dst] = kNone;
        return {};
    }
    if (mode > 3 || m->refused_loopback.count(mode) != 0) return loopback_refusal(kTypeRefused);
    if (modes[src] != kNone && modes[src] != mode) return loopback_refusal(kAlreadyLooped);
    modes[src] = mode;
    if (mode == 3) modes[dst] = mode;
    return {};
}

Answer loopback_test(Command &c) {
    if (!fits(c, 28)) return too_short(28);
    View r(c.payload.data(), 28);
    const uint32_t loops = r.u32(4), src = r.u32(16);
    PortModel *m = port_at(c, src);
    if (m == nullptr) return unknown_port();
    if (adapter_model(*c.adapter).identity.loopback_mode[src] > 3) return loopback_refusal(kNoLoopback);
    if (!m->module_inserted) return loopback_refusal(kNoModule);
    PortModel::LoopbackReply reply{0, loops, loops, 100};
    if (!m->loopback_replies.empty()) {
        reply = m->loopback_replies.front();
        m->loopback_replies.erase(m->loopback_replies.begin());
    }
    r.put_u32(0, reply.status);
    r.put_u32(4, reply.sent);
    r.put_u32(8, reply.received);
    r.put_u32(16, reply.time);
    return {};
}

Answer get_beacon(Command &c) {
    if (!fits(c, 4)) return too_short(4);
    if (!c.adapter->ports.beacon) return not_supported();
    PortModel *m = port_at(c, c.payload[0]);
    if (m == nullptr) return unknown_port();
    c.payload[0] = m->beaconing ? 1 : 0;
    return {};
}

// {port, enable, beacon seconds, status seconds}; one port of an adapter beacons at a time.
Answer set_beacon(Command &c) {
    if (!fits(c, 4)) return too_short(4);
    if (!c.adapter->ports.beacon) return not_supported();
    PortModel *m = port_at(c, c.payload[0]);
    if (m == nullptr) return unknown_port();
    const bool enable = c.payload[1] == 1;
    if (enable) {
        for (const PortModel &p : c.adapter->ports.port)
            if (p.beaconing) return {66, 103, std::nullopt};
    }
    m->beaconing = enable;
    m->beacon_duration = c.payload[2];
    m->status_duration = c.payload[3];
    return {};
}

// u32 page (0xA0 or 0xA2), port in byte 4; the page's 256 bytes at 8.
Answer transceiver(Command &c) {
    if (!fits(c, 264)) return too_short(264);
    View r(c.payload.data(), 264);
    PortModel *m = port_at(c, r.u8(4) & 0x3F);
    if (m == nullptr) return unknown_port();
    if (!m->transceiver) return not_supported();
    const uint32_t page = r.u32(0);
    if (page != 0xA0 && page != 0xA2) return unknown_port();
    r.put_bytes(8, (page == 0xA0 ? m->page_a0 : m->page_a2).data(), 256);
    return {};
}

Answer selftest(Command &c) {
    if (!fits(c, 555)) return too_short(555);
    View r(c.payload.data(), 555);
    PortModel *m = port_at(c, r.u32(0));
    if (m == nullptr) return unknown_port();
    r.put_u32(0, m->selftest_result);
    return {};
}

Answer tdr(Command &c) {
    if (!fits(c, 24)) return too_short(24);
    View r(c.payload.data(), 24);
    PortModel *m = port_at(c, r.u32(0));
    if (m == nullptr) return unknown_port();
    r.put_u32(0, m->tdr_pairs);
    for (size_t i = 0; i < 4; ++i) r.put_u32(4 + 4 * i, m->tdr_lengths[i]);
    r.put_u32(20, m->tdr_nvp);
    return {};
}

// The vNIC of the function the command came through; NULL when it has none, which the firmware answers
// as a command it does not know.
const VnicModel *vnic_of(const Command &c) {
    const auto &vnics = c.adapter->ports.vnics;
    const auto it = vnics.find(c.function->function);
    return it == vnics.end() ? nullptr : &it->second;
}

// The vNIC's enabled word and its 88-byte name, or its statistics (outer VLAN at 4, bandwidths at 12
// and 16).
Answer vnic_name(Command &c) {
    if (!fits(c, 92)) return too_short(92);
    const VnicModel *v = vnic_of(c);
    if (v == nullptr) return unknown_command();
    View r(c.payload.data(), 92);
    r.fill(0, 0, 92);
    r.put_u32(0, v->enabled ? 1 : 0);
    r.put_bytes(4, v->name.data(), std::min<size_t>(88, v->name.size()));
    return {};
}

Answer vnic_stats(Command &c) {
    if (!fits(c, 24)) return too_short(24);
    const VnicModel *v = vnic_of(c);
    if (v == nullptr) return unknown_command();
    View r(c.payload.data(), 24);
    r.fill(0, 0, 24);
    r.put_u32(4, v->outer_vlan);
    r.put_u32(12, v->min_bandwidth);
    r.put_u32(16, v->max_bandwidth);
    return {};
}

// The multi-channel capability word at 0 of a 12-byte reply.
Answer capabilities(Command &c) {
    if (!fits(c, 12)) return too_short(12);
    View r(c.payload.data(), 12);
    r.fill(0, 0, 12);
    r.put_u32(0, c.adapter->ports.mc_capabilities);
    return {};
}

}  // namespace

void install_port_diag_answers(Simulator &sim) {
    sim.answer(1, 0x7B, kAnyVersion, capabilities);
    sim.answer(1, 0x78, kAnyVersion, vnic_name);
    sim.answer(1, 0x40, kAnyVersion, vnic_stats);
    sim.answer(11, 0x13, kAnyVersion, set_loopback);
    sim.answer(11, 0x12, kAnyVersion, loopback_test);
    sim.answer(1, 0x46, kAnyVersion, get_beacon);
    sim.answer(1, 0x45, kAnyVersion, set_beacon);
    sim.answer(1, 0x49, kAnyVersion, transceiver);
    sim.answer(18, 0x09, kAnyVersion, selftest);
    sim.answer(18, 0x0B, kAnyVersion, tdr);
}

}  // namespace toka::sim
