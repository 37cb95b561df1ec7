/*
 * startup.h: the hooks for long-lived clients that the start-up layer exports by name: the re-sync
 * with adapters that changed below an open library, the exit that puts the adapters back into their
 * normal state without closing the library, and the refresh of the iSCSI targets for a reconnecting
 * client. Each runs on the open library (between TOKA_init and TOKA_exit).
 *
 * Conventions as in engine.h: a call leaves the last status as it was unless its contract says
 * otherwise; the firmware commands they send may leave a command's status.
 */
#ifndef TOKA_STARTUP_H
#define TOKA_STARTUP_H

#include <stdint.h>

#include "toka/toka.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The client re-sync, for `count` 0 or 1 (the clients the caller knows of; a larger count does nothing
 * and returns 0). Opens the drivers' devices again and compares them with the tree: when the number of
 * iSCSI or NIC functions, a NIC function's PCI location, or the PCI bus or serial number of a function's
 * adapter changed, the tree is rebuilt (every tag goes stale) and compared again, at most four times;
 * otherwise the iSCSI targets are refreshed as TOKA_refresh_backend_client_iscsi_tgts does and the NIC
 * functions' interface names are read again. Returns 0, or 1 with a last status that names the failure:
 * without an open library ("The library is not initialised. Please call TOKA_init first."), when a
 * rebuild failed, the devices kept changing or NIC functions are present but the tree holds no adapter
 * ("Failed to build the management hierarchy. ..."), when no device is present (status 18 "System has no
 * controller."). */
TOKA_EXPORT uint32_t backend_client_init(int32_t count);

/* The client exit, for `flag` 0: switches off every enabled port beacon, leaves every loop-back mode
 * between two ports of an adapter and closes the drivers' devices, leaving the tree in place (the next
 * request opens the devices again). Any other flag does nothing. */
TOKA_EXPORT void backend_client_exit(int32_t flag);

/* Refreshes the iSCSI targets' extended timeouts for a reconnecting client, as
 * TOKA_refresh_backend_client_iscsi_targets (iscsi.h) does, unless OPEN_ISCSI_DRIVER_LOADED or
 * TOKA_ISCSI_INBOX_DRIVER_LOADED (services.h) says another driver runs them. Returns 0 always. */
TOKA_EXPORT uint32_t TOKA_refresh_backend_client_iscsi_tgts(void);

#ifdef __cplusplus
}
#endif

#endif /* TOKA_STARTUP_H */
