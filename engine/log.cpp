// Minimal logging until the level file and line format are in place.
#include "engine/log.h"

#include <cstdarg>

extern "C" {
FILE *toka_log_fp = nullptr;
int32_t toka_debug_level = 0;
uint32_t toka_debug_subsystem = 3;
}

void pdebug(uint32_t source, int32_t level, const char *format, ...) {
    if ((toka_debug_subsystem & source) == 0 || level > toka_debug_level || toka_log_fp == nullptr) return;
    va_list ap;
    va_start(ap, format);
    vfprintf(toka_log_fp, format, ap);
    va_end(ap);
    fflush(toka_log_fp);
}

void toka_open_log() {}
void toka_close_log() {}

extern "C" {
uint32_t TOKA_set_debug_level(void) { return 0; }
uint32_t TOKA_get_debug_level(void) { return 0; }
uint32_t TOKA_update_loglevel(void) { return 0; }
}

#include "engine/tree.h"
uint32_t handle_TOKADebugLevel(toka_node *property, char buffer[256], uint32_t op) {
    return handle_internal_property(property, buffer, op);
}
