// PCI function numbering (ARI): the highest PCI function number the adapter presents, of its initial
// program load, now and after the next reset, and the action that changes it.
#include <strings.h>

#include <cstdio>

#include "adapter/common.h"
#include "adapter/configured_tree.h"
#include "adapter/profiles.h"
#include "backend/addressing.h"
#include "engine/status.h"
#include "firmware/pci_ids.h"
#include "firmware/state.h"
#include "firmware/wrappers.h"

namespace {

constexpr size_t kNext = 0, kIpl = 1, kChangeable = 3;

uint32_t status_314() {
    toka_set_last_status(314,
                         "Failed to get ARI settings. Please check toka2d.log file for more information.");
    return 1;
}

toka_node *adapter_of_configured(toka_node *configured) {
    return configured != nullptr && configured->parent != nullptr ? configured->parent->parent : nullptr;
}

// The three properties share one read; `field` picks the value.
uint32_t ari_property(toka_node *property, char buffer[256], int field) {
    using namespace toka;
    if (vm_flag != 0) return adapter::refuse_on_virtual_function(buffer);
    toka_node *adapter = adapter_of_configured(property != nullptr ? property->parent : nullptr);
    if (adapter == nullptr) return 1;
    const uint32_t type = get_qm_type(adapter);
    if (type == pci::kQmTypeUnknown) return 1;
    if (!adapter::has_profiles(type)) return adapter::store_and_answer(property, buffer, "N/A");
    adapter::Address a;
    if (!adapter::adapter_address(adapter, property, &a)) return 1;
    uint8_t reply[4] = {};
    const uint32_t status = ioctl_get_ari_settings(a.port, reply, a.domain, a.phba_port, a.transport);
    if (status == 213) return adapter::store_and_answer(property, buffer, "N/A");
    if (status != 0) return status_314();
    char text[16];
    if (field == kChangeable) {
        snprintf(text, sizeof text, "%s", (reply[kChangeable] & 0x80) != 0 ? "Yes" : "No");
    } else {
        snprintf(text, sizeof text, "%d", reply[field]);
    }
    return adapter::store_and_answer(property, buffer, text);
}

}  // namespace

uint32_t handle_IPLMaxFunctionNumber(toka_node *property, char buffer[256], uint32_t) {
    return ari_property(property, buffer, kIpl);
}

uint32_t handle_SettableMaxFunctionNumber(toka_node *property, char buffer[256], uint32_t) {
    return ari_property(property, buffer, kChangeable);
}

uint32_t handle_MaxFunctionNumber(toka_node *property, char buffer[256], uint32_t) {
    return ari_property(property, buffer, kNext);
}

uint32_t do_SetMaxFunctionNumber(toka_node *group, toka_node *action, char params[6][256]) {
    using namespace toka;
    if (group == nullptr || action == nullptr) return 1;
    if (vm_flag != 0) return adapter::refuse_on_virtual_function();
    toka_node *adapter = adapter_of_configured(group);
    if (adapter == nullptr) return 1;
    if (!adapter::has_profiles(get_qm_type(adapter))) return 1;
    // Asked of the adapter: a stored "No" from before any read would refuse a changeable adapter.
    char settable[256];
    if (!adapter::read_property(group, "SettableMaxFunctionNumber", settable)) return 1;
    if (strcasecmp(settable, "No") == 0) {
        toka_set_last_status(316,
                             "Failed to SetMaxFunctionNumber. Because this comamnd is not supported on this "
                             "adapter.");
        return 1;
    }
    const bool by_default = params[0][0] == '\0';
    uint32_t number = 0;
    if (!by_default && (!adapter::parse_number(params[0], 0, &number) || (number != 7 && number != 15))) {
        toka_set_last_status(6, "Invalid Value.");
        return 1;
    }
    adapter::Address a;
    if (!adapter::adapter_address(adapter, action, &a)) return 1;
    uint8_t request[4] = {static_cast<uint8_t>(number), 0, 0, static_cast<uint8_t>(by_default ? 0x80 : 0)};
    if (ioctl_set_ari_settings(a.port, request, a.domain, a.phba_port, a.transport) != 0) return status_314();
    if (adapter::rebuild_configured_profile(adapter) != 0) return 1;
    toka_set_last_status(
        280, "Profile configured successfully. Please reboot your system for the changes to take effect.");
    return 0;
}
