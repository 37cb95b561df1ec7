// Stand-ins for the adapter subsystem's start-up fills until it is built: each fills nothing and
// reports success, so start-up runs its steps in their final order and leaves the template values.
#include "adapter/handlers_startup.h"

extern "C" {

uint32_t TOKA_update_vpd_data(toka_node *, uint32_t, uint32_t) {
    return 0;
}
uint32_t TOKA_update_fd_mac(uint32_t, toka_node *, uint32_t) {
    return 0;
}
uint32_t TOKA_list_available_profiles(toka_node *) {
    return 0;
}
uint32_t TOKA_get_active_profiles(toka_node *) {
    return 0;
}
uint32_t TOKA_get_configured_profiles(toka_node *) {
    return 0;
}
uint32_t TOKA_get_link_reconfig_details(toka_node *, uint32_t) {
    return 0;
}
uint32_t TOKA_get_ncsi_attributes(uint32_t, uint32_t, toka_node *, toka_node *, uint32_t, uint32_t) {
    return 0;
}
uint32_t TOKA_update_oem_props(toka_node *) {
    return 0;
}
uint32_t TOKA_update_available_personalities(toka_node *) {
    return 0;
}
uint32_t TOKA_update_current_personality(toka_node *) {
    return 0;
}
uint32_t TOKA_update_diagnostics_prop(toka_node *) {
    return 0;
}
uint32_t TOKA_update_cntr_additional_attribs(toka_node *) {
    return 0;
}
uint32_t TOKA_update_is_clear_counter(uint32_t, toka_node *) {
    return 0;
}

}  // extern "C"
