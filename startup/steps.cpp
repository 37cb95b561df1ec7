#include "startup/steps.h"

#include "adapter/startup.h"
#include "backend/tree_helpers.h"
#include "engine/log.h"
#include "maintenance/startup.h"
#include "port/startup.h"
#include "startup/enumeration.h"
#include "startup/port_groups.h"

namespace toka::backend {

namespace {

struct StartupStep {
    const char *name;
    uint32_t (*run)(toka_node *adapter);
};

uint32_t link_configurations(toka_node *adapter) {
    return TOKA_get_link_reconfig_details(adapter, 0);
}

// NC-SI data exists only where the adapter has its NCSI group. The step reaches the adapter through its
// first physical function itself, so the port arguments carry nothing.
uint32_t ncsi_attributes(toka_node *adapter) {
    toka_node *ncsi = child_group(adapter, "NCSI");
    if (ncsi == nullptr) return 0;
    return TOKA_get_ncsi_attributes(0, 0, ncsi, ncsi, 0, 1);
}

// The table, first step first.
constexpr StartupStep kSteps[] = {
    {"event log", TOKA_get_all_eventlog},
    {"available profiles", TOKA_list_available_profiles},
    {"active profile", TOKA_get_active_profiles},
    {"configured profile", TOKA_get_configured_profiles},
    {"link configurations", link_configurations},
    {"port counter stamps", toka::port::reset_baset_stamps},
    {"port groups", TOKA_get_port_discovery_config},
    {"trace modules", TOKA_extfat_modules},
    {"NC-SI attributes", ncsi_attributes},
    {"OEM attributes", TOKA_update_oem_props},
    {"available personalities", TOKA_update_available_personalities},
    {"current personality", TOKA_update_current_personality},
    {"diagnostics", TOKA_update_diagnostics_prop},
    {"additional controller attributes", TOKA_update_cntr_additional_attribs},
};

}  // namespace

void run_startup_steps(toka_node *adapter) {
    for (const StartupStep &step : kSteps) {
        const uint32_t result = step.run(adapter);
        if (result != 0) pdebug(LOG_BACKEND, 6, "%s:%s: %u\n", __func__, step.name, result);
    }
}

}  // namespace toka::backend
