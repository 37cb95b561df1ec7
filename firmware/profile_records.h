// The 4-byte records of the adapter's profile and function-numbering commands: reset_needed,
// active_profile, factory_profile and ari_settings, which the profile, factory, ARI and channel handlers
// send.
#pragma once

#include <cstddef>
#include <cstdint>

// ioctl_get_reset_needed: nonzero when a configuration change waits for a reboot.
namespace toka::reset_needed {
constexpr size_t kChangeStatus = 0;  // u8
}  // namespace toka::reset_needed

namespace toka::active_profile {
// Reply: the running profile and the one the adapter runs after its next reset.
constexpr size_t kActiveId = 0;  // u16
constexpr size_t kNextId = 2;    // u16
// Request: the profile to run after the next reset, or the factory profile.
constexpr size_t kSetId = 0;     // u8
constexpr size_t kSetFlags = 3;  // u8
constexpr uint8_t kFactoryProfile = 0x80;
}  // namespace toka::active_profile

// ioctl_set_factory_profile_config: restores a profile's factory configuration.
namespace toka::factory_profile {
constexpr size_t kProfileId = 0;      // u8: 0 the active profile
constexpr size_t kActiveProfile = 1;  // u8: 1 when no profile was named
}  // namespace toka::factory_profile

namespace toka::ari_settings {
// The highest PCI function number after the next reset, at initial program load, now; and whether it
// can be changed.
constexpr size_t kNextMaxPf = 0;    // u8
constexpr size_t kIplMaxPf = 1;     // u8
constexpr size_t kActiveMaxPf = 2;  // u8
constexpr size_t kFlags = 3;        // u8
constexpr uint8_t kChangeable = 0x80;
// Request: the highest function number, or the default one.
constexpr size_t kSetMaxPf = 0;
constexpr size_t kSetFlags = 3;
constexpr uint8_t kSetDefault = 0x80;
}  // namespace toka::ari_settings
