// Maintenance handler that the NIC-function template binds: the PCI configuration dump.
#pragma once

#include <cstdint>

#include "engine/node.h"

uint32_t do_DumpNICPCIConfigRegion(toka_node *group, toka_node *action, char params[6][256]);
