// cntr_attribs: the 540-byte controller-attributes reply of command 0x20 (subsystem 1, the record
// toka::fw::cntr_attribs), which start-up reads once per physical function and several handlers read
// again. Offsets from the start of the payload; numbers little-endian, texts NUL-padded (a field may be
// full without a terminator).
#pragma once

#include <cstddef>
#include <cstdint>

namespace toka::cntr_attribs {

constexpr size_t kManufacturer = 32;      // char[32]
constexpr size_t kCapabilities = 64;      // u32
constexpr size_t kNcsiVersion = 80;       // 12 bytes
constexpr size_t kDefaultEto = 92;        // u32, seconds
constexpr size_t kModel = 96;             // char[32]
constexpr size_t kDescription = 128;      // char[64]
constexpr size_t kSerialNumber = 192;     // char[32]
constexpr size_t kActiveFirmware = 256;   // char[32]
constexpr size_t kBiosVersion = 288;      // char[32]
constexpr size_t kBootCodeVersion = 320;  // char[32]
constexpr size_t kDriverVersion = 352;    // char[32]
constexpr size_t kFlashFirmware = 384;    // char[32]
constexpr size_t kPhyLoopback = 417;      // u8, bit 0
constexpr size_t kMaxCdbLength = 420;     // u16
constexpr size_t kLdto = 440;             // u16, seconds
constexpr size_t kIscsiVersions = 442;    // u8: bits 0-3 minimum, 4-7 maximum
constexpr size_t kFirmwareStatus = 445;   // u8
constexpr size_t kLogicalHbas = 446;      // u8
constexpr size_t kPort = 447;             // u8, the function's physical port
constexpr size_t kVendorId = 500;         // u16
constexpr size_t kDeviceId = 502;         // u16
constexpr size_t kSubsysVendorId = 504;   // u16
constexpr size_t kSubsysDeviceId = 506;   // u16
constexpr size_t kPciBus = 508;           // u8
constexpr size_t kPciDevice = 509;        // u8
constexpr size_t kPciFunction = 510;      // u8

constexpr size_t kTextField = 32;
constexpr size_t kDescriptionField = 64;

}  // namespace toka::cntr_attribs
