// Stand-in for the NIC PCI configuration dump until the maintenance subsystem is built.
#include "maintenance/handlers_schema_port.h"
#include "schema/pending.h"

TOKA_PENDING_ACTION(do_DumpNICPCIConfigRegion)
