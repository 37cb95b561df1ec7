// Start-up answers beyond the identity ones: the DCBX configuration records the port groups are built
// from, the PCI function mapping the Vondrel virtual-function probe reads, and the firmware
// configuration with the switch type it may ask for.
#include "firmware/codec.h"
#include "sim/answers.h"

namespace toka::sim {

namespace {

using codec::View;

struct ApplicationTlv {
    uint16_t protocol_id;
    uint8_t selector;
    uint32_t oui;
    uint8_t priorities;  // bit i: priority i
};

// What an adapter fresh from the factory reports: the administrator configures iSCSI on priority 4 and
// FCoE on priority 3, the switch agreed to both, and the peer announces iSCSI alone.
constexpr ApplicationTlv kIscsiTlv = {0x0CBC, 1, 0, 1u << 4};
constexpr ApplicationTlv kFcoeTlv = {0x8906, 0, 0, 1u << 3};

// get_dcbx_cfg_params (version 0): byte 0 names the view asked for (0 administrator, 1 operational, 2
// peer); 15 application TLV entries of 16 bytes from byte 72.
Answer dcbx_configuration(Command &c) {
    constexpr uint32_t kSize = 312;
    if (c.header.version != 0) return {3, 0, std::nullopt};
    if (!fits(c, kSize)) return too_short(kSize);
    View r(c.payload.data(), kSize);
    const uint8_t view = r.u8(0);
    if (view > 2) return {3, 0, std::nullopt};
    r.fill(1, 0, kSize - 1);
    const ApplicationTlv both[] = {kIscsiTlv, kFcoeTlv};
    const size_t count = view == 2 ? 1 : 2;
    for (size_t k = 0; k < count; ++k) {
        const size_t at = 72 + 16 * k;
        r.put_u16(at, both[k].protocol_id);
        r.put_u8(at + 2, both[k].selector);
        r.put_u8(at + 3, 1);
        r.put_u32(at + 4, both[k].oui);
        for (uint8_t p = 0; p < 8; ++p) r.put_u8(at + 8 + p, (both[k].priorities >> p) & 1);
    }
    return {};
}

// PCI function mapping: the u32 at byte 32 is the mask of PCI functions whose expansion ROM is enabled.
// The physical function's view of the adapter, refused on a virtual function.
Answer pci_function_mapping(Command &c) {
    constexpr uint32_t kSize = 68;
    if (!fits(c, kSize)) return too_short(kSize);
    if (c.function->virtual_function) return privilege_refused();
    View r(c.payload.data(), kSize);
    uint32_t mask = 0;
    for (const Function &f : c.adapter->functions)
        if (f.function < 32) mask |= 1u << f.function;
    r.fill(0, 0, kSize);
    r.put_u32(32, mask);
    return {};
}

// fw_config: the ASIC revision at byte 4, the function-mode word at byte 12, function_caps at 120.
Answer firmware_configuration(Command &c) {
    constexpr uint32_t kSize = 156;
    if (!fits(c, kSize)) return too_short(kSize);
    View r(c.payload.data(), kSize);
    r.fill(0, 0, kSize);
    r.put_u8(4, c.adapter->maintenance.asic_revision);
    r.put_u32(32, c.function->sendtargets.max_targets);
    r.put_u32(84, c.function->sendtargets.max_extra_targets);
    r.put_u32(120, function_caps(*c.adapter, *c.function));
    return {};
}

Answer set_switch_type(Command &c) {
    if (!fits(c, 8)) return too_short(8);
    return {};
}

}  // namespace

void install_startup_answers(Simulator &sim) {
    // The version-1 record is another layout; whoever sends it adds its own answer for version 1.
    sim.answer(16, 0x01, kAnyVersion, dcbx_configuration);
    sim.answer(1, 0x53, kAnyVersion, pci_function_mapping);
    sim.answer(1, 0x3A, kAnyVersion, firmware_configuration);
    sim.answer(1, 0x7C, kAnyVersion, set_switch_type);
}

}  // namespace toka::sim
