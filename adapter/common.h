// What the adapter subsystem's handlers share beyond the handler toolkit (backend/toolkit.h): which
// adapter generations carry profiles.
#pragma once

#include <cstdint>

namespace toka::adapter {

// Whether the adapter generation has profiles (Ferrox and later): false for QM2, QM3 and Vondrel.
bool has_profiles(uint32_t qm_type);

}  // namespace toka::adapter
