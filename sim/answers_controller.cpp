// The additional controller attributes (cntr_additional_attribs), answered from the adapter's model.
#include "firmware/codec.h"
#include "sim/answers.h"

namespace toka::sim {

namespace {

using codec::View;

// 612 bytes, nothing read from the request: +0 u16 IPL file number, +2 u8 its suffix, +4 i32 the on-die
// temperature, eight 32-byte version texts from +28, +348 the FCoE port name, +356 the PHY firmware
// version (up to +516), +516 the PHY configuration id (8), +524 the IPL file name (88).
Answer additional_attributes(Command &c) {
    constexpr uint32_t kSize = 612;
    if (!fits(c, kSize)) return too_short(kSize);
    const AdditionalAttributes &x = c.adapter->additional;
    View r(c.payload.data(), kSize);
    r.fill(0, 0, kSize);
    r.put_u16(0, x.ipl_file_number);
    r.put_u8(2, x.ipl_suffix);
    r.put_u32(4, static_cast<uint32_t>(x.temperature));
    const std::string *versions[] = {&x.fcoe_universal_version, &x.fcoe_x86_bios_version, &x.fcoe_efi_version,
                                     &x.fcoe_fcode_version,     &x.uefi_bios_version,     &x.uefi_nic_version,
                                     &x.uefi_fcode_version,     &x.uefi_iscsi_version};
    // A 32-character version fills its field without a terminator, as the firmware sends it.
    for (size_t i = 0; i < 8; ++i)
        r.put_bytes(28 + 32 * i, versions[i]->data(), versions[i]->size() < 32 ? versions[i]->size() : 32);
    r.put_bytes(348, x.fcoe_wwpn.data(), x.fcoe_wwpn.size());
    r.put_text(356, 516 - 356, x.phy_firmware_version.c_str());
    r.put_text(516, 8, x.phy_configuration_id.c_str());
    r.put_text(524, 88, x.ipl_file_name.c_str());
    return {};
}

}  // namespace

void install_controller_answers(Simulator &sim) {
    sim.answer(1, 0x79, kAnyVersion, additional_attributes);
}

}  // namespace toka::sim
