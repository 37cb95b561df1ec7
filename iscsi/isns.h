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
