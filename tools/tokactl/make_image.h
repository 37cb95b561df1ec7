// make-image: a firmware file for the simulated adapters, to flash with UpgradeFlashROM. It needs no
// library session: on the command line it runs without opening the library or starting a scenario, and
// FILE is a path of the host root in force (--root), where the flash action of a later run finds it.
#pragma once

#include <string>

#include "reply.h"

namespace tokactl {

// Writes the file of the generation (qm2, qm3, ferrox, vondrel) that installs `version` ("" for the
// simulator's next version). kOk, kUsage for an unknown generation or a too long version, kFailed when
// the file cannot be written.
int cmd_make_image(Reply &reply, const std::string &generation, const std::string &file,
                   const std::string &version);

}  // namespace tokactl
