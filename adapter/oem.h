// Lookups that name an adapter, exported for clients; nothing inside the library calls them.
#pragma once

#include <cstdint>

#include "engine/node.h"
#include "toka/adapter.h"
#include "toka/toka.h"
