// The answers of the adapter subsystem's firmware commands, by area; install_adapter_answers registers
// them all.
#pragma once

#include "sim/sim.h"

namespace toka::sim {

void install_adapter_answers(Simulator &sim);

void install_adapter_profile_answers(Simulator &sim);
void install_adapter_identity_answers(Simulator &sim);
void install_adapter_function_answers(Simulator &sim);
void install_adapter_nic_answers(Simulator &sim);
void install_adapter_factory_answers(Simulator &sim);

// The older common profile list (164 version 0), which Vondrel answers to every profile read.
Answer older_profile_list(Command &c);

}  // namespace toka::sim
