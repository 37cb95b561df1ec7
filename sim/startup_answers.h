// The start-up answers of sim/startup_answers.cpp.
#pragma once

#include "sim/sim.h"

namespace toka::sim {
// DCBX configuration records, the PCI function mapping and the firmware configuration with its switch
// type.
void install_startup_answers(Simulator &sim);
}  // namespace toka::sim
