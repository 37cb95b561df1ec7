// Stand-ins for the port subsystem's start-up fills until it is built: each fills nothing and reports
// success, so the port groups keep their template values.
#include "port/handlers_startup.h"

extern "C" {

uint32_t TOKA_update_portname(uint32_t, toka_node *) {
    return 0;
}
uint32_t TOKA_update_interfacetype(uint32_t, toka_node *) {
    return 0;
}
uint32_t TOKA_update_speed_props(uint32_t, toka_node *) {
    return 0;
}
uint32_t TOKA_get_multi_channels_info(uint32_t, toka_node *) {
    return 0;
}

}  // extern "C"
