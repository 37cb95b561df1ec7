// Counted allocation: every heap block of the tree goes through these two calls, so that a balanced
// teardown can be checked by comparing toka_counter with its value before the build.
#include <cstdlib>

#include "engine/node.h"

extern "C" {
int32_t toka_counter = 0;
}

namespace {
// Calls left until the injected failure; 0 when no failure is armed.
int32_t fail_countdown = 0;
}  // namespace

void toka_fail_allocation(int32_t n) {
    fail_countdown = n > 0 ? n : 0;
}

extern "C" {

void *toka_dmalloc(uint32_t size) {
    if (fail_countdown > 0 && --fail_countdown == 0) return nullptr;
    // A zero-sized request still yields a distinct block, so NULL always means failure.
    void *block = std::malloc(size != 0 ? size : 1);
    if (block != nullptr) ++toka_counter;
    return block;
}

void toka_dfree(void *block) {
    if (block == nullptr) return;
    --toka_counter;
    std::free(block);
}

}  // extern "C"
