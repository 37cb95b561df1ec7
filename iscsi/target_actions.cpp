// The actions that add and delete targets and target portals.
#include <cstring>
#include <string>

#include "backend/host_services.h"
#include "backend/openiscsi_hooks.h"
#include "backend/toolkit.h"
#include "backend/tree_helpers.h"
#include "engine/log.h"
#include "engine/status.h"
#include "engine/tree.h"
#include "engine/validators.h"
#include "iscsi/handlers.h"
#include "iscsi/net_support.h"
#include "iscsi/saved_records.h"
#include "iscsi/target_logins.h"
#include "iscsi/targets.h"
#include "iscsi/tree_access.h"

namespace {

using namespace toka::iscsi;
using namespace toka::backend;

// QM2 and QM3 keep at most this many targets per logical HBA.
constexpr int kQmTargetLimit = 128;

// An IPv4 text as the engine's check reads it, rewritten by the check as a plain dotted quad: false for
// a text the check refuses or one with a negative part, which no address has.
bool canonical_ipv4(char address[TOKA_VALUE_LEN]) {
    return toka_validate_ip(address) == 0 && std::strchr(address, '-') == nullptr;
}

// Brings the address into the one form the tree, the saved records and the firmware hold: an IPv6 text
// into its full form, an IPv4 text into a plain dotted quad. False with status 330 for IPv6 on a
// generation without it, with status 6 for an IPv4 text that is no address.
bool address_fits(char address[TOKA_VALUE_LEN], uint32_t generation) {
    if (std::strchr(address, ':') != nullptr) {
        validateIPv6Address(address);
    } else if (!canonical_ipv4(address)) {
        toka_set_status(toka::status::InvalidValue);
        return false;
    }
    if (std::strlen(address) > 15 && is_qm2_or_qm3(generation)) {
        toka_set_status(toka::status::Ipv6Unsupported);
        return false;
    }
    return true;
}

// The port as the number read, in plain decimal, "3260" when none is given; false with status 6 for a
// text that is no port of the parameter's range.
bool port_fits(char port[TOKA_VALUE_LEN]) {
    if (port[0] == '\0') std::strcpy(port, "3260");
    uint32_t number = 0;
    if (read_number_in_place(port, 1024, 65535, &number)) return true;
    toka_set_status(toka::status::InvalidValue);
    return false;
}

int target_count(toka_node *lhba) {
    int n = 0;
    toka::backend::for_each_instance(lhba, "Target", [&](toka_node *) {
        ++n;
        return true;
    });
    return n;
}

bool initiator_name(toka_node *lhba, std::string &name) {
    return read_property(child_group(lhba, "InitiatoriSCSIName"), "InitiatoriSCSIName", name);
}

// Removes the saved records of every portal of the target, any ISID.
void forget_portals(toka_node *target, const std::string &name) {
    toka::backend::for_each_instance(target, "TargetPortal", [&](toka_node *portal) {
        std::string ip, port;
        if (!read_property(portal, "TargetIPAddress", ip) || !read_property(portal, "TargetPortNumber", port))
            return true;
        forget_persistent_sessions(target, name.c_str(), ip.c_str(), port.c_str());
        TOKA_remove_entry_from_file(target->parent, name.c_str(), ip.c_str(), port.c_str(),
                                    static_cast<int32_t>(TOKA_NO_ISID), 0);
        return true;
    });
}

}  // namespace

uint32_t do_AddTarget(toka_node *lhba, toka_node *action, char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    if (lhba == nullptr || params == nullptr || params[0][0] == '\0' || params[1][0] == '\0') {
        pdebug(LOG_BACKEND, 3, "%s:a target needs a name and an address\n", __func__);
        return fail(toka::status::TargetNotAdded);
    }
    // The name goes into the saved records, the firmware's target list and the plug-in's conversions:
    // it must be an iSCSI name before anything is made of it.
    char checked[224];
    if (validateISCSIName(params[0], checked) != 0) return 1;
    const uint32_t generation = generation_of(lhba);
    if (generation == 1 || adapter_of(lhba) == nullptr) {
        pdebug(LOG_BACKEND, 3, "%s:Failed to get qm_type\n", __func__);
        return fail(toka::status::ControllerTypeUnknown);
    }
    if (!address_fits(params[1], generation)) return 1;
    if (is_qm2_or_qm3(generation) && target_count(lhba) >= kQmTargetLimit)
        return fail(toka::status::FwTargetLimit);
    std::string initiator;
    if (!initiator_name(lhba, initiator)) {
        pdebug(LOG_BACKEND, 3, "%s:Failed to read the initiator name\n", __func__);
        return name_failure(1, toka::status::InitiatorNameNotRead);
    }
    if (find_target(lhba, params[0]) != nullptr) return fail(toka::status::DuplicateTarget);
    if (!port_fits(params[2])) return 1;
    if (OPEN_ISCSI_DRIVER_LOADED != 0 &&
        TOKA_add_open_iscsi_target(params[0], params[1], params[2], params[3], lhba) != 0)
        return name_failure(1, toka::status::OpenIscsiUnsupported);
    const Step made;
    // The name was found free above; only the alternative stack's hook may have added to the tree since.
    auto *block = reinterpret_cast<action_param_block *>(params);
    toka_node *target = OPEN_ISCSI_DRIVER_LOADED != 0
                            ? setup_target(lhba, params[0], lhba, action, block, 0)
                            : toka::iscsi::setup_new_target(lhba, params[0], lhba, action, block, 0);
    if (target == nullptr) return made.failed(toka::status::TargetNotAdded);
    if (setup_portal(target, params[1], params[2], "0", nullptr, nullptr, nullptr) == nullptr ||
        TOKA_add_target_into_file(lhba, target, params[0], params[1], params[2], "", "True") != 0) {
        delete_group(target);
        return made.failed(toka::status::TargetNotAdded);
    }
    const bool boot = same_text(params[3], "True");
    if (OPEN_ISCSI_DRIVER_LOADED != 0 && !boot) return 0;
    return persist_new_portal(target, params[1], params[2], boot, initiator.c_str(), params);
}

