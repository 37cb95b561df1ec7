// Erasing the iSCSI configuration of one function (EraseConfiguration) and of a whole adapter
// (EraseAllConfiguration): the flash area, and in the tree and the persisted files the routes, gateway,
// iSNS servers, SendTargets portals, targets and the initiator's login options and CHAP settings.
#include "iscsi/erase.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "adapter/exports.h"
#include "backend/addressing.h"
#include "backend/host_services.h"
#include "backend/toolkit.h"
#include "backend/tree_helpers.h"
#include "engine/log.h"
#include "engine/status.h"
#include "engine/tree.h"
#include "firmware/codec.h"
#include "firmware/pci_ids.h"
#include "firmware/state.h"
#include "firmware/wrappers.h"
#include "iscsi/handlers.h"
#include "iscsi/interfaces.h"
#include "iscsi/route_tables.h"
#include "iscsi/saved_records.h"
#include "port/handlers.h"

using toka::codec::View;
using namespace toka::iscsi;
using namespace toka::backend;

namespace toka::iscsi {

EraseHooks &erase_hooks() {
    static EraseHooks hooks{do_ErasePortandDiscoveryConfiguration, TOKA_EraseNICConfiguration};
    return hooks;
}

}  // namespace toka::iscsi

namespace {

constexpr uint32_t kIscsiArea = 6;

// Whether a session of the logical HBA may be logged in: one reads "Open", or one's state cannot be
// read, which must refuse the erase as an open one would, for the erase cannot be undone.
bool may_have_open_session(toka_node *lhba) {
    bool open = false;
    toka::backend::for_each_instance(lhba, "Target", [&](toka_node *target) {
        toka::backend::for_each_instance(target, "Session", [&](toka_node *session) {
            char status[TOKA_VALUE_LEN];
            if (!read_property(session, "SessionStatus", status)) {
                uint32_t code = 0;
                char text[sizeof toka_last_status_string];
                toka_get_last_status(&code, text);
                if (code == 0) toka_set_status(toka::status::FwActiveSessions);
                open = true;
            } else if (same_text(status, "Open")) {
                toka_set_status(toka::status::FwActiveSessions);
                open = true;
            }
            return !open;
        });
        return !open;
    });
    return open;
}

uint32_t erase_flash(const Address &a) {
    uint8_t request[20] = {};
    View r(request, sizeof request);
    r.put_u32(0, 3);
    r.put_u32(4, kIscsiArea);
    return ioctl_erase_ROM(a.qm_port_number, request, a.domain, a.phba_port, 1);
}

// Resets the initiator's login options through their handlers, the levels before the digests.
uint32_t reset_login_options(toka_node *options) {
    struct Reset {
        const char *name, *value;
    };
    static constexpr Reset kResets[] = {{"HeaderParam", "Prohibited"}, {"DataParam", "Prohibited"},
                                        {"InitialR2T", "Yes"},         {"ImmediateData", "Yes"},
                                        {"HeaderDigest", "None"},      {"DataDigest", "None"}};
    uint32_t failed = 0;
    for (const Reset &r : kResets) {
        char value[TOKA_VALUE_LEN];
        snprintf(value, sizeof value, "%s", r.value);
        failed |= internal_set_property(options, r.name, value);
    }
    return failed;
}

uint32_t erase_logical_hba(toka_node *phba, toka_node *lhba, toka_node *tcpip, toka_node *isns,
                           const Address &a) {
    toka_node *discovery = toka::backend::child_group(lhba, "Discovery");
    toka_node *options = toka::backend::child_group(lhba, "InitiatorLoginOptions");
    toka_node *authentication = toka::backend::child_group(options, "Authentication");
    const nhandle *interface = toka_nhandle_of(tcpip);
    if (discovery == nullptr || options == nullptr || authentication == nullptr || interface == nullptr)
        return 1;
    char no[TOKA_VALUE_LEN] = "No";
    if (internal_set_property(isns, "iSNSEnabled", no) != 0) return 1;
    purge_nodes_within(isns, "iSNSServer");
    const uint32_t erased = erase_flash(a);
    if (erased != 0) return erased;
    action_param_block empty = {};
    get_if_info_params(interface->qm_port_number, interface->fw_handle, tcpip, a.domain, a.phba_port);
    do_DeleteDefaultGateway(tcpip, internal_get_node(tcpip, "DeleteDefaultGateway", NODE_ACTION), empty);
    if (OPEN_ISCSI_DRIVER_LOADED != 0) {
        toka_node *remove = internal_get_node(lhba, "DeleteTarget", NODE_ACTION);
        std::vector<int32_t> targets;
        toka::backend::for_each_instance(lhba, "Target", [&](toka_node *t) {
            targets.push_back(toka::backend::instance_number(t));
            return true;
        });
        for (int32_t n : targets) {
            action_param_block params = {};
            snprintf(params[0], sizeof params[0], "%d", n);
            do_DeleteTarget(lhba, remove, params);
        }
    }
    std::vector<int32_t> portals;
    toka::backend::for_each_instance(discovery, "SendTargetPortal", [&](toka_node *p) {
        portals.push_back(toka::backend::instance_number(p));
        return true;
    });
    toka_node *delete_portal = internal_get_node(discovery, "DeleteSendTargetPortal", NODE_ACTION);
    for (int32_t n : portals) {
        action_param_block params = {};
        snprintf(params[0], sizeof params[0], "%d", n);
        const uint32_t deleted = do_DeleteSendTargetPortal(discovery, delete_portal, params);
        if (deleted != 0) return deleted;
    }
    purge_nodes_within(lhba, "Target");
    TOKA_remove_entry_from_file(lhba, "", "", "", 0, 2);
    uint32_t failed = reset_login_options(options);
    failed |=
        do_DeleteCHAP(authentication, internal_get_node(authentication, "DeleteCHAP", NODE_ACTION), empty);
    (void)phba;
    return failed != 0 ? 1 : 0;
}

}  // namespace

