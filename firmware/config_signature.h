// config_signature: the 132-byte configuration signature of an adapter (ioctl_get_config_sign,
// ioctl_set_config_sign), by which the library knows a configuration it wrote itself.
#pragma once

#include <cstddef>
#include <cstdint>

namespace toka::config_signature {

constexpr size_t kSignature = 0;  // u32
// The signature this library writes; the rest of the record stays zero.
constexpr uint32_t kOwnSignature = 3;

}  // namespace toka::config_signature
