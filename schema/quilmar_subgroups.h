// The children of the adapter group's static subgroups, defined beside the handlers' concerns they
// belong to (configuration in quilmar_configuration.cpp, maintenance in quilmar_maintenance.cpp) and
// assembled into the adapter template by quilmar.cpp. The bounds are part of each declaration so that
// the adapter table stays a constant; every definition checks that it fills its bound.
#pragma once

#include "engine/tree.h"
#include "schema/template.h"

namespace toka::schema {

// Configuration face.
extern const Child quilmar_link_reconfiguration[4];
extern const Child quilmar_fru_vpd[11];
extern const Child quilmar_channel_management[4];
extern const Child quilmar_profile_management[7];
extern const Child quilmar_nic_cim[4];
extern const Child quilmar_personality[4];
extern const Child quilmar_oem[3];

// Maintenance face.
extern const Child quilmar_ncsi[3];
extern const Child quilmar_ext_fat_data[11];
extern const Child quilmar_event_log[2];
extern const Child quilmar_fat_data[3];
extern const Child quilmar_diagnostics[12];

}  // namespace toka::schema
