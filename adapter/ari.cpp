// PCI function numbering (ARI): the highest PCI function number the adapter presents, of its initial
// program load, now and after the next reset, and the action that changes it.
#include <cstdio>

#include "adapter/common.h"
#include "adapter/configured_tree.h"
#include "adapter/handlers.h"
#include "backend/addressing.h"
#include "backend/toolkit.h"
#include "engine/status.h"
#include "firmware/pci_ids.h"
#include "firmware/profile_records.h"
#include "firmware/state.h"
#include "firmware/wrappers.h"

using toka::backend::fail;

namespace {

using namespace toka;

namespace ari = ari_settings;

// ConfiguredProfile sits below ProfileManagement, below the adapter.
toka_node *adapter_of_configured(toka_node *configured) {
    // The two levels are ConfiguredProfile to ProfileManagement to adapter, so the caller must
    // pass the ConfiguredProfile group itself and not one of its properties.
    return backend::ancestor(configured, 2);
}

// The three properties share one read; `field` picks the value.
uint32_t ari_property(toka_node *property, char buffer[TOKA_VALUE_LEN], size_t field) {
    // On a virtual function the answer is given here, before the tree is walked or a firmware
    // command sent.
    if (vm_flag != 0) return backend::refuse_on_virtual_function(buffer);
    toka_node *adapter = adapter_of_configured(property != nullptr ? property->parent : nullptr);
    if (adapter == nullptr) return fail(status::AriReadFailed);
    const uint32_t type = get_qm_type(adapter);
    // No status is set here because get_qm_type has already set the one that explains the failure.
    if (type == pci::kQmTypeUnknown) return 1;
    // A generation without profiles is not an error: "N/A" is stored as the value and the command
    // is never sent.
    if (!adapter::has_profiles(type)) return backend::store_and_answer(property, buffer, "N/A");
    backend::Address a;
    if (!backend::adapter_address(adapter, property, &a)) return fail(status::AriReadFailed);
    fw::ari_settings reply{};
    const uint32_t status =
        ioctl_get_ari_settings(a.qm_port_number, reply, a.domain, a.phba_port, a.transport);
    // This test must come before the general one below, which would turn firmware that lacks the
    // command into a read failure instead of "N/A".
    if (status == fw::result::kCommandUnsupported) return backend::store_and_answer(property, buffer, "N/A");
    if (status != 0) return fail(status::AriReadFailed);
    codec::View r = reply.view();
    char text[16];
    // `field` is also the byte offset in the reply. Only the flags byte is shown as a word, from
    // its kChangeable bit; the other two are plain numbers, so a byte of 15 is shown as "15".
    if (field == ari::kFlags) {
        snprintf(text, sizeof text, "%s", (r.u8(ari::kFlags) & ari::kChangeable) != 0 ? "Yes" : "No");
    } else {
        snprintf(text, sizeof text, "%d", r.u8(field));
    }
    return backend::store_and_answer(property, buffer, text);
}

}  // namespace

uint32_t handle_IPLMaxFunctionNumber(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t) {
    return ari_property(property, buffer, ari::kIplMaxPf);
}

uint32_t handle_SettableMaxFunctionNumber(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t) {
    return ari_property(property, buffer, ari::kFlags);
}

uint32_t handle_MaxFunctionNumber(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t) {
    return ari_property(property, buffer, ari::kNextMaxPf);
}

// The checks run from cheap to costly, and nothing is sent until the generation, the adapter's own
// permission and the parameter have all passed.
uint32_t do_SetMaxFunctionNumber(toka_node *group, toka_node *action,
                                 char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    if (group == nullptr || action == nullptr) return fail(status::AriReadFailed);
    if (vm_flag != 0) return backend::refuse_on_virtual_function();
    toka_node *adapter = adapter_of_configured(group);
    if (adapter == nullptr) return fail(status::AriReadFailed);
    if (const uint32_t refused = adapter::refuse_without_profiles(get_qm_type(adapter)); refused != 0)
        return refused;
    // Asked of the adapter: a stored "No" from before any read would refuse a changeable adapter.
    char settable[TOKA_VALUE_LEN];
    if (!backend::read_property(group, "SettableMaxFunctionNumber", settable))
        return backend::name_failure(1, status::AriReadFailed);
    if (backend::same_text(settable, "No")) return fail(status::AriUnchangeable);
    // An empty first parameter asks for the adapter's default. The number then stays 0 and only
    // the kSetDefault flag carries the request.
    const bool by_default = params[0][0] == '\0';
    uint32_t number = 0;
    // The parameter is the highest function number, not a count, so 7 allows numbers 0 to 7 and 15
    // allows 0 to 15; 8 or 16 is refused.
    if (!by_default && (!backend::read_number(params[0], &number) || (number != 7 && number != 15)))
        return fail(status::ValueNotValid);
    backend::Address a;
    if (!backend::adapter_address(adapter, action, &a)) return fail(status::AriReadFailed);
    fw::ari_settings request{};
    codec::View q = request.view();
    q.put_u8(ari::kSetMaxPf, static_cast<uint8_t>(number));
    q.put_u8(ari::kSetFlags, by_default ? ari::kSetDefault : 0);
    if (ioctl_set_ari_settings(a.qm_port_number, request, a.domain, a.phba_port, a.transport) != 0)
        return fail(status::AriReadFailed);
    // The adapter has already accepted the new number here, so a result of 1 from the rebuild
    // means a stale tree and not an unchanged setting.
    if (adapter::rebuild_configured_profile(adapter) != 0) return 1;
    toka_set_status(status::ProfileConfigured);
    return 0;
}
