// The PCI identities of the adapters: the maker's vendor ids and the device ids of each ASIC generation.
//
// The one table both the library and the simulated adapter use, so that the generation the library
// derives from a device id is the generation the simulator was built as.
#pragma once

#include <cstddef>
#include <cstdint>

namespace toka::pci {

// The maker's two PCI vendor ids: the adapters' own and the one of its earlier product line.
constexpr uint16_t kVendorPrimary = 0x7A51;
constexpr uint16_t kVendorSecondary = 0x7A5E;

// qm_type codes.
// The generation could not be determined. The lookup that answers it leaves status 163
// (ControllerTypeUnknown) standing, the one status every caller that fails on it passes on.
constexpr uint32_t kQmTypeUnknown = 1;
constexpr uint32_t kQmTypeQM2 = 2;
constexpr uint32_t kQmTypeQM3 = 3;
constexpr uint32_t kQmTypeVondrel = 4;
constexpr uint32_t kQmTypeFerrox = 5;
constexpr uint32_t kQmTypePyx = 6;        // known only to the core-dump templates
constexpr uint32_t kQmTypeOther = 65535;  // a device id of none of the generations

struct DeviceId {
    uint16_t id;
    uint32_t qm_type;
};

// QM2: a run of 8 and a run of 4; QM3: a run of 8 and three single ids; Vondrel 2; Ferrox 4; pyx 1.
constexpr DeviceId kDeviceIds[] = {
    {0x0A20, kQmTypeQM2},     {0x0A21, kQmTypeQM2},    {0x0A22, kQmTypeQM2},    {0x0A23, kQmTypeQM2},
    {0x0A24, kQmTypeQM2},     {0x0A25, kQmTypeQM2},    {0x0A26, kQmTypeQM2},    {0x0A27, kQmTypeQM2},
    {0x0A30, kQmTypeQM2},     {0x0A31, kQmTypeQM2},    {0x0A32, kQmTypeQM2},    {0x0A33, kQmTypeQM2},
    {0x0B40, kQmTypeQM3},     {0x0B41, kQmTypeQM3},    {0x0B42, kQmTypeQM3},    {0x0B43, kQmTypeQM3},
    {0x0B44, kQmTypeQM3},     {0x0B45, kQmTypeQM3},    {0x0B46, kQmTypeQM3},    {0x0B47, kQmTypeQM3},
    {0x0B52, kQmTypeQM3},     {0x0B5A, kQmTypeQM3},    {0x0B61, kQmTypeQM3},    {0x0C10, kQmTypeVondrel},
    {0x0C11, kQmTypeVondrel}, {0x0D70, kQmTypeFerrox}, {0x0D71, kQmTypeFerrox}, {0x0D72, kQmTypeFerrox},
    {0x0D73, kQmTypeFerrox},  {0x0E08, kQmTypePyx},
};

// The generation of a PCI device id: one of the codes above, kQmTypeOther when the id is none of them.
constexpr uint32_t qm_type_of(uint32_t device_id) {
    for (const DeviceId &d : kDeviceIds)
        if (d.id == device_id) return d.qm_type;
    return kQmTypeOther;
}

// The first device id of a generation, for those who build an adapter of it (the simulator, tests).
constexpr uint16_t first_device_id(uint32_t qm_type) {
    for (const DeviceId &d : kDeviceIds)
        if (d.qm_type == qm_type) return d.id;
    return 0xFFFF;
}

constexpr bool is_maker_vendor(uint32_t vendor) {
    return vendor == kVendorPrimary || vendor == kVendorSecondary;
}

static_assert(qm_type_of(0x0A33) == kQmTypeQM2 && qm_type_of(0x0B61) == kQmTypeQM3);
static_assert(qm_type_of(0xFFFF) == kQmTypeOther);

}  // namespace toka::pci
