// The logical HBA's start-up and the services of the initiator's identity the other parts of the subsystem
// use.
#pragma once

#include <cstdint>

#include "engine/node.h"
#include "toka/toka.h"

extern "C" {

// Fills a new logical HBA from the adapter: Enabled, the MAC address, the routable IPv6 addresses,
// interfaces, routes, ARP entries and targets, then sessions and LUNs when those were all read. 0, or
// the failures' results.
uint32_t setup_iscsi(toka_node *lhba, const char *enabled, toka_node *creator, toka_node *action,
                     char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);
// Fetches the initiator name record and publishes the alias and the name: 0, or 1 (status 110).
uint32_t get_name_params(uint32_t port, uint32_t domain, uint32_t phba, toka_node *lhba);
// Writes the name or the alias (by the property's name) into every function of every adapter: 0, or
// the failing command's result (status 110 or 111), or 8 for a text that does not fit its field.
uint32_t TOKA_set_initatorIQN_alias(toka_node *property, const char *value);
// Reads both QoS limits into the iSCSIQoS group: 0, 1, or the failing command's result (status 114).
uint32_t get_qos_params(uint32_t port, uint32_t domain, uint32_t phba, toka_node *qos);

}  // extern "C"
