// The one seam through which the layer above the engine plugs the back end in: start-up, shutdown and
// the bracket around client calls that can reach a handler. The engine calls only these hooks; until the
// start-up layer installs its own, a default without adapters stands in, so the engine alone builds a
// tree that holds ROOT and nothing below it.
#pragma once

#include <cstdint>

struct toka_backend_hooks {
    // Start-up: finds the adapters and builds their groups under ROOT. Nonzero fails the build.
    uint32_t (*init)(void);
    // Shutdown: releases the back-end records hung on groups and closes every device, before any node
    // goes.
    void (*exit)(void);
    // The engine brackets each client call that can reach a handler (reads, writes, actions, refreshes)
    // with these two. The end of the outermost call may rebuild the tree (a change of the NIC functions
    // was noticed), so a call that a handler makes inside another one never pulls the tree from under
    // its caller. The end returns 1 when it rebuilt the tree, else 0.
    void (*call_begin)(void);
    uint32_t (*call_end)(void);
};

// Installs the hooks (copied); NULL puts the default back.
void toka_set_backend_hooks(const toka_backend_hooks *hooks);
// The hooks in force.
const toka_backend_hooks &toka_backend();

// Holds one call bracket for the life of a scope.
class BackendCallScope {
  public:
    BackendCallScope() { toka_backend().call_begin(); }
    ~BackendCallScope() { toka_backend().call_end(); }
    BackendCallScope(const BackendCallScope &) = delete;
    BackendCallScope &operator=(const BackendCallScope &) = delete;
};
