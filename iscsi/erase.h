// The erases of other subsystems that erasing a whole adapter runs, behind one seam so that tests can
// put recorders in their place.
#pragma once

#include <cstdint>

#include "engine/node.h"

namespace toka::iscsi {

struct EraseHooks {
    // A port's discovery configuration: the port subsystem's action handler.
    uint32_t (*erase_port)(toka_node *port, toka_node *action, char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);
    // A NIC function's flash area: 0 or 55 mean erased.
    uint32_t (*erase_nic)(toka_node *nic_function);
};

EraseHooks &erase_hooks();

}  // namespace toka::iscsi
