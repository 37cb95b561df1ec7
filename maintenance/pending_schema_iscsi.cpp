// Stand-in for the PCI configuration dump of the iSCSI function, until that subsystem is built.
#include "maintenance/handlers_schema_iscsi.h"
#include "schema/pending.h"

TOKA_PENDING_ACTION(do_DumpiSCSIPCIConfigRegion)
