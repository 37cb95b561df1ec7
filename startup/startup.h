// Start-up and shutdown of the back end, which this layer plugs into the engine's hooks
// (engine/backend_hooks.h): the release of the groups' back-end records, the deferred rebuild of the tree
// after the NIC functions changed, and the hooks for long-lived clients.
#pragma once

#include <cstdint>

#include "engine/backend_hooks.h"
#include "toka/startup.h"
#include "toka/toka.h"

// Start-up: finds the adapters and builds their groups under ROOT. Returns 0 also when none was found
// (the last status then holds 313).
uint32_t backend_init();
// Shutdown: releases the back-end records hung on groups and closes every device, before any node goes.
void backend_exit();

extern "C" {

// The call bracket the engine's hooks run: the end of the outermost call rebuilds the tree when a change
// of the NIC functions is pending; it returns 1 when it rebuilt the tree, else 0.
void backend_call_begin(void);
uint32_t backend_call_end(void);

// Releases every back-end record in the tree, each once, through the group that owns it. Always 0.
uint32_t TOKA_free_all_node_handles(void);
// A start-up hook with nothing to do; 0.
uint32_t TOKA_save_file_configuration(void);

// When a NIC command found the NIC functions changed, the tree is deleted and built again here, once no
// frame holds a node of the old tree. 1 when the tree was rebuilt, 0 when nothing was pending (or a
// start-up is running, which restarts itself instead).
uint32_t backend_rebuild_if_pending(void);

// 1 when a physical function of the transport (1 iSCSI, 2 NIC) no longer sits on the PCI bus the tree
// shows or no longer belongs to its adapter's serial number, else 0.
uint32_t TOKA_backend_client_bdf(uint32_t transport);

}  // extern "C"
