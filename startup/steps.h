// The per-adapter steps of start-up, in the order they run once every adapter, physical function and
// port map exists. Each step decides itself whether the adapter's generation or vm_flag lets it act.
#pragma once

#include "engine/node.h"

namespace toka::backend {

// Runs every step on the adapter; their results are the steps' own business (each leaves its failure
// as the last status), so nothing stops the sequence.
void run_startup_steps(toka_node *adapter);

}  // namespace toka::backend
