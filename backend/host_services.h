// Host services the back end and the handlers share: the configuration directory at start-up, the
// host's identity, release and local time, a per-adapter stopwatch, one-shot compression, and the flags that
// say which kind of driver runs the functions.
#pragma once

#include <cstdint>

#include "engine/node.h"
#include "toka/services.h"
#include "toka/toka.h"

// One time-of-day stamp as the 32-bit record keeps it.
struct toka_time_stamp {
    uint32_t seconds;
    uint32_t microseconds;
};

extern "C" {

// 32 stamps (256 bytes), cleared at every back-end start. The stopwatch of adapter instance n uses stamp
// 2n; the port counter cache keeps the refresh time of port p of adapter n in stamp 2n + p.
extern toka_time_stamp toka_glob_timer[32];

}  // extern "C"