uint32_t do_AddTargetPortal(toka_node *target, toka_node *, char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    if (target == nullptr || params == nullptr || params[0][0] == '\0') {
        pdebug(LOG_BACKEND, 3, "%s:Invalid TargetIPAddress\n", __func__);
        return fail(toka::status::InvalidValueUseValid);
    }
    if (!address_fits(params[0], generation_of(target)) || !port_fits(params[1])) return 1;
    std::string name, initiator;
    if (!read_property(target, "TargetISCSIName", name) || !initiator_name(target->parent, initiator))
        return name_failure(1, toka::status::TargetNotAdded);
    bool duplicate = false, failed = false;
    toka::backend::for_each_instance(target, "TargetPortal", [&](toka_node *portal) {
        std::string ip, port;
        if (!read_property(portal, "TargetIPAddress", ip) ||
            !read_property(portal, "TargetPortNumber", port)) {
            failed = true;
            return false;
        }
        duplicate = same_text(ip, params[0]) && same_text(port, params[1]);
        return !duplicate;
    });
    if (failed) return name_failure(1, toka::status::TargetNotAdded);
    if (duplicate) return fail(toka::status::DuplicateTargetPortal);
    // A portal the software stack did not take is not added at all.
    if (OPEN_ISCSI_DRIVER_LOADED != 0 &&
        TOKA_add_open_iscsi_target(name.c_str(), params[0], params[1], "", target) != 0)
        return name_failure(1, toka::status::OpenIscsiUnsupported);
    const Step made;
    toka_node *portal = setup_portal(target, params[0], params[1], "0", nullptr, nullptr, nullptr);
    if (portal == nullptr) return made.failed(toka::status::TargetNotAdded);
    if (TOKA_add_target_into_file(target->parent, target, name.c_str(), params[0], params[1], "", "True") !=
        0) {
        delete_group(portal);
        return made.failed(toka::status::SavedRecordsNotChanged);
    }
    if (OPEN_ISCSI_DRIVER_LOADED != 0) return 0;
    return persist_new_portal(target, params[0], params[1], false, initiator.c_str(), params);
}

uint32_t do_DeleteTarget(toka_node *lhba, toka_node *, char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    toka_node *target = params != nullptr ? numbered_instance(lhba, "Target", params[0]) : nullptr;
    if (target == nullptr) return fail(toka::status::InvalidInstance);
    std::string name;
    if (!read_property(target, "TargetISCSIName", name)) return name_failure(1, toka::status::NoTarget);
    if (refuse_with_live_session(target, name.c_str(), nullptr) != 0)
        return name_failure(1, toka::status::SessionNotRead);
    if (OPEN_ISCSI_DRIVER_LOADED != 0) {
        toka_node *first = get_first_instance(target, "TargetPortal");
        if (first == nullptr) return delete_group(target);
        std::string ip;
        if (!read_property(first, "TargetIPAddress", ip)) return name_failure(1, toka::status::NoTarget);
        const uint32_t hook = TOKA_delete_open_iscsi_target(name.c_str(), ip.c_str(), 0);
        if (hook != 0 && hook != 21) return name_failure(1, toka::status::OpenIscsiUnsupported);
    }
    forget_portals(target, name);
    return delete_group(target);
}

uint32_t do_DeleteTargetPortal(toka_node *target, toka_node *,
                               char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    toka_node *portal = params != nullptr ? numbered_instance(target, "TargetPortal", params[0]) : nullptr;
    if (portal == nullptr) return fail(toka::status::InvalidInstance);
    std::string name, ip, port;
    if (!read_property(target, "TargetISCSIName", name)) return name_failure(1, toka::status::NoTarget);
    if (refuse_with_live_session(target, name.c_str(), portal) != 0)
        return name_failure(1, toka::status::SessionNotRead);
    if (!read_property(portal, "TargetIPAddress", ip) || !read_property(portal, "TargetPortNumber", port))
        return name_failure(1, toka::status::PortalNotFound);
    // A portal the software stack keeps stays in the tree and the file as well.
    if (OPEN_ISCSI_DRIVER_LOADED != 0 &&
        TOKA_delete_open_iscsi_tpg(name.c_str(), ip.c_str(), port.c_str(), portal) != 0)
        return name_failure(1, toka::status::OpenIscsiUnsupported);
    forget_persistent_sessions(target, name.c_str(), ip.c_str(), port.c_str());
    // A portal whose records stay would come back at the next start: it stays in the tree as well.
    if (TOKA_remove_entry_from_file(target->parent, name.c_str(), ip.c_str(), port.c_str(),
                                    static_cast<int32_t>(TOKA_NO_ISID), 0) != 0)
        return name_failure(1, toka::status::SavedRecordsNotChanged);
    return delete_group(portal);
}
