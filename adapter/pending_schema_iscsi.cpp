// Stand-ins for the adapter handlers the iSCSI templates bind, until that subsystem is built.
#include "adapter/handlers_schema_iscsi.h"
#include "schema/pending.h"

TOKA_PENDING_PROPERTY(handle_iSCSIPhysicalHBA_Network_NICConfiguration_MACAddress)
TOKA_PENDING_PROPERTY(handle_iSCSIPhysicalHBA_Network_NICConfiguration_PermanentMACAddress)
TOKA_PENDING_PROPERTY(handle_iscsi_bandwidth_softcap)
