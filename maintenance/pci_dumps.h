// Handlers of this subsystem bound in this part of the tree.
#pragma once

#include <cstdint>

#include "engine/node.h"

// ---- iSCSIPhysicalHBA/PCI ---------------------------------------------------------------------------
uint32_t do_DumpiSCSIPCIConfigRegion(toka_node *group, toka_node *action, char params[6][256]);

// ---- NICPhysicalHBA/PCI -----------------------------------------------------------------------------
uint32_t do_DumpNICPCIConfigRegion(toka_node *group, toka_node *action, char params[6][256]);
