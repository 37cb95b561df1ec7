// The children of the adapter group's static subgroups, defined beside the handlers' concerns they
// belong to (configuration in quilmar_configuration.cpp, maintenance in quilmar_maintenance.cpp) and
// assembled into the adapter template by quilmar.cpp. The bounds are part of each declaration so that
// the adapter table stays a constant; every definition checks that it fills its bound.
#pragma once

#include <span>

#include "engine/tree.h"
#include "schema/template.h"

namespace toka::schema {

// True when every row of a table was written: a table shorter than its declared bound would otherwise
// end in nameless rows.
constexpr bool rows_complete(std::span<const Child> rows) {
    for (const Child &c : rows) {
        if (!c.name || !c.description) return false;
        if (c.kind == ChildKind::Action && !c.action) return false;
    }
    return true;
}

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
