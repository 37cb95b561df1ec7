// Port answers: PHY details, port name, port state, transmit throttle and the speed setting, from the
// adapter's port model. A command names its port in the header.
#include "firmware/codec.h"
#include "sim/answers.h"
#include "sim/answers_port.h"

namespace toka::sim {

namespace {

using codec::View;

Answer phy_details(Command &c) {
    PortModel *m = port_of(c);
    if (m == nullptr) return unknown_port();
    if (!fits(c, 24)) return too_short(24);
    View r(c.payload.data(), 24);
    r.fill(0, 0, 24);
    r.put_u16(0, m->phy_type);
    r.put_u16(2, m->interface_type);
    r.put_u16(8, m->speed_signature);
    r.put_u16(12, m->auto_speeds);
    r.put_u16(14, m->fixed_speeds);
    return {};
}

// Byte p names port p: QM2's version-0 form has two ports, the version-1 form four.
Answer port_name(Command &c) {
    if (!fits(c, 4)) return too_short(4);
    const size_t ports = c.header.version == 1 ? 4 : 2;
    View r(c.payload.data(), 4);
    r.fill(0, 0, 4);
    for (size_t p = 0; p < ports; ++p) {
        const char name = c.adapter->ports.port[p].name;
        r.put_u8(p, static_cast<uint8_t>(name != 0 ? name : '1' + p));
    }
    return {};
}

// Version 0: u32 1 enabled. Version 1 (Vondrel): byte 0 bit 0 the state, byte 2 the port.
Answer get_port_state(Command &c) {
    if (!fits(c, 4)) return too_short(4);
    View r(c.payload.data(), 4);
    if (c.header.version == 1) {
        PortModel *m = port_at(c, r.u8(2) & 0x3F);
        if (m == nullptr) return unknown_port();
        r.put_u8(0, m->enabled ? 1 : 0);
        return {};
    }
    PortModel *m = port_of(c);
    if (m == nullptr) return unknown_port();
    r.put_u32(0, m->enabled ? 1 : 0);
    return {};
}

Answer set_port_state(Command &c) {
    if (!fits(c, 4)) return too_short(4);
    if (c.function->virtual_function) return privilege_refused();
    View r(c.payload.data(), 4);
    PortModel *m = c.header.version == 1 ? port_at(c, r.u8(2) & 0x3F) : port_of(c);
    if (m == nullptr) return unknown_port();
    m->enabled = c.header.version == 1 ? (r.u8(0) & 1) != 0 : r.u32(0) == 1;
    return {};
}

Answer get_throttle(Command &c) {
    PortModel *m = port_of(c);
    if (m == nullptr) return unknown_port();
    if (!fits(c, 4)) return too_short(4);
    View(c.payload.data(), 4).put_u32(0, m->tx_throttle);
    return {};
}

Answer set_throttle(Command &c) {
    PortModel *m = port_of(c);
    if (m == nullptr) return unknown_port();
    if (!fits(c, 4)) return too_short(4);
    const uint32_t v = View(c.payload.data(), 4).u32(0);
    if (v != 1 && v != 2) return unknown_port();
    m->tx_throttle = v;
    return {};
}

// Request byte 0 names the port; reply u16 speed code, u16 DAC length. Firmware without the command
// refuses it as unknown (additional status 30).
Answer get_link_speed(Command &c) {
    if (!fits(c, 4)) return too_short(4);
    View r(c.payload.data(), 4);
    PortModel *m = port_at(c, r.u8(0) & 0x3F);
    if (m == nullptr) return unknown_port();
    if (!m->link_speed_known) return unknown_command();
    r.put_u16(0, m->speed_code);
    r.put_u16(2, m->dac_length);
    return {};
}

// {phy port, virtual port, u16 speed code, u16 DAC length, u16 0}; a refused code answers status 3.
Answer set_port_speed(Command &c) {
    if (!fits(c, 8)) return too_short(8);
    View r(c.payload.data(), 8);
    PortModel *m = port_at(c, r.u8(0));
    if (m == nullptr) return unknown_port();
    const uint16_t code = r.u16(2);
    if (code > 23 || m->refused_speeds.count(code) != 0) return {3, 0, std::nullopt};
    m->speed_code = code;
    m->dac_length = r.u16(4);
    return {};
}

}  // namespace

PortModel *port_at(Command &c, uint32_t port) {
    if (c.adapter == nullptr || port >= c.adapter->ports.port.size()) return nullptr;
    return &c.adapter->ports.port[port];
}

PortModel *port_of(Command &c) {
    return port_at(c, c.header.port);
}

void install_port_identity_answers(Simulator &sim) {
    sim.answer(1, 0x66, kAnyVersion, phy_details);
    sim.answer(1, 0x4D, kAnyVersion, port_name);
    sim.answer(1, 0x47, kAnyVersion, get_port_state);
    sim.answer(1, 0x3E, kAnyVersion, set_port_state);
    sim.answer(1, 0x85, kAnyVersion, get_throttle);
    sim.answer(1, 0x84, kAnyVersion, set_throttle);
    sim.answer(1, 0x86, kAnyVersion, get_link_speed);
    sim.answer(1, 0x39, kAnyVersion, set_port_speed);
}

void install_port_answers(Simulator &sim) {
    install_port_identity_answers(sim);
    install_port_baset_answers(sim);
    install_port_lldp_answers(sim);
    install_port_dcbx_answers(sim);
    install_port_diag_answers(sim);
}

}  // namespace toka::sim
