// make-image: a firmware file for the simulated adapters, to flash with UpgradeFlashROM. It needs no
// library session: on the command line it runs without opening the library or starting a scenario, and
// FILE is a path of the host root in force (--root), where the flash action of a later run finds it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "reply.h"

namespace tokactl {

// Runs `make-image GENERATION FILE [VERSION]` (args without the command word): writes the file of the
// generation (qm2, qm3, ferrox, vondrel) that installs VERSION (the simulator's next version when it is
// not given). kOk; kUsage for an unknown generation, an empty FILE or a VERSION not of the firmware's
// form; kFailed when the file cannot be written.
int cmd_make_image(Reply &reply, const std::vector<std::string> &args);

// Why a text is no firmware version, as the image holds it: four decimal numbers joined by dots
// ("10.6.150.0") in at most 31 characters. nullopt for a version.
std::optional<std::string> version_mistake(const std::string &version);

}  // namespace tokactl
