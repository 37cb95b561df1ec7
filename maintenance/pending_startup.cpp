// Stand-ins for the maintenance subsystem's start-up loads until it is built: they load nothing and
// report success.
#include "maintenance/handlers_startup.h"

extern "C" {

uint32_t get_eventlog_entries(uint32_t, uint32_t, uint32_t, toka_node *) {
    return 0;
}
uint32_t TOKA_extfat_modules(toka_node *) {
    return 0;
}

}  // extern "C"
