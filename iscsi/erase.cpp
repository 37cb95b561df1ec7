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
#include "backend/openiscsi_hooks.h"
#include "backend/toolkit.h"
#include "backend/tree_helpers.h"
#include "engine/log.h"
#include "engine/status.h"
#include "engine/tree.h"
#include "firmware/codec.h"
#include "firmware/erase_request.h"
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

using toka::fw::result::kRebootNeeded;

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

// A step of the erase that failed: its result, with the status the step left or else the erase's own.
uint32_t stopped(uint32_t result) {
    return name_failure(result != 0 ? result : 1, toka::status::IscsiEraseFailed);
}

uint32_t erase_flash(const Address &a) {
    toka::fw::erase_request request{};
    View r = request.view();
    r.put_u32(toka::erase_request::kOperation, toka::erase_request::kErase);
    r.put_u32(toka::erase_request::kArea, toka::erase_request::kAreaIscsi);
    return ioctl_erase_ROM(a.qm_port_number, request, a.domain, a.phba_port, 1);
}

std::vector<int32_t> instance_numbers(toka_node *group, const char *name) {
    std::vector<int32_t> numbers;
    toka::backend::for_each_instance(group, name, [&](toka_node *n) {
        numbers.push_back(toka::backend::instance_number(n));
        return true;
    });
    return numbers;
}

// Runs an action of the group with the instance number as "%d" in its first parameter.
uint32_t run_on_instance(uint32_t (*handler)(toka_node *, toka_node *,
                                             char[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]),
                         toka_node *group, const char *action, int32_t number) {
    action_param_block params = {};
    snprintf(params[0], sizeof params[0], "%d", number);
    return handler(group, internal_get_node(group, action, NODE_ACTION), params);
}

// What the erase of one logical HBA works on, found before anything is erased.
struct LogicalHba {
    toka_node *lhba = nullptr, *discovery = nullptr, *options = nullptr, *authentication = nullptr;
};

bool find_groups(toka_node *lhba, LogicalHba *out) {
    out->lhba = lhba;
    out->discovery = toka::backend::child_group(lhba, "Discovery");
    out->options = toka::backend::child_group(lhba, "InitiatorLoginOptions");
    out->authentication = toka::backend::child_group(out->options, "Authentication");
    return out->discovery != nullptr && out->options != nullptr && out->authentication != nullptr;
}

// With the software stack: the targets and SendTargets portals leave the stack before anything else is
// erased, so that a stack that refuses leaves the configuration as it was.
uint32_t leave_software_stack(const LogicalHba &g) {
    for (int32_t n : instance_numbers(g.lhba, "Target")) {
        const uint32_t deleted = run_on_instance(do_DeleteTarget, g.lhba, "DeleteTarget", n);
        if (deleted != 0) return stopped(deleted);
    }
    uint32_t result = 0;
    toka::backend::for_each_instance(g.discovery, "SendTargetPortal", [&](toka_node *portal) {
        result = static_cast<uint32_t>(delete_op_iscsi_STP(portal));
        return result == 0;
    });
    return result != 0 ? stopped(result) : 0;
}

// Resets the initiator's login options through their handlers, the levels before the digests, and
// removes its CHAP settings: every step runs, and the first that fails is reported with its status.
uint32_t reset_initiator(const LogicalHba &g) {
    struct Reset {
        const char *name, *value;
    };
    static constexpr Reset kResets[] = {{"HeaderParam", "Prohibited"}, {"DataParam", "Prohibited"},
                                        {"InitialR2T", "Yes"},         {"ImmediateData", "Yes"},
                                        {"HeaderDigest", "None"},      {"DataDigest", "None"}};
    uint32_t first = 0;
    SavedStatus first_status;
    const auto note = [&](uint32_t result) {
        if (result == 0 || first != 0) return;
        first = stopped(result);
        first_status = SavedStatus();
    };
    for (const Reset &r : kResets) {
        char value[TOKA_VALUE_LEN];
        snprintf(value, sizeof value, "%s", r.value);
        note(internal_set_property(g.options, r.name, value));
    }
    action_param_block empty = {};
    note(do_DeleteCHAP(g.authentication, internal_get_node(g.authentication, "DeleteCHAP", NODE_ACTION),
                       empty));
    if (first != 0) first_status.restore();
    return first;
}

