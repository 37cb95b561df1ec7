// Maintenance-subsystem handler that the iSCSI templates bind: the dump of the iSCSI function's PCI
// configuration space.
#pragma once

#include <cstdint>

#include "engine/node.h"

uint32_t do_DumpiSCSIPCIConfigRegion(toka_node *group, toka_node *action, char params[6][256]);
