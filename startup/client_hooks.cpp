// The hooks for long-lived clients: the re-sync with adapters that changed below an open library, and
// the exit that puts the adapters back into their normal state without closing the library.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "adapter/startup.h"
#include "backend/addressing.h"
#include "backend/host_services.h"
#include "backend/nic_services.h"
#include "backend/toolkit.h"
#include "backend/tree_helpers.h"
#include "engine/log.h"
#include "engine/status.h"
#include "engine/tree.h"
#include "firmware/cntr_attribs.h"
#include "firmware/codec.h"
#include "firmware/devices.h"
#include "firmware/state.h"
#include "iscsi/startup.h"
#include "startup/startup.h"

using toka::backend::child_group;
using toka::backend::fail;
using toka::backend::for_each_instance;
using toka::backend::read_property;

namespace {

// Passes of the re-sync: the first, and the checks after each rebuild. Devices that go on changing
// under it are left to the next re-sync.
constexpr int kMaxPasses = 4;

std::vector<nic_pci_loc> nic_locations() {
    std::vector<nic_pci_loc> out;
    for (int32_t p = 1; p <= toka_glob.nic_valid_hba && p <= TOKA_MAX_DEVICES; ++p)
        out.push_back(toka_glob.nic_pci_location[p]);
    return out;
}

bool same_locations(const std::vector<nic_pci_loc> &a, const std::vector<nic_pci_loc> &b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].bus != b[i].bus || a[i].device != b[i].device || a[i].function != b[i].function)
            return false;
    return true;
}

enum class Pass { Unchanged, Changed, Failed };

// One pass of the comparison between the devices and the tree the library built from them.
Pass compare_and_refresh(uint32_t *result) {
    os_put_port_instances(toka_glob.iscsi_oshandle, TOKA_MAX_DEVICES);
    const int32_t iscsi =
        static_cast<int32_t>(os_get_port_instances(toka_glob.iscsi_oshandle, TOKA_MAX_DEVICES));
    if (iscsi != toka_glob.iscsi_valid_hba) {
        pdebug(LOG_BACKEND, 2, "%s:There is a change in TOKA iSCSI hierarchy.\n", "backend_client_init");
        return Pass::Changed;
    }

    const std::vector<nic_pci_loc> before = nic_locations();
    os_put_nic_port_instances(toka_glob.nic_oshandle, TOKA_MAX_DEVICES);
    const int32_t nic =
        static_cast<int32_t>(os_get_nic_port_instances(toka_glob.nic_oshandle, TOKA_MAX_DEVICES));
    // A NIC function that moved changes the tree as much as one that came or went; so does a change a
    // NIC command noticed and left for a rebuild.
    if (nic != toka_glob.nic_valid_hba || !same_locations(before, nic_locations()) ||
        toka_glob.nic_change_pending != 0) {
        pdebug(LOG_BACKEND, 2, "%s:There is a change in TOKA NIC hierarchy.\n", "backend_client_init");
        return Pass::Changed;
    }

    if (iscsi > 0) {
        if (TOKA_backend_client_bdf(TRANSPORT_ISCSI) == 1) return Pass::Changed;
        TOKA_refresh_backend_client_iscsi_tgts();
    }
    if (nic == 0) {
        if (iscsi > 0) return Pass::Unchanged;
        toka_set_status(toka::status::NoController);
        *result = 1;
        return Pass::Failed;
    }
    if (TOKA_backend_client_bdf(TRANSPORT_NIC) == 1) return Pass::Changed;

    toka_node *root = get_node(0);
    if (get_first_instance(root, "Quilmar") == nullptr) {
        toka_set_status(toka::status::BuildFailed);
        *result = 1;
        return Pass::Failed;
    }
    for_each_instance(root, "Quilmar", [](toka_node *adapter) {
        for_each_instance(adapter, "NICPhysicalHBA", [](toka_node *function) {
            TOKA_update_nic_ifname(function, static_cast<uint32_t>(get_port_number(function)));
            TOKA_update_nic_port_number();
            return true;
        });
        return true;
    });
    return Pass::Unchanged;
}

void close_devices() {
    os_put_port_instances(toka_glob.iscsi_oshandle, TOKA_MAX_DEVICES);
    os_put_nic_port_instances(toka_glob.nic_oshandle, TOKA_MAX_DEVICES);
}

// Runs an action the way the tree binds it, so the port subsystem's own handler does the work.
void run_bound_action(toka_node *group, toka_node *action, action_param_block params) {
    const action_object *object = action_of(action);
    if (object != nullptr && object->handler != nullptr) object->handler(group, action, params);
}