bool some_target_linked(toka_node *lhba) {
    bool linked = false;
    toka::backend::for_each_instance(lhba, "Target", [&](toka_node *t) {
        linked = t->link_count != 0;
        return !linked;
    });
    return linked;
}

// The targets of the logical HBA, their saved records first: a record that cannot go leaves the target
// in the tree, so tree and file still agree.
uint32_t erase_targets(toka_node *lhba) {
    if (some_target_linked(lhba)) return fail(toka::status::TargetLinked);
    const uint32_t removed = TOKA_remove_entry_from_file(lhba, "", "", "", 0, 2);
    if (removed != 0) return name_failure(removed, toka::status::SavedRecordsNotChanged);
    return purge_nodes_within(lhba, "Target") != 0 ? stopped(1) : 0;
}

uint32_t erase_logical_hba(const LogicalHba &g, toka_node *tcpip, toka_node *isns, const Address &a) {
    const nhandle *interface = toka_nhandle_of(tcpip);
    char no[TOKA_VALUE_LEN] = "No";
    const uint32_t isns_off = internal_set_property(isns, "iSNSEnabled", no);
    if (isns_off != 0) return stopped(isns_off);
    if (purge_nodes_within(isns, "iSNSServer") != 0) return stopped(1);
    const uint32_t erased = erase_flash(a);
    if (erased != 0) return stopped(erased);
    if (get_if_info_params(interface->qm_port_number, interface->fw_handle, tcpip, a.domain, a.phba_port) !=
        0)
        return stopped(1);
    // A gateway DHCP assigned is DHCP's to take away; the handler would refuse to touch it.
    std::string dhcp;
    stored_value(tcpip, "DHCPEnabled", dhcp);
    if (!same_text(dhcp, "True")) {
        action_param_block empty = {};
        const uint32_t gateway = do_DeleteDefaultGateway(
            tcpip, internal_get_node(tcpip, "DeleteDefaultGateway", NODE_ACTION), empty);
        if (gateway != 0) return stopped(gateway);
    }
    for (int32_t n : instance_numbers(g.discovery, "SendTargetPortal")) {
        const uint32_t deleted =
            run_on_instance(do_DeleteSendTargetPortal, g.discovery, "DeleteSendTargetPortal", n);
        if (deleted != 0) return stopped(deleted);
    }
    const uint32_t targets = erase_targets(g.lhba);
    if (targets != 0) return targets;
    return reset_initiator(g);
}

}  // namespace

