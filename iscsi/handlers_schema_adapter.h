// The iSCSI-subsystem handler that the adapter group binds: erasing every function's configuration.
#pragma once

#include <cstdint>

#include "engine/node.h"

uint32_t do_EraseAllConfiguration(toka_node *group, toka_node *action, char params[6][256]);
