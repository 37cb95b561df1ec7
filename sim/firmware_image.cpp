#include "sim/firmware_image.h"

#include <strings.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "firmware/codec.h"

namespace toka::sim {

namespace {

constexpr char kSignature[] = "Pellingworths Corp";
constexpr uint8_t kCookie[32] = {'*', '*', '*', ' ', 'X', 'R', ' ', 'F', 'L', 'A', 'S',
                                 0,   0,   0,   0,   0,   'H', ' ', 'D', 'I', 'R', 'E',
                                 'C', 'T', 'O', 'R', 'Y', ' ', '*', '*', '*', ' '};
constexpr uint8_t kVersionMarker[16] = {'T', 'R', 'I', 'V', 'A', 'N', 'T', 'A',
                                        ' ', 'F', 'W', ' ', 'V', 'E', 'R', 0};
constexpr size_t kVersionField = 32;

// QM2: every position counts from the end of the 96-byte header; the firmware component is the slot
// the flasher sends first.
constexpr size_t kQm2Base = 96;
constexpr size_t kQm2Size = 0x7C0000;
constexpr size_t kQm2Firmware = 0x100000, kQm2FirmwareSlot = 0x140000;

// QM3 and Ferrox: one image header, the directory at the image area base.
constexpr size_t kWbkBase = 128 + 48;
constexpr uint32_t kFirmwareType = 0xA0;
constexpr size_t kQm3Firmware = 0x200000, kQm3FirmwareSlot = 0x200000;
// Ferrox takes the slot from the directory entry.
constexpr size_t kFerroxFirmware = 0x10000, kFerroxFirmwareSlot = 0x40000;

constexpr size_t kObjectHeader = 184, kObjectBody = 0x10000;

void put_version(std::vector<uint8_t> &b, size_t at, const std::string &version) {
    std::memcpy(b.data() + at, kVersionMarker, sizeof kVersionMarker);
    std::memcpy(b.data() + at + sizeof kVersionMarker, version.data(),
                std::min(version.size(), kVersionField - 1));
}

// A slot's last word is the CRC of the bytes before it, as the flashers' CRC test reads it.
void seal_slot(std::vector<uint8_t> &b, size_t at, size_t length) {
    const uLong crc = crc32(0L, b.data() + at, static_cast<uInt>(length - 4));
    codec::View(b.data(), b.size()).put_u32(at + length - 4, static_cast<uint32_t>(crc));
}

std::vector<uint8_t> qm2_image(const std::string &version) {
    std::vector<uint8_t> b(kQm2Base + kQm2Size, 0);
    std::memcpy(b.data(), kSignature, 18);
    b[72] = '2';
    // The directory stands where the scan for it starts.
    std::memcpy(b.data() + kQm2Base, kCookie, sizeof kCookie);
    put_version(b, kQm2Base + kQm2Firmware, version);
    seal_slot(b, kQm2Base + kQm2Firmware, kQm2FirmwareSlot);
    return b;
}

std::vector<uint8_t> wbk_image(char build, uint8_t asic_support, size_t firmware, size_t slot,
                               const std::string &version) {
    std::vector<uint8_t> b(kWbkBase + firmware + slot, 0);
    codec::View v(b.data(), b.size());
    std::memcpy(b.data(), kSignature, 18);
    v.put_u32(68, 1);
    b[72] = static_cast<uint8_t>(build);
    b[96] = asic_support;
    v.put_u32(128, 1);  // the one image, flashed
    std::memcpy(b.data() + kWbkBase, kCookie, sizeof kCookie);
    v.put_u32(kWbkBase + 44, 1);
    const size_t entry = kWbkBase + 192;
    v.put_u32(entry, kFirmwareType);
    v.put_u32(entry + 4, static_cast<uint32_t>(firmware));
    v.put_u32(entry + 8, static_cast<uint32_t>(slot));
    v.put_u16(entry + 24, 0xFFFF);  // flashed under the operation type of its image type
    put_version(b, kWbkBase + firmware, version);
    seal_slot(b, kWbkBase + firmware, slot);
    return b;
}

std::vector<uint8_t> object_file(const std::string &version) {
    std::vector<uint8_t> b(kObjectHeader + kObjectBody, 0);
    codec::View v(b.data(), b.size());
    v.put_u32(0, static_cast<uint32_t>(b.size()));
    v.put_u16(4, 1);
    b[11] = 0xF7;
    v.put_text(12, 128, "Vondrel controller firmware");
    v.put_text(140, 12, "2016-03-14");
    v.put_text(152, 32, version.c_str());
    for (size_t i = kObjectHeader; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 13 + (i >> 8));
    return b;
}

}  // namespace

std::optional<Generation> image_generation(const std::string &name) {
    for (Generation g : {Generation::QM2, Generation::QM3, Generation::Vondrel, Generation::Ferrox})
        if (strcasecmp(name.c_str(), generation_name(g)) == 0) return g;
    return std::nullopt;
}

std::string next_firmware_version(Generation generation) {
    switch (generation) {
        case Generation::QM2:
            return "4.9.420.0";
        case Generation::QM3:
            return "10.6.150.0";
        case Generation::Vondrel:
            return "2.1.5.0";
        case Generation::Ferrox:
            return "12.0.270.0";
        case Generation::Pyx:
            break;
    }
    return {};
}

std::vector<uint8_t> make_firmware_image(Generation generation, const std::string &version) {
    switch (generation) {
        case Generation::QM2:
            return qm2_image(version);
        case Generation::QM3:
            // ASIC_Support 0x11 makes a flash image type every QM3 revision takes.
            return wbk_image('3', 0x11, kQm3Firmware, kQm3FirmwareSlot, version);
        case Generation::Ferrox:
            return wbk_image('4', 0x20, kFerroxFirmware, kFerroxFirmwareSlot, version);
        case Generation::Vondrel:
            return object_file(version);
        case Generation::Pyx:
            break;
    }
    return {};
}

std::optional<std::string> component_version(std::span<const uint8_t> component) {
    if (component.size() < sizeof kVersionMarker + kVersionField ||
        std::memcmp(component.data(), kVersionMarker, sizeof kVersionMarker) != 0)
        return std::nullopt;
    const char *text = reinterpret_cast<const char *>(component.data() + sizeof kVersionMarker);
    return std::string(text, strnlen(text, kVersionField - 1));
}

std::optional<std::string> object_file_version(std::span<const uint8_t> file) {
    if (file.size() < kObjectHeader || file[11] != 0xF7) return std::nullopt;
    // A revision is printable text ended within its field; other bytes are no revision the firmware shows.
    const std::span<const uint8_t> field = file.subspan(152, kVersionField);
    const auto end = std::find(field.begin(), field.end(), 0);
    if (end == field.begin() || end == field.end() ||
        !std::all_of(field.begin(), end, [](uint8_t b) { return b >= 0x20 && b < 0x7F; }))
        return std::nullopt;
    return std::string(field.begin(), end);
}

}  // namespace toka::sim
