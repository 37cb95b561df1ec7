// Identity and start-up answers.
#include <cstring>

#include "firmware/codec.h"
#include "sim/answers.h"

namespace toka::sim {

namespace {

using codec::View;

// cntr_attribs, the controller attributes of the function the command came through.
Answer controller_attributes(Command &c) {
    constexpr uint32_t kSize = 540;
    if (!fits(c, kSize)) return too_short(kSize);
    if (c.function->attributes_fail) return {2, 0, std::nullopt};
    const Adapter &a = *c.adapter;
    const Function &f = *c.function;
    View r(c.payload.data(), kSize);
    r.fill(0, 0, kSize);
    r.put_text(32, 32, a.manufacturer.c_str());
    r.put_u32(64, a.capabilities);
    if (a.generation == Generation::QM2) {
        const uint16_t ncsi[5] = {1, 0, 1, 0, 0};
        for (int i = 0; i < 5; ++i) r.put_u16(80 + 2 * i, ncsi[i]);
    } else {
        r.put_text(80, 12, "1.0.1");
    }
    r.put_u32(92, a.default_eto);
    r.put_text(96, 32, a.model.c_str());
    r.put_text(128, 64, a.description.c_str());
    // The serial field holds 32 characters without a terminator when the serial is that long.
    r.fill(192, 0, 32);
    r.put_bytes(192, a.serial.data(), a.serial.size() < 32 ? a.serial.size() : 32);
    r.put_text(256, 32, a.firmware_version.c_str());
    r.put_text(288, 32, a.bios_version.c_str());
    r.put_text(320, 32, a.boot_code_version.c_str());
    r.put_text(352, 32, f.driver_version.c_str());
    r.put_text(384, 32, a.flash_firmware_version.c_str());
    r.put_u8(417, a.ports.phy_loopback ? 1 : 0);
    r.put_u16(420, a.max_cdb_length);
    r.put_u16(440, a.ldto);
    r.put_u8(442, a.iscsi_versions);
    r.put_u8(445, a.firmware_status);
    r.put_u8(446, a.logical_hbas);
    r.put_u8(447, f.port);
    r.put_u16(500, a.vendor_id);
    r.put_u16(502, f.device_id);
    r.put_u16(504, a.subsys_vendor_id);
    r.put_u16(506, f.subsys_device_id);
    r.put_u8(508, f.bus);
    r.put_u8(509, f.device);
    r.put_u8(510, f.function);
    return {};
}

Answer start_management_service(Command &c) {
    c.function->management_started = true;
    return {};
}

Answer oem_params(Command &c) {
    return reply_record(c, c.adapter->oem_params);
}

// MAC query: byte 0 the address type (9: the factory list of every PCI function), byte 1 the
// permanent-address flag; the address at bytes 2 to 7, the factory list at 10 + 8n.
Answer mac_query(Command &c) {
    constexpr uint32_t kSize = 72;
    if (!fits(c, kSize)) return too_short(kSize);
    View r(c.payload.data(), kSize);
    const uint8_t type = r.u8(0), permanent = r.u8(1);
    if (type == 9) {
        for (uint8_t n = 0; n < 8; ++n) {
            Mac mac = function_mac(*c.adapter, n);
            for (const Function &f : c.adapter->functions)
                if (f.function == n) mac = f.permanent_mac;
            r.put_bytes(10 + 8 * n, mac.data(), mac.size());
        }
    }
    const Mac &mac = permanent ? c.function->permanent_mac : c.function->mac;
    r.put_bytes(2, mac.data(), mac.size());
    return {};
}

// MAC list of one PCI function: the one the header names (its number plus one), else the function the
// command came through; the address at bytes 2 to 7.
Answer mac_list(Command &c) {
    constexpr uint32_t kSize = 532;
    if (!fits(c, kSize)) return too_short(kSize);
    View r(c.payload.data(), kSize);
    Mac mac = c.function->permanent_mac;
    if (c.header.pfnumber > 0) {
        const uint16_t n = static_cast<uint16_t>(c.header.pfnumber - 1);
        mac = function_mac(*c.adapter, static_cast<uint8_t>(n));
        for (const Function &f : c.adapter->functions)
            if (f.function == n) mac = f.permanent_mac;
    }
    r.put_bytes(2, mac.data(), mac.size());
    return {};
}

Answer get_config_signature(Command &c) {
    return reply_record(c, c.adapter->config_signature);
}

Answer set_config_signature(Command &c) {
    return take_record(c, c.adapter->config_signature);
}

// PCI configuration read: +0 register offset, +4 count; the function's 256 bytes from +8. Refused on a
// virtual function, which is how the library learns it runs on one.
Answer read_pci_config(Command &c) {
    constexpr uint32_t kSize = 264;
    if (!fits(c, kSize)) return too_short(kSize);
    if (c.function->virtual_function) return privilege_refused();
    View r(c.payload.data(), kSize);
    r.put_bytes(8, c.function->pci_config.data(), c.function->pci_config.size());
    return {};
}

// Core-dump properties: the chip state at byte 2 (0 alive, 1 dead).
Answer coredump_properties(Command &c) {
    constexpr uint32_t kSize = 20;
    if (!fits(c, kSize)) return too_short(kSize);
    if (c.function->virtual_function) return privilege_refused();
    View r(c.payload.data(), kSize);
    r.fill(0, 0, kSize);
    r.put_u8(2, c.adapter->chip_state);
    put_coredump_identity(*c.adapter, r);
    return {};
}

}  // namespace

void install_identity_answers(Simulator &sim) {
    sim.answer(1, 0x20, kAnyVersion, controller_attributes);
    sim.answer(1, 0x58, kAnyVersion, start_management_service);
    sim.answer(1, 0x4C, kAnyVersion, oem_params);
    sim.answer(1, 0x01, kAnyVersion, mac_query);
    sim.answer(1, 0x93, kAnyVersion, mac_list);
    sim.answer(1, 0x4E, kAnyVersion, get_config_signature);
    sim.answer(1, 0x4F, kAnyVersion, set_config_signature);
    sim.answer(1, 0x48, kAnyVersion, read_pci_config);
    sim.answer(11, 0x15, kAnyVersion, coredump_properties);
}

}  // namespace toka::sim
