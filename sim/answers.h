// The firmware's standard answers, grouped by what they serve. Each group registers its answers with
// Simulator::answer; whoever adds a firmware command to the library adds its answer to a group here.
#pragma once

#include "sim/sim.h"

namespace toka::sim {

// Every group below, in order; the constructor of Simulator runs it.
void install_standard_answers(Simulator &sim);

// Identity and start-up: controller attributes, management service, OEM parameters, MAC addresses,
// configuration signature, PCI configuration reads and the core-dump properties the VF probe reads.
void install_identity_answers(Simulator &sim);
// Flash writes and component reports, and the FAT.
void install_maintenance_answers(Simulator &sim);
// The additional controller attributes.
void install_controller_answers(Simulator &sim);
// The rest of start-up: DCBX configuration records, the PCI function mapping, and the firmware
// configuration with the switch type.
void install_startup_answers(Simulator &sim);

}  // namespace toka::sim
