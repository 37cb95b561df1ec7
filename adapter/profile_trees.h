// The active and configured profile trees below ProfileManagement: a Port per port descriptor of the
// profile, a Function per channel of the port; building the configured tree also gives the adapter its
// lines in the profile file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/node.h"

extern "C" {
// Builds the Port instances of ActiveProfile (config type 2) or ConfiguredProfile (config type 0) from
// the profile, and for ConfiguredProfile replaces the adapter's lines in the profile file. A nonzero
// active maximum PF id ends a port's functions at the first descriptor of a higher function. 0, or 1
// when a read, an instance or the file fails; a failed configured build leaves the adapter no lines.
uint32_t TOKA_get_port_profile(toka_node *adapter, toka_node *group, uint32_t profile_id, int32_t config_type,
                               uint32_t active_max_pf_id);
// The function limits of the port whose descriptor in the configured profile has the link number: on
// ActiveProfile they are published on the Port; max_pf receives its max_pf_count. 0, or 1 when the
// profile cannot be read.
uint32_t TOKA_update_max_pf_count(toka_node *adapter, toka_node *group, toka_node *port, uint32_t link_number,
                                  int32_t *max_pf);
// The Function instances of one active Port. 0, or 1 when the profile cannot be read or an instance
// cannot be made.
uint32_t TOKA_enumerate_profile_port_function(toka_node *adapter, toka_node *port, uint32_t port_number,
                                              int32_t config_type, uint32_t profile_id,
                                              uint32_t active_max_pf_id, int32_t max_pf);
}

namespace toka::adapter {
// The Function instances of one configured Port; each configured channel adds its line (prefix, then
// function, protocol and SR-IOV state) to `lines` unless the same line is there already. 0, or 1 as
// above.
uint32_t enum_cfg_profile_port_function(toka_node *adapter, toka_node *port, uint32_t port_number,
                                        int32_t config_type, uint32_t profile_id, int32_t max_pf,
                                        const std::string &prefix, std::vector<std::string> &lines);
}  // namespace toka::adapter
