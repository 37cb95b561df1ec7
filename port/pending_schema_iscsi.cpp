// Stand-ins for the port handlers the iSCSI templates bind, until that subsystem is built.
#include "port/handlers_schema_iscsi.h"
#include "schema/pending.h"

TOKA_PENDING_PROPERTY(handle_iscsi_vnic_name_props)
TOKA_PENDING_PROPERTY(handle_iscsi_vnic_stats)
