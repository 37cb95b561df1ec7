// Stand-ins for the adapter handlers and start-up fills not built yet.
#include "adapter/handlers.h"
#include "adapter/startup.h"
#include "engine/stand_ins.h"

TOKA_PENDING_ACTION(do_SaveProfile)
TOKA_PENDING_PROPERTY(handle_ConfiguredProfile_ProfileId)
TOKA_PENDING_PROPERTY(handle_ConfiguredProfile_Port_MCType)
TOKA_PENDING_PROPERTY(handle_ConfiguredProfile_Port_Function_Protocol)
TOKA_PENDING_PROPERTY(handle_CProf_SRIOVState)

// The start-up fills: each fills nothing and reports success, so start-up runs its steps in their
// final order and leaves the template values.
extern "C" {

uint32_t TOKA_get_active_profiles(toka_node *) {
    return 0;
}
uint32_t TOKA_get_configured_profiles(toka_node *) {
    return 0;
}

}  // extern "C"