uint32_t do_EraseConfiguration(toka_node *group, toka_node *action, char[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    if (group == nullptr || action == nullptr) return fail(toka::status::IscsiEraseFailed);
    if (vm_flag != 0) return refuse_on_virtual_function();
    const Address a = address_of(group, action);
    toka_node *first = get_first_instance(group, "LogicalHBA");
    if (first == nullptr) {
        pdebug(LOG_BACKEND, 3, "%s: could not get the node\n", __func__);
        return fail(toka::status::IscsiEraseFailed);
    }
    // Every logical HBA is checked, and every group the erase needs found, before anything is erased,
    // so a refusal changes nothing.
    std::vector<LogicalHba> lhbas;
    for (toka_node *lhba = first; lhba != nullptr; lhba = toka::backend::next_instance(lhba)) {
        if (may_have_open_session(lhba)) return 1;
        if (!find_groups(lhba, &lhbas.emplace_back())) return fail(toka::status::IscsiEraseFailed);
    }
    toka_node *network = toka::backend::child_group(group, "Network");
    toka_node *tcpip = toka::backend::child_group(network, "TCPIPConfiguration");
    toka_node *isns = toka::backend::child_group(group, "iSNS");
    if (tcpip == nullptr || isns == nullptr || toka_nhandle_of(tcpip) == nullptr)
        return fail(toka::status::IscsiEraseFailed);
    if (OPEN_ISCSI_DRIVER_LOADED != 0) {
        for (const LogicalHba &g : lhbas) {
            const uint32_t left = leave_software_stack(g);
            if (left != 0) return left;
        }
    }
    const uint32_t routes = TOKA_delete_available_routes(group);
    if (routes != 0) return stopped(routes);
    for (const LogicalHba &g : lhbas) {
        const uint32_t erased = erase_logical_hba(g, tcpip, isns, a);
        if (erased != 0) return erased;
    }
    toka_set_status(toka::status::ConfigurationErased);
    return 0;
}

uint32_t do_EraseAllConfiguration(toka_node *group, toka_node *, char[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    if (vm_flag != 0) return refuse_on_virtual_function();
    // Every function, port and NIC function is erased whatever another gave; the first failure is the
    // result, with its status, so that nothing left unerased reads as erased.
    // Each step starts from status 0, so that a step's failure is never told by the notice an earlier
    // step succeeded with; a success ends with the last notice a step left.
    uint32_t failure = 0;
    SavedStatus failure_status, notice;
    const auto note = [&](uint32_t result, const toka::status::Entry &unnamed) {
        if (result == 0) {
            if (toka_last_status_code != 0) notice = SavedStatus();
        } else if (failure == 0) {
            failure = name_failure(result, unnamed);
            failure_status = SavedStatus();
        }
        toka_reset_last_status();
    };
    toka_reset_last_status();
    toka::backend::for_each_instance(group, "iSCSIPhysicalHBA", [&](toka_node *phba) {
        action_param_block params = {};
        const uint32_t r =
            do_EraseConfiguration(phba, internal_get_node(phba, "EraseConfiguration", NODE_ACTION), params);
        if (r != 0)
            pdebug(LOG_BACKEND, 3, "%s:Erasing iSCSI Configuration Failed for iSCSIPhysicalHBA%d.\n",
                   "do_EraseAllConfiguration", toka::backend::instance_number(phba));
        note(r, toka::status::IscsiEraseFailed);
        return true;
    });
    toka::backend::for_each_instance(group, "PortDiscoveryAndConfiguration", [&](toka_node *port) {
        action_param_block params = {};
        const uint32_t r = erase_hooks().erase_port(
            port, internal_get_node(port, "ErasePortandDiscoveryConfiguration", NODE_ACTION), params);
        if (r != 0)
            pdebug(LOG_BACKEND, 3,
                   "%s:Erasing Port Configuration Failed for PortDiscoveryAndConfiguration%d.\n",
                   "do_EraseAllConfiguration", toka::backend::instance_number(port));
        note(r, toka::status::PortEraseFailed);
        return true;
    });
    toka::backend::for_each_instance(group, "NICPhysicalHBA", [&](toka_node *nic) {
        uint32_t r = erase_hooks().erase_nic(nic);
        if (r == kRebootNeeded) r = 0;
        if (r != 0)
            pdebug(LOG_BACKEND, 3, "%s:Erasing NIC Configuration Failed for NICPhysicalHBA%d.\n",
                   "do_EraseAllConfiguration", toka::backend::instance_number(nic));
        note(r, toka::status::NicEraseFailed);
        return true;
    });
    if (get_qm_type(group) == toka::pci::kQmTypeFerrox) {
        toka_node *function = get_first_instance(group, "iSCSIPhysicalHBA");
        if (function == nullptr) function = get_first_instance(group, "NICPhysicalHBA");
        if (function != nullptr) {
            const Address a = address_of(function);
            toka::fw::factory_profile request{};
            uint32_t r = ioctl_set_factory_profile_config(a.qm_port_number, request, a.domain, a.phba_port,
                                                          get_the_protocol(get_qm_instance(group)));
            if (r == kRebootNeeded) r = 0;
            if (r != 0) {
                pdebug(LOG_BACKEND, 3, "%s:Setting factory profile config failed.\n", __func__);
                note(r, toka::status::FactoryProfileNotRestored);
            }
        }
    }
    if (failure != 0) {
        failure_status.restore();
        return failure;
    }
    notice.restore();
    return 0;
}
