// Static subgroups of the iSCSI function and its logical HBA that are large enough to stand in sources of
// their own: the function's network configuration (iscsi_network.cpp), the initiator's login options
// (initiator_login_options.cpp) and its statistics (iscsi_statistics.cpp). The sizes are part of each
// declaration so that the templates using them stay constants.
#pragma once

#include <array>

#include "schema/template.h"

namespace toka::schema::iscsi {

// Children of iSCSIPhysicalHBA/Network: TCPIPConfiguration and NICConfiguration.
extern const std::array<Child, 2> network_rows;

// Children of LogicalHBA/InitiatorDefaultLoginOptions, LogicalHBA/InitiatorLoginOptions and
// LogicalHBA/iSCSIStatistics.
extern const std::array<Child, 14> initiator_default_login_option_rows;
extern const std::array<Child, 7> initiator_login_option_rows;
extern const std::array<Child, 27> initiator_statistics_rows;

}  // namespace toka::schema::iscsi
