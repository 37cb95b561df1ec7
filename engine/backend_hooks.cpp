/*
 * Keeps one hook table, filled with do-nothing defaults until an install overwrites it whole.
 */
#include "engine/backend_hooks.h"

namespace {

uint32_t no_adapters() {
    return 0;
}
void nothing() {}
uint32_t nothing_rebuilt() {
    return 0;
}

constexpr toka_backend_hooks kDefault = {no_adapters, nothing, nothing, nothing_rebuilt};

toka_backend_hooks &installed() {
    // Set up on first use, so even a call made during static initialisation finds the defaults in
    // place.
    static toka_backend_hooks hooks = kDefault;
    return hooks;
}

}  // namespace

void toka_set_backend_hooks(const toka_backend_hooks *hooks) {
    installed() = hooks != nullptr ? *hooks : kDefault;
}

const toka_backend_hooks &toka_backend() {
    return installed();
}
