// Handlers of this subsystem bound in this part of the tree.
#pragma once

#include <cstdint>

#include "engine/node.h"

// ---- iSCSIPhysicalHBA/iSNS --------------------------------------------------------------------------
uint32_t group_iSNS(toka_node *group);
uint32_t handle_discoveryparams(toka_node *property, char buffer[256], uint32_t op);
uint32_t do_DiscoveryiSNSThruDHCP(toka_node *group, toka_node *action, char params[6][256]);
uint32_t do_ConfigureiSNSServer(toka_node *group, toka_node *action, char params[6][256]);
uint32_t do_DeleteiSNSServer(toka_node *group, toka_node *action, char params[6][256]);

// ---- the discovery parameters behind the iSNS group ---------------------------------------------------
extern "C" {
// Makes the function's iSNSServer instances agree with server entry 0 of the firmware; the parameter
// block (six 256-byte slots) is overwritten with the new instance's address and port. 0 or a status.
uint32_t get_all_isns(toka_node *phba, uint32_t port, uint32_t domain, uint32_t phba_port, toka_node *creator,
                      toka_node *action, char params[6][256]);
// Stores iSNSEnabled of the iSNS group: 0 or a status.
uint32_t get_discovery_params(uint32_t port, uint32_t domain, uint32_t phba, toka_node *isns);
}
