// The NIC function settings of the adapter subsystem: pause flow control (205
// and 37), the embedded switch's forwarding type (152, 153), the OEM execution configuration with the
// volatile MAC address and boot VLAN (21/4), and the personality texts (113, 114).
#include <cstring>

#include "firmware/codec.h"
#include "sim/answers.h"
#include "sim/answers_adapter.h"

namespace toka::sim {

namespace {

using codec::View;

constexpr uint8_t kNotSupported = 66;  // the channel maps it to 149

NicSettings &nic(Command &c) {
    return adapter_model(*c.adapter).nic;
}

PortSettings *port_of(Command &c, size_t port) {
    NicSettings &n = nic(c);
    return port < n.ports.size() ? &n.ports[port] : nullptr;
}

// 205: byte 0 tx (bits 0-3) and rx (bits 4-7), byte 1 the operation (0 read, 8 or 11 write), byte 3 the
// port.
Answer mgmt_flow_control(Command &c) {
    if (!fits(c, 8)) return too_short(8);
    View r(c.payload.data(), 8);
    PortSettings *p = port_of(c, r.u8(3) & 0x3F);
    if (p == nullptr) return {2, 0, std::nullopt};
    const uint8_t op = r.u8(1) & 0x1F;
    if (op == 0) {
        r.put_u8(0, static_cast<uint8_t>((p->tx_pause & 0x0F) | (p->rx_pause << 4)));
        return {};
    }
    if (op != 8 && op != 11) return {2, 0, std::nullopt};
    p->tx_pause = r.u8(0) & 0x0F;
    p->rx_pause = static_cast<uint8_t>(r.u8(0) >> 4);
    p->last_write_operation = op;
    return {};
}

// 37: u16 tx and u16 rx of the port the header names.
Answer common_flow_control(Command &c) {
    if (!fits(c, 4)) return too_short(4);
    PortSettings *p = port_of(c, c.header.port);
    if (p == nullptr) return {2, 0, std::nullopt};
    View r(c.payload.data(), 4);
    r.put_u16(0, p->tx_pause);
    r.put_u16(2, p->rx_pause);
    return {};
}

// 152: u16 port at 0; the reply's bits 6-8 of the u16 at 0 the forwarding type.
Answer hsw_get(Command &c) {
    if (!fits(c, 16)) return too_short(16);
    View r(c.payload.data(), 16);
    PortSettings *p = port_of(c, r.u16(0));
    if (p == nullptr) return {2, 0, std::nullopt};
    if (!p->hsw_supported) return {kNotSupported, 0, std::nullopt};
    r.put_u16(0, static_cast<uint16_t>(p->forwarding << 6));
    return {};
}

// 153: u16 port at 0, the forwarding type in bits 6-8 of the u16 at 4.
Answer hsw_set(Command &c) {
    if (!fits(c, 20)) return too_short(20);
    View r(c.payload.data(), 20);
    PortSettings *p = port_of(c, r.u16(0));
    if (p == nullptr) return {2, 0, std::nullopt};
    if (!p->hsw_supported) return {kNotSupported, 0, std::nullopt};
    p->forwarding = static_cast<uint16_t>((r.u16(4) >> 6) & 0x7);
    return {};
}

// 21/4: a write (byte 3 bit 7) applies the MAC address (byte 0 bit 0) and the VLAN (bit 1) it names.
Answer oem_exec_cfg(Command &c) {
    if (!fits(c, 48)) return too_short(48);
    auto &records = nic(c).oem_exec;
    View r(c.payload.data(), 48);
    if ((r.u8(3) & 0x80) == 0) {
        // A read leaves the adapter as it was: a function never written reads zeros.
        const auto found = records.find(c.function->function);
        if (found == records.end())
            std::memset(c.payload.data(), 0, 48);
        else
            std::memcpy(c.payload.data(), found->second.data(), found->second.size());
        return {};
    }
    if (c.function->virtual_function) return privilege_refused();
    std::array<uint8_t, 48> &stored = records[c.function->function];
    if (r.u8(0) & 0x01) std::memcpy(stored.data() + 4, c.payload.data() + 4, 6);
    if (r.u8(0) & 0x02) std::memcpy(stored.data() + 12, c.payload.data() + 12, 3);
    return {};
}

Answer personality_text(Command &c, const std::string &text, std::optional<uint32_t> length) {
    std::memset(c.payload.data(), 0, c.payload.size());
    std::memcpy(c.payload.data(), text.data(), std::min(text.size(), c.payload.size()));
    Answer a;
    a.response_length = length ? *length : static_cast<uint32_t>(text.size());
    return a;
}

Answer available_personalities(Command &c) {
    return personality_text(c, nic(c).available_personalities, std::nullopt);
}

Answer configured_personality(Command &c) {
    return personality_text(c, nic(c).configured_personality, nic(c).configured_length);
}

}  // namespace

void install_adapter_nic_answers(Simulator &sim) {
    sim.answer(1, 0xCD, kAnyVersion, mgmt_flow_control);
    sim.answer(1, 0x25, kAnyVersion, common_flow_control);
    sim.answer(1, 0x98, kAnyVersion, hsw_get);
    sim.answer(1, 0x99, kAnyVersion, hsw_set);
    sim.answer(21, 0x04, kAnyVersion, oem_exec_cfg);
    sim.answer(1, 0x71, kAnyVersion, available_personalities);
    sim.answer(1, 0x72, kAnyVersion, configured_personality);
}

}  // namespace toka::sim
