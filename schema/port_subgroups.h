// The children of the port group's larger static subgroups, each defined in the source of its concern
// (10GBASE-T in port_baset.cpp, LLDP in port_lldp.cpp, DCBX in port_dcbx.cpp and port_dcbx_settings.cpp)
// and assembled into the port template by port.cpp. The bounds are part of each declaration so that the
// port table stays a constant; every definition checks that it fills its bound.
#pragma once

#include "schema/port_rows.h"

namespace toka::schema {

extern const Child port_base_t10g[35];
extern const Child port_lldp[3];
extern const Child port_dcbx[6];

// Below DCBX: the priority-group and application-TLV settings, parents of the PG and ApplicationTLV
// instances.
extern const Child port_dcbx_priority_groups[3];
extern const Child port_dcbx_application_tlv_groups[3];

}  // namespace toka::schema
