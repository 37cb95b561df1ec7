// cntr_additional_attribs: the 612-byte additional controller attributes (ioctl_get_cnt_additional_attribs),
// which the adapter's version, temperature and IPL properties and the port's FCoE WWPN read. Texts
// NUL-padded; a field may be full without a terminator.
#pragma once

#include <cstddef>
#include <cstdint>

namespace toka::cntr_additional_attribs {

constexpr size_t kIplNumber = 0;    // u16
constexpr size_t kIplSuffix = 2;    // u8
constexpr size_t kTemperature = 4;  // i32, degrees; 0 without a reading
constexpr size_t kVersions = 28;    // eight char[32]
constexpr size_t kVersionWidth = 32;
constexpr size_t kFcoeWwpn = 348;    // 8 bytes
constexpr size_t kPhyVersion = 356;  // text up to the configuration id
constexpr size_t kPhyConfigurationId = 516;
constexpr size_t kPhyConfigurationWidth = 8;
constexpr size_t kIplName = 524;  // the record's last 88 bytes
constexpr size_t kIplNameWidth = 88;

}  // namespace toka::cntr_additional_attribs
