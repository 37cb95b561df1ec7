// Port answers of the LLDP subsystem: the local and peer configurations, the switch setting and the
// counters.
#include <algorithm>

#include "firmware/codec.h"
#include "sim/answers.h"
#include "sim/answers_port.h"

namespace toka::sim {

namespace {

using codec::View;

// A text as the firmware keeps it: at most the field, without a terminator when it fills the field.
void put_field(View &r, size_t at, size_t field, const std::string &text) {
    r.fill(at, 0, field);
    r.put_bytes(at, text.data(), std::min(field, text.size()));
}

Answer get_config(Command &c) {
    constexpr size_t kSize = 1576;
    PortModel *m = port_of(c);
    if (m == nullptr) return unknown_port();
    if (!fits(c, kSize)) return too_short(kSize);
    View r(c.payload.data(), kSize);
    const uint32_t which = r.u32(0);
    if (which > 1) return unknown_port();
    const LldpConfig &l = which == 0 ? m->lldp_local : m->lldp_peer;
    r.fill(0, 0, kSize);
    r.put_bytes(0, l.switches.data(), l.switches.size());
    put_field(r, 8, 256, l.chassis_id);
    r.put_u32(264, l.chassis_subtype);
    put_field(r, 268, 256, l.port_id);
    r.put_u32(524, l.port_subtype);
    r.put_u32(528, l.ttl);
    put_field(r, 532, 256, l.system_name);
    put_field(r, 788, 512, l.system_description);
    put_field(r, 1300, 256, l.port_description);
    r.put_u32(1556, l.capabilities);
    return {};
}

Answer set_config(Command &c) {
    PortModel *m = port_of(c);
    if (m == nullptr) return unknown_port();
    if (!fits(c, 8)) return too_short(8);
    std::copy(c.payload.begin(), c.payload.begin() + 5, m->lldp_local.switches.begin());
    return {};
}

Answer stats(Command &c) {
    PortModel *m = port_of(c);
    if (m == nullptr) return unknown_port();
    if (!fits(c, 48)) return too_short(48);
    View r(c.payload.data(), 48);
    for (size_t w = 0; w < m->lldp_stats.size(); ++w) r.put_u32(4 * w, m->lldp_stats[w]);
    return {};
}

}  // namespace

void install_port_lldp_answers(Simulator &sim) {
    sim.answer(15, 0x01, kAnyVersion, get_config);
    sim.answer(15, 0x02, kAnyVersion, set_config);
    sim.answer(15, 0x03, kAnyVersion, stats);
}

}  // namespace toka::sim
