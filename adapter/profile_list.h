// The firmware's profile list, with the protocols each profile offers.
#pragma once

#include <cstdint>

#include "engine/node.h"

extern "C" {
// The protocols of the profile named by the id as Protocol instances of the Profile instance, with the
// function counts its port descriptors allow. 0 or 1.
uint32_t TOKA_get_profile_capacities(uint32_t id, toka_node *profile, toka_node *adapter);
}
