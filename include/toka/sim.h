/*
 * sim.h: control of the simulated adapter from C, for tokactl and any client that embeds a simulated
 * host.
 *
 * The simulated adapter stands in for the maker's two drivers and the adapters' firmware on a machine
 * without them. A scenario names a set of adapters (one per ASIC generation, combinations of several,
 * NIC only, iSCSI only, none, the largest host of 16 adapters); starting it writes the host files the
 * driver environment has under the host root and makes the library's device requests reach the
 * simulator. Start it before TOKA_init and stop it after TOKA_exit.
 *
 * A started host keeps what its adapters hold in flash and NVRAM (configuration signature, network
 * settings, persistent logins, profiles, firmware versions, the event log, ...) in a state file under its
 * root, so a host started again on the same root finds its adapters as it left them; a fresh root is a
 * new host. libtoka_simulated.so also starts the scenario named by the environment variable
 * TOKA_SIM_SCENARIO, on the root TOKA_SIM_ROOT, when its first client opens the library; without a
 * simulator started before, a missing or unknown scenario or a missing or refused root fails that open.
 * The host tools the library runs (ip, ifconfig, ethtool, lspci, modinfo, uname) are answered by the
 * simulated host; no program is started.
 *
 * Not part of the product library: these calls are in libtoka_simulated.so, the library with the
 * simulated adapter inside it, which a client links in place of libtoka.so (CMake: find_package(toka
 * COMPONENTS simulated) and toka::simulated). It and this header are installed only with the install
 * component "simulated"; the project's own programs link the simulator's static library (toka_sim).
 */
#ifndef TOKA_SIM_H
#define TOKA_SIM_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Starts a scenario under a host root (NULL or "" keeps the root in force). 0 on success; -1 when the
 * scenario is unknown or one is already running; -2, with nothing written and the root in force kept,
 * when the root is not a directory or is (or resolves to) the real host's "/": a simulated host never
 * reaches the machine it runs on. */
int toka_sim_start(const char *scenario, const char *host_root);
/* Stops the running scenario; the devices of the real host are in force again. */
void toka_sim_stop(void);
/* The number of scenarios, and the name and a one-line description of scenario i (NULL past the end). */
size_t toka_sim_scenario_count(void);
const char *toka_sim_scenario_name(size_t i);
const char *toka_sim_scenario_description(size_t i);
/* Descriptors of the simulated devices that are open now. */
int toka_sim_open_descriptors(void);

/* Writes a firmware file for the simulated adapters of a generation ("qm2", "qm3" or "ferrox": a WBK
 * image; "vondrel": an object file) that installs `version` (NULL or "": one newer than the scenarios'
 * adapters run). `path` is a path of the host in force, as the library's UpgradeFlashROM resolves it;
 * the file is written beside it and renamed into place. 0 on success; -1 for an unknown generation, a
 * missing path or a version of more than 31 characters; -2 when the file cannot be written (errno set). */
int toka_sim_make_image(const char *generation, const char *path, const char *version);

#ifdef __cplusplus
}
#endif

#endif /* TOKA_SIM_H */
