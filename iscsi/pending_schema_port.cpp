// Stand-ins for the iSCSI-subsystem handlers the NIC-function template binds, until that subsystem is
// built.
#include "iscsi/handlers_schema_port.h"
#include "schema/pending.h"

TOKA_PENDING_PROPERTY(handle_nic_logical_link_status)
TOKA_PENDING_PROPERTY(handle_portspeed)
TOKA_PENDING_PROPERTY(handle_AvailableNetworkBootMethods)
TOKA_PENDING_PROPERTY(handle_networkboot_config)
