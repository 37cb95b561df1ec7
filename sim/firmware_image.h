// Firmware files for the simulated adapters, and what the simulated firmware reads back from a flashed
// component.
//
// A made file passes the library's own checks for its generation: a WBK image for QM2, QM3 and Ferrox
// (header, image header, flash directory and the slots the generation's flasher sends) and an object
// file for Vondrel (its 184-byte header). Its firmware component carries the version it installs, so a
// flash of it changes the version the adapter reports on flash at once and the running version after the
// next power cycle.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sim/model.h"

namespace toka::sim {

// The generation a name gives ("qm2", "qm3", "vondrel", "ferrox", compared without case); nullopt for a
// generation without a firmware file of its own.
std::optional<Generation> image_generation(const std::string &name);
// The version a made file installs unless told otherwise: one newer than the scenarios' adapters run.
std::string next_firmware_version(Generation generation);
// The bytes of a firmware file of the generation that installs `version` (at most 31 characters).
std::vector<uint8_t> make_firmware_image(Generation generation, const std::string &version);

// The version a flashed WBK component installs: the version record at its start (16 marker bytes, then
// the version text in 32 bytes); nullopt for a component without one.
std::optional<std::string> component_version(std::span<const uint8_t> component);
// The revision a complete Vondrel object file names in its header; nullopt when it is no object file.
std::optional<std::string> object_file_version(std::span<const uint8_t> file);

}  // namespace toka::sim
