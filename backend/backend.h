// The back end's entry points as the engine sees them.
#pragma once

#include <cstdint>

// Start-up: finds the adapters and builds their groups under ROOT. Returns 0 also when none was found
// (the last status then holds 313).
uint32_t backend_init();
// Shutdown: releases the back-end records hung on groups and closes every device, before any node goes.
void backend_exit();

extern "C" {
// The engine brackets each client call that can reach a handler (reads, writes, actions, refreshes)
// with these two. The end of the outermost call rebuilds the tree when a change of the NIC functions is
// pending, so a call that a handler makes inside another one never pulls the tree from under its
// caller. The end returns 1 when it rebuilt the tree, else 0.
void backend_call_begin(void);
uint32_t backend_call_end(void);
}

// Holds one such bracket for the life of a scope.
class BackendCallScope {
  public:
    BackendCallScope() { backend_call_begin(); }
    ~BackendCallScope() { backend_call_end(); }
    BackendCallScope(const BackendCallScope &) = delete;
    BackendCallScope &operator=(const BackendCallScope &) = delete;
};
