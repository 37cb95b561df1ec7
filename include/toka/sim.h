/*
 * sim.h: control of the simulated adapter from C, for tokactl and any C client.
 *
 * The simulated adapter stands in for the maker's two drivers and the adapters' firmware on a machine
 * without them. A scenario names a set of adapters (one per ASIC generation, combinations of several,
 * NIC only, iSCSI only, none, the largest host of 16 adapters); starting it writes the host files the
 * driver environment has under the host root and makes the library's device requests reach the
 * simulator. Start it before TOKA_init and stop it after TOKA_exit.
 *
 * Not part of the product library: link the simulator's own library (toka_sim).
 */
#ifndef TOKA_SIM_H
#define TOKA_SIM_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Starts a scenario under a host root (NULL or "" keeps the root in force). 0 on success; -1 when the
 * scenario is unknown or one is already running. */
int toka_sim_start(const char *scenario, const char *host_root);
/* Stops the running scenario; the devices of the real host are in force again. */
void toka_sim_stop(void);
/* The number of scenarios, and the name and a one-line description of scenario i (NULL past the end). */
size_t toka_sim_scenario_count(void);
const char *toka_sim_scenario_name(size_t i);
const char *toka_sim_scenario_description(size_t i);
/* Descriptors of the simulated devices that are open now. */
int toka_sim_open_descriptors(void);

#ifdef __cplusplus
}
#endif

#endif /* TOKA_SIM_H */
