// The last configured MAC address of a function, kept by the adapter across reboots (in its profile, on
// QM2 in the legacy list), and the actions that reset it to the factory address. Exported for clients.
#pragma once

#include <cstdint>

#include "engine/node.h"
#include "toka/adapter.h"
#include "toka/toka.h"
