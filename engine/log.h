// The debug log "/tmp/toka2d.log" and its level.
#pragma once

#include <cstdint>
#include <cstdio>

#include "toka/engine.h"
#include "toka/toka.h"

// Message sources: the tag API's own calls, and everything else.
constexpr uint32_t LOG_ENGINE = 1;
constexpr uint32_t LOG_BACKEND = 2;

struct toka_node;
uint32_t handle_TOKADebugLevel(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);

void pdebug(uint32_t source, int32_t level, const char *format, ...) __attribute__((format(printf, 3, 4)));
// Whether pdebug writes a message of the source and level: asked first where a message is made for every
// firmware command, so that a command pays nothing for the lines a lower level leaves out.
inline bool pdebug_wanted(uint32_t source, int32_t level) {
    return (toka_debug_subsystem & source) != 0 && level <= toka_debug_level && toka_debug_level > 0 &&
           toka_log_fp != nullptr;
}

// Opens the log for appending when it is not open; a failure leaves logging off.
void toka_open_log();
void toka_close_log();
