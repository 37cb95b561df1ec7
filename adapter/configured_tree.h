// Rebuilding the configured profile tree after a change of the next configuration.
#pragma once

#include <cstdint>

#include "engine/node.h"

namespace toka::adapter {
// Drops the ConfiguredProfile Port instances and builds them again from the adapter, with the profile
// file. 0, or 1 when the group is missing or either step fails, with the status the failing step set
// (278 when it set none).
uint32_t rebuild_configured_profile(toka_node *adapter);
}  // namespace toka::adapter
