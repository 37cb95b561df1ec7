// What the iSCSI subsystem offers the others: the iSCSI function's MAC address, which the adapter
// subsystem's MAC-address handlers show for an iSCSI function.
#pragma once

#include <cstdint>

#include "engine/node.h"
#include "toka/iscsi.h"
#include "toka/toka.h"