// Switches off an enabled beacon of the port group.
void beacon_off(toka_node *port) {
    toka_node *beacon = final_target(internal_get_node(port, "Beacon", NODE_ACTION));
    if (beacon == nullptr) return;
    char value[TOKA_VALUE_LEN] = {};
    if (!toka::backend::read_property(port, "BeaconState", value) ||
        !toka::backend::same_text(value, "Enabled"))
        return;
    action_param_block params = {};
    snprintf(params[2], sizeof params[2], "Disabled");
    run_bound_action(port, beacon, params);
}

// Leaves every loop-back mode between any two ports of the adapter.
void loopback_off(toka_node *adapter) {
    toka_node *diagnostics = child_group(adapter, "Diagnostics");
    if (diagnostics == nullptr) return;
    toka_node *exit = final_target(internal_get_node(diagnostics, "ExitLoopBackMode", NODE_ACTION));
    if (exit == nullptr) return;
    for (int source = 0; source < TOKA_MAX_PORTS; ++source) {
        for (int destination = 0; destination < TOKA_MAX_PORTS; ++destination) {
            action_param_block params = {};
            snprintf(params[0], sizeof params[0], "%d", source);
            snprintf(params[1], sizeof params[1], "%d", destination);
            run_bound_action(diagnostics, exit, params);
        }
    }
}

}  // namespace

extern "C" {

uint32_t backend_client_init(int32_t count) {
    if (count > 1) return 0;
    // The hook serves a client that holds the library open; there is no tree to compare otherwise.
    if (toka_client_count() <= 0) return fail(toka::status::NotOpened);
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        uint32_t result = 0;
        switch (compare_and_refresh(&result)) {
            case Pass::Unchanged:
                return 0;
            case Pass::Failed:
                return result;
            case Pass::Changed:
                break;
        }
        exit_hm();
        if (init_hm() != 0) return toka::backend::name_failure(1, toka::status::BuildFailed);
    }
    pdebug(LOG_BACKEND, 2, "%s:the devices kept changing; the tree follows at the next re-sync\n", __func__);
    return fail(toka::status::BuildFailed);
}

void backend_client_exit(int32_t flag) {
    if (flag != 0) return;
    for_each_instance(get_node(0), "Quilmar", [](toka_node *adapter) {
        for_each_instance(adapter, "PortDiscoveryAndConfiguration", [](toka_node *port) {
            beacon_off(port);
            return true;
        });
        loopback_off(adapter);
        return true;
    });
    close_devices();
}

uint32_t TOKA_backend_client_bdf(uint32_t transport) {
    const char *kind = transport == TRANSPORT_ISCSI ? "iSCSIPhysicalHBA"
                       : transport == TRANSPORT_NIC ? "NICPhysicalHBA"
                                                    : nullptr;
    if (kind == nullptr) return 0;
    uint32_t moved = 0;
    bool stop = false;
    for_each_instance(get_node(0), "Quilmar", [&](toka_node *adapter) {
        // An adapter without functions of this kind has nothing to compare; the adapters after it do.
        if (get_first_instance(adapter, kind) == nullptr) return true;
        char serial_in_tree[TOKA_VALUE_LEN] = {};
        read_property(adapter, "SerialNumber", serial_in_tree);
        for_each_instance(adapter, kind, [&](toka_node *function) {
            toka_node *pci = child_group(function, "PCI");
            const int32_t index = get_port_number(function);
            toka::fw::cntr_attribs attributes{};
            if (pci == nullptr || index < 0 ||
                TOKA_get_cntr_attribs(static_cast<uint32_t>(index),
                                      static_cast<uint32_t>(get_phba_port_number(function)), 0, transport,
                                      &attributes) != 0) {
                stop = true;
                return false;
            }
            char bus_in_tree[TOKA_VALUE_LEN] = {};
            read_property(pci, "BusNumber", bus_in_tree);
            toka::codec::View a = attributes.view();
            char bus[16], serial[toka::cntr_attribs::kTextField + 1];
            snprintf(bus, sizeof bus, "0x%x", a.u8(toka::cntr_attribs::kPciBus));
            a.get_text(toka::cntr_attribs::kSerialNumber, toka::cntr_attribs::kTextField, serial,
                       sizeof serial);
            // A function without a serial, or an adapter without one, says nothing about where it sits.
            if (toka::backend::same_text(serial, "0") || toka::backend::same_text(serial_in_tree, "N/A"))
                return true;
            if (!toka::backend::same_text(bus, bus_in_tree) ||
                !toka::backend::same_text(serial, serial_in_tree)) {
                moved = 1;
                return false;
            }
            return true;
        });
        return moved == 0 && !stop;
    });
    return moved;
}

uint32_t TOKA_refresh_backend_client_iscsi_tgts(void) {
    if (OPEN_ISCSI_DRIVER_LOADED != 0 || TOKA_ISCSI_INBOX_DRIVER_LOADED != 0) return 0;
    TOKA_refresh_backend_client_iscsi_targets();
    return 0;
}

}  // extern "C"
