// What the adapter subsystem's handlers share beyond the handler toolkit (backend/toolkit.h): which
// adapter generations carry profiles, and what a property of a function's own group belongs to.
#pragma once

#include <cstdint>

#include "engine/node.h"

namespace toka::adapter {

// Whether the adapter generation has profiles (Ferrox and later): false for QM2, QM3 and Vondrel.
bool has_profiles(uint32_t qm_type);
// The refusal of a profile action on the adapter's generation as get_qm_type read it: 0 where profiles
// exist; 1 for an unknown generation (the read set its status), and 1 with status 259 for QM2, QM3 and
// Vondrel.
uint32_t refuse_without_profiles(uint32_t qm_type);

// A property of a physical function's own group: the function, its adapter and the adapter's generation.
struct FunctionProperty {
    toka_node *function = nullptr;
    toka_node *adapter = nullptr;
    uint32_t qm_type = 0;
};
// False when no adapter stands two levels above the property or the adapter's generation is unknown.
bool function_property(toka_node *property, FunctionProperty *out);

}  // namespace toka::adapter
