// Start-up and shutdown of the back end, which this layer plugs into the engine's hooks
// (engine/backend_hooks.h): the release of the groups' back-end records, the deferred rebuild of the tree
// after the NIC functions changed, and the hooks for long-lived clients.
#pragma once

#include <cstdint>

#include "engine/backend_hooks.h"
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

// Client re-sync: re-opens the drivers' devices and rebuilds the tree when the devices, their number or
// their functions' PCI locations or adapters changed, else refreshes the iSCSI targets and the NIC
// interface names. Does nothing for a count above 1. 0, or 1 when a rebuild failed, no device is
// present (status 18) or NIC functions are present but the tree holds no adapter.
TOKA_EXPORT uint32_t backend_client_init(int32_t count);
// Client exit (flag 0): switches off every enabled port beacon, leaves every loop-back mode and closes
// the devices, leaving the tree in place. Any other flag does nothing.
TOKA_EXPORT void backend_client_exit(int32_t flag);
// 1 when a physical function of the transport (1 iSCSI, 2 NIC) no longer sits on the PCI bus the tree
// shows or no longer belongs to its adapter's serial number, else 0.
uint32_t TOKA_backend_client_bdf(uint32_t transport);
// Refreshes the iSCSI targets' values for a reconnecting client, unless another driver runs them; 0.
TOKA_EXPORT uint32_t TOKA_refresh_backend_client_iscsi_tgts(void);

}  // extern "C"
