// Stand-ins for the maintenance handlers and start-up loads until their subsystem is built.
#include "engine/stand_ins.h"
#include "maintenance/handlers.h"
#include "maintenance/startup.h"

TOKA_PENDING_ACTION(do_RetrieveARMLog)
TOKA_PENDING_ACTION(do_EnableLoggingOnAllModules)
TOKA_PENDING_ACTION(do_DisableLoggingOnAllModules)
TOKA_PENDING_ACTION(do_SetDefaultLoggingConfiguration)
TOKA_PENDING_PROPERTY(handle_current_mode_properties)

TOKA_PENDING_ACTION(do_RefreshEventLog)
TOKA_PENDING_ACTION(do_ClearEventLog)

TOKA_PENDING_PROPERTY(handle_FATDataValid)
TOKA_PENDING_ACTION(do_RetrieveFATData)
TOKA_PENDING_ACTION(do_ClearFATData)

TOKA_PENDING_ACTION(do_HostToDDRDMATest)

TOKA_PENDING_ACTION(do_DumpiSCSIPCIConfigRegion)

TOKA_PENDING_ACTION(do_DumpNICPCIConfigRegion)

// The start-up loads: they load nothing and report success.
extern "C" {

uint32_t get_eventlog_entries(uint32_t, uint32_t, uint32_t, toka_node *) {
    return 0;
}
uint32_t TOKA_extfat_modules(toka_node *) {
    return 0;
}

}  // extern "C"
