// Port answers of the DCBX subsystem: the three configuration records in both versions, the write that
// replaces the administrator record, the counters, the mode, and the operating parameters the DCBX
// readers consult.
#include <algorithm>

#include "firmware/codec.h"
#include "sim/answers.h"
#include "sim/answers_port.h"

namespace toka::sim {

namespace {

using codec::View;

constexpr size_t kV0 = 312, kV1 = 368;

// A version-1 command on firmware that knows only version 0.
Answer refused_v1(uint8_t opcode) {
    return opcode == 0x01 ? Answer{1, 75, std::nullopt} : unknown_command();
}

Answer get_config(Command &c) {
    const size_t size = c.header.version == 1 ? kV1 : kV0;
    if (c.header.version == 1 && !c.adapter->ports.dcbx_v1) return refused_v1(0x01);
    if (!fits(c, size)) return too_short(static_cast<uint32_t>(size));
    PortModel *m = port_of(c);
    if (m == nullptr) return unknown_port();
    const uint8_t kind = c.payload[0];
    if (kind > 2) return unknown_port();
    std::copy(m->dcbx[kind].bytes.begin(), m->dcbx[kind].bytes.begin() + size, c.payload.begin());
    return {};
}

// The administrator record takes the write: the state bit, the count of byte 1, flags and tables; the
// QCN fields only from a version-1 write.
Answer set_config(Command &c) {
    const bool v1 = c.header.version == 1;
    if (v1 && !c.adapter->ports.dcbx_v1) return refused_v1(0x02);
    const size_t size = v1 ? kV1 : kV0;
    if (!fits(c, size)) return too_short(static_cast<uint32_t>(size));
    if (c.function->virtual_function) return privilege_refused();
    PortModel *m = port_of(c);
    if (m == nullptr) return unknown_port();
    DcbxRecord &admin = m->dcbx[0];
    const uint8_t *w = c.payload.data();
    const uint32_t qcn = admin.u32(12);
    const uint8_t cnpv = admin.bytes[312];
    admin.bytes[0] = w[0] & 1;
    admin.bytes[2] = w[1];
    std::copy(w + 4, w + 20, admin.bytes.begin() + 4);
    std::copy(w + 24, w + kV0, admin.bytes.begin() + 24);
    if (v1) {
        admin.bytes[312] = w[312];
    } else {
        admin.put_u32(12, qcn);
        admin.bytes[312] = cnpv;
    }
    if (m->negotiated) m->dcbx[1] = admin;
    return {};
}

Answer mib(Command &c) {
    const size_t size = c.adapter->generation == Generation::Vondrel ? 60 : 108;
    if (!fits(c, size)) return too_short(static_cast<uint32_t>(size));
    PortModel *m = port_of(c);
    if (m == nullptr) return unknown_port();
    std::copy(m->dcbx_mib.begin(), m->dcbx_mib.begin() + size, c.payload.begin());
    return {};
}

Answer get_mode(Command &c) {
    if (!fits(c, 4)) return too_short(4);
    PortModel *m = port_of(c);
    if (m == nullptr) return unknown_port();
    c.payload[0] = m->dcbx_mode;
    return {};
}

Answer set_mode(Command &c) {
    if (!fits(c, 4)) return too_short(4);
    PortModel *m = port_of(c);
    if (m == nullptr) return unknown_port();
    if (c.payload[1] > 3) return unknown_port();
    m->dcbx_mode = c.payload[1];
    return {};
}

// Operating parameters: the count at 0, the descriptors from 16, each as long as its length says.
Answer operating_parameters(Command &c) {
    constexpr size_t kSize = 2080;
    if (!fits(c, kSize)) return too_short(kSize);
    const AdapterPorts &p = c.adapter->ports;
    View r(c.payload.data(), kSize);
    r.fill(0, 0, kSize);
    r.put_u16(0, p.opg_count.value_or(static_cast<uint16_t>(p.opg_descriptors.size())));
    size_t at = 16;
    for (const auto &d : p.opg_descriptors) {
        r.put_bytes(at, d.data(), d.size());
        const size_t length = static_cast<size_t>(d[2] | (d[3] << 8));
        if (length == 0 || !r.fits(at, length)) break;
        at += length;
    }
    return {};
}

}  // namespace

void install_port_dcbx_answers(Simulator &sim) {
    sim.answer(16, 0x01, kAnyVersion, get_config);
    sim.answer(16, 0x02, kAnyVersion, set_config);
    sim.answer(16, 0x03, kAnyVersion, mib);
    sim.answer(16, 0x04, kAnyVersion, get_mode);
    sim.answer(16, 0x05, kAnyVersion, set_mode);
    sim.answer(1, 0x6C, kAnyVersion, operating_parameters);
}

}  // namespace toka::sim
