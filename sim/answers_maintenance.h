// The maintenance answers beyond the flash, object and core-dump ones, which install_maintenance_answers
// adds: the event log, the trace string table and log snapshots, the DMA echo, and the trace configuration.
#pragma once

#include "sim/sim.h"

namespace toka::sim {
void install_maintenance_log_answers(Simulator &sim);
// The trace configuration blocks.
void install_maintenance_trace_answers(Simulator &sim);
}  // namespace toka::sim
