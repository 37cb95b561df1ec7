// A port's multi-channel type state: its current and configured type and whether a reboot is pending,
// from the adapter's ChannelManagement group on QM3 and from the profile trees on Ferrox.
#include "port/mc_type_state.h"

#include <cstdio>

#include "backend/addressing.h"
#include "backend/toolkit.h"
#include "backend/tree_helpers.h"
#include "engine/tree.h"
#include "firmware/pci_ids.h"
#include "port/handlers.h"

using toka::backend::child_group;
using toka::backend::read_number;
using toka::backend::read_property;
using toka::backend::same_text;

// The outputs are filled as the reads succeed, so a return of 1 can leave some of them written.
// Use them only after 0.
extern "C" uint32_t TOKA_get_frx_mc_type(toka_node *adapter, toka_node *port_group,
                                         char current[TOKA_VALUE_LEN], char configured[TOKA_VALUE_LEN],
                                         char reboot[TOKA_VALUE_LEN]) {
    if (adapter == nullptr || port_group == nullptr) return 1;
    toka_node *profiles = child_group(adapter, "ProfileManagement");
    toka_node *active = child_group(profiles, "ActiveProfile");
    toka_node *next = child_group(profiles, "ConfiguredProfile");
    if (active == nullptr || next == nullptr) return 1;
    char number[TOKA_VALUE_LEN] = {}, interface[TOKA_VALUE_LEN] = {};
    if (!read_property(port_group, "PortNumber", number) ||
        !read_property(port_group, "InterfaceType", interface))
        return 1;
    uint32_t port = 0;
    // The property's text is turned into a number and printed again, so the group name has one
    // fixed form: "0" and "00" both lead to "Port0".
    if (!read_number(number, 10, &port)) return toka::backend::fail(toka::status::InvalidValue);
    char name[TOKA_NAME_LEN];
    snprintf(name, sizeof name, "Port%u", port);
    // An "Unknown" interface needs no port group in the active profile, so its absence is no error
    // in that case.
    if (!same_text(interface, "Unknown")) {
        toka_node *active_port = child_group(active, name);
        if (active_port == nullptr || !read_property(active_port, "MCType", current)) return 1;
    }
    toka_node *next_port = child_group(next, name);
    if (next_port == nullptr) return 1;
    // Both reads are made before either result is judged, so a failed RebootRequired does not keep
    // the configured type from being filled.
    const bool reboot_read = read_property(profiles, "RebootRequired", reboot);
    const bool type_read = read_property(next_port, "MCType", configured);
    return reboot_read && type_read ? 0 : 1;
}

namespace toka::port {

// The result is cleared first, so no text from an earlier call survives, whichever branch is
// taken.
bool read_type_state(toka_node *adapter, toka_node *port_group, TypeState *out) {
    *out = TypeState{};
    const uint32_t qm_type = get_qm_type(adapter);
    // The types belong to the adapter here, so every port gets the same answer and the port group
    // is not used.
    if (qm_type == pci::kQmTypeQM3) {
        toka_node *cm = child_group(adapter, "ChannelManagement");
        if (cm == nullptr || !read_property(cm, "CurrentManagementType", out->current) ||
            !read_property(cm, "ConfiguredManagementType", out->configured))
            return false;
        snprintf(out->reboot, sizeof out->reboot, "No");
        return true;
    }
    if (qm_type == pci::kQmTypeFerrox)
        return TOKA_get_frx_mc_type(adapter, port_group, out->current, out->configured, out->reboot) == 0;
    // Any other known generation succeeds with three empty texts, and callers must accept an empty
    // type.
    return qm_type != pci::kQmTypeUnknown;
}

}  // namespace toka::port
