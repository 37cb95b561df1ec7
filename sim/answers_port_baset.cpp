// Port answers of the PHY subsystem: the 10GBASE-T statistics in both forms and the NVP value.
#include <algorithm>

#include "firmware/codec.h"
#include "sim/answers.h"
#include "sim/answers_port.h"

namespace toka::sim {

namespace {

using codec::View;

// Word 0 of the request names the port; version 1 carries the clear flag in word 1 bit 0.
Answer baset_stats(Command &c) {
    const size_t size = c.header.version == 1 ? 112 : 84;
    if (!fits(c, size)) return too_short(static_cast<uint32_t>(size));
    View r(c.payload.data(), size);
    PortModel *m = port_at(c, r.u32(0));
    if (m == nullptr) return unknown_port();
    if (!(c.header.version == 1 ? m->baset_v1 : m->baset_v0)) return not_supported();
    if (c.header.version == 1 && (r.u32(4) & 1) != 0) std::fill(m->baset.begin(), m->baset.end(), 0u);
    for (size_t w = 0; w < size / 4; ++w) r.put_u32(4 * w, m->baset[w]);
    return {};
}

Answer get_nvp(Command &c) {
    if (!fits(c, 4)) return too_short(4);
    View r(c.payload.data(), 4);
    PortModel *m = port_at(c, r.u32(0));
    if (m == nullptr) return unknown_port();
    if (!m->nvp_known) return not_supported();
    r.put_u32(0, m->nvp);
    return {};
}

Answer set_nvp(Command &c) {
    if (!fits(c, 8)) return too_short(8);
    View r(c.payload.data(), 8);
    PortModel *m = port_at(c, r.u32(0));
    if (m == nullptr) return unknown_port();
    if (!m->nvp_known) return not_supported();
    m->nvp = r.u32(4);
    return {};
}

}  // namespace

void install_port_baset_answers(Simulator &sim) {
    sim.answer(18, 0x08, kAnyVersion, baset_stats);
    sim.answer(18, 0x0C, kAnyVersion, get_nvp);
    sim.answer(18, 0x0A, kAnyVersion, set_nvp);
}

}  // namespace toka::sim
