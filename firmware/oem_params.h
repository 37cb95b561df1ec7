// oem_params: the 44-byte OEM-parameters reply of ioctl_get_oem_params, which the OEM properties, the
// personalities and the adapter enumeration read.
#pragma once

#include <cstddef>
#include <cstdint>

namespace toka::oem_params {

// The maker's serial: two ASCII characters, then raw bytes (ten; four on Vondrel). A first byte of 0 or
// 0xFF means none.
constexpr size_t kMakerSerial = 0;
constexpr size_t kMakerSerialWidth = 12;
// The OEM serial, ASCII, ended by a 0 or 0xFF byte or by the field's end.
constexpr size_t kOemSerial = 12;
constexpr size_t kOemSerialWidth = 24;
// u32: the protocols the adapter's personality may be configured with.
constexpr size_t kPersonalityWord = 36;

}  // namespace toka::oem_params
