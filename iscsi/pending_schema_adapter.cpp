// Stand-in for the adapter-wide erase until the iSCSI subsystem is built.
#include "iscsi/handlers_schema_adapter.h"
#include "schema/pending.h"

TOKA_PENDING_ACTION(do_EraseAllConfiguration)
