// The NIC erase without the action's checks, for the iSCSI subsystem's erase of the whole adapter.
#pragma once

#include <cstdint>

#include "engine/node.h"

extern "C" {
// Erases the NIC boot settings of the physical function: the command's result, 0 or 55 (reboot at once)
// when erased, with status 184 or 239; another result with status 188.
uint32_t TOKA_EraseNICConfiguration(toka_node *function);
}
