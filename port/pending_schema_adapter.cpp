// Stand-ins for the port handlers the adapter group binds, until the port subsystem is built.
#include "port/handlers_schema_adapter.h"
#include "schema/pending.h"

TOKA_PENDING_PROPERTY(handle_SupportedMCTypes)
TOKA_PENDING_PROPERTY(handle_ChannelManagement_details)
TOKA_PENDING_ACTION(do_ConfigureChannelManagement)
TOKA_PENDING_PROPERTY(handle_MaxFunctionsPerPort)
TOKA_PENDING_ACTION(do_EnterLoopBackMode)
TOKA_PENDING_ACTION(do_ExitLoopBackMode)
TOKA_PENDING_ACTION(do_NetworkLoopBackTest)
