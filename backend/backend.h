// The back end's entry points as the engine sees them.
#pragma once

#include <cstdint>

// Start-up: finds the adapters and builds their groups under ROOT. Returns 0 also when none was found
// (the last status then holds 313).
uint32_t backend_init();
// Shutdown: releases the back-end records hung on groups and closes every device, before any node goes.
void backend_exit();
