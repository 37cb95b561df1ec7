// Handlers of this subsystem bound in this part of the tree.
#pragma once

#include <cstdint>

#include "engine/node.h"

// ---- Diagnostics ------------------------------------------------------------------------------------
uint32_t do_HostToDDRDMATest(toka_node *group, toka_node *action, char params[6][256]);