uint32_t do_EraseConfiguration(toka_node *group, toka_node *action, char[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    if (group == nullptr || action == nullptr) return 1;
    if (vm_flag != 0) return refuse_on_virtual_function();
    const Address a = address_of(group, action);
    toka_node *first = get_first_instance(group, "LogicalHBA");
    if (first == nullptr) {
        pdebug(LOG_BACKEND, 3, "%s: could not get the node\n", __func__);
        return 1;
    }
    // Every logical HBA is checked before anything is erased, so a refusal changes nothing.
    for (toka_node *lhba = first; lhba != nullptr; lhba = toka::backend::next_instance(lhba)) {
        if (may_have_open_session(lhba)) return 1;
    }
    TOKA_delete_available_routes(group);
    toka_node *network = toka::backend::child_group(group, "Network");
    toka_node *tcpip = toka::backend::child_group(network, "TCPIPConfiguration");
    toka_node *isns = toka::backend::child_group(group, "iSNS");
    if (tcpip == nullptr || isns == nullptr) return 1;
    for (toka_node *lhba = first; lhba != nullptr; lhba = toka::backend::next_instance(lhba)) {
        const uint32_t erased = erase_logical_hba(group, lhba, tcpip, isns, a);
        if (erased != 0) return erased;
    }
    toka_set_status(toka::status::ConfigurationErased);
    return 0;
}

uint32_t do_EraseAllConfiguration(toka_node *group, toka_node *, char[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    if (vm_flag != 0) return refuse_on_virtual_function();
    uint32_t failure = 0, failure_status = 0;
    char failure_text[600] = {};
    const auto note = [&](uint32_t result) {
        if (result == 0) return;
        failure = result;
        toka_get_last_status(&failure_status, failure_text);
    };
    toka::backend::for_each_instance(group, "iSCSIPhysicalHBA", [&](toka_node *phba) {
        action_param_block params = {};
        const uint32_t r =
            do_EraseConfiguration(phba, internal_get_node(phba, "EraseConfiguration", NODE_ACTION), params);
        if (r != 0)
            pdebug(LOG_BACKEND, 3, "%s:Erasing iSCSI Configuration Failed for iSCSIPhysicalHBA%d.\n",
                   __func__, toka::backend::instance_number(phba));
        note(r);
        return true;
    });
    toka::backend::for_each_instance(group, "PortDiscoveryAndConfiguration", [&](toka_node *port) {
        action_param_block params = {};
        const uint32_t r = erase_hooks().erase_port(
            port, internal_get_node(port, "ErasePortandDiscoveryConfiguration", NODE_ACTION), params);
        if (r != 0)
            pdebug(LOG_BACKEND, 3,
                   "%s:Erasing Port Configuration Failed for PortDiscoveryAndConfiguration%d.\n", __func__,
                   toka::backend::instance_number(port));
        note(r);
        return true;
    });
    toka::backend::for_each_instance(group, "NICPhysicalHBA", [&](toka_node *nic) {
        uint32_t r = erase_hooks().erase_nic(nic);
        if (r == 55) r = 0;
        if (r != 0)
            pdebug(LOG_BACKEND, 3, "%s:Erasing NIC Configuration Failed for NICPhysicalHBA%d.\n", __func__,
                   toka::backend::instance_number(nic));
        note(r);
        return true;
    });
    if (get_qm_type(group) == toka::pci::kQmTypeFerrox) {
        toka_node *function = get_first_instance(group, "iSCSIPhysicalHBA");
        if (function == nullptr) function = get_first_instance(group, "NICPhysicalHBA");
        if (function != nullptr) {
            const Address a = address_of(function);
            uint8_t request[4] = {};
            if (ioctl_set_factory_profile_config(a.qm_port_number, request, a.domain, a.phba_port,
                                                 get_the_protocol(get_qm_instance(group))) != 0)
                pdebug(LOG_BACKEND, 3, "%s:Setting factory profile config failed.\n", __func__);
        }
    }
    // A failure anywhere stays the result: a function left unerased must not read as erased.
    if (failure != 0) {
        toka_set_last_status(failure_status, failure_text);
        return failure;
    }
    return 0;
}
