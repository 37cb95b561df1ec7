// The SendTargets portals of a logical HBA's Discovery group.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "backend/addressing.h"
#include "backend/host_services.h"
#include "backend/openiscsi_hooks.h"
#include "backend/toolkit.h"
#include "backend/tree_helpers.h"
#include "engine/status.h"
#include "engine/tree.h"
#include "engine/validators.h"
#include "iscsi/file_store.h"
#include "iscsi/handlers.h"
#include "iscsi/login_texts.h"
#include "iscsi/net_support.h"
#include "iscsi/saved_records.h"
#include "iscsi/tree_access.h"
#include "schema/constructors_iscsi.h"

using namespace toka::iscsi;
using namespace toka::backend;

// Finds the portal by the instance number in the first parameter and removes its record before its
// node. If the file cannot be changed, the portal stays in the tree, so tree and file still agree.
uint32_t do_DeleteSendTargetPortal(toka_node *group, toka_node *,
                                   char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    toka_node *portal = numbered_instance(group, "SendTargetPortal", params[0]);
    if (portal == nullptr) return fail(toka::status::InvalidInstance);
    // Address and port pick out the record, so both must be read while the portal still exists.
    char ip[TOKA_VALUE_LEN], port[TOKA_VALUE_LEN];
    if (!read_property(portal, "IPAddress", ip) || !read_property(portal, "PortNumber", port))
        return name_failure(1, toka::status::SavedRecordsNotChanged);
    // Targets found through the portal stay; only its own records go.
    if (TOKA_remove_entry_from_file(group->parent, "", ip, port, 0, 1) != 0)
        return name_failure(1, toka::status::SavedRecordsNotChanged);
    return delete_group(portal);
}

namespace {

bool is_ipv4_length(const char *text) {
    return std::strlen(text) <= 15;
}

}  // namespace

// Checks the request, makes the portal in the tree, tells the software stack if it is loaded,
// fills in the properties and login options, and appends the record last. Once the portal exists,
// each failure deletes it again before returning.
uint32_t do_AddSendTargetPortal(toka_node *group, toka_node *action,
                                char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    toka_node *lhba = group->parent;
    toka_node *function = lhba == nullptr ? nullptr : lhba->parent;
    toka_node *adapter = function == nullptr ? nullptr : function->parent;
    toka_node *nic =
        toka::backend::child_group(toka::backend::child_group(function, "Network"), "NICConfiguration");
    std::string mac_text;
    // The adapter is reached through lhba and function, so this one null test covers all three.
    if (adapter == nullptr || !stored_value(nic, "MACAddress", mac_text))
        return fail(toka::status::SendTargetPortalNotAdded);
    char ip[TOKA_VALUE_LEN];
    // A local copy, so that the parameter block given to initialize_SendTargetPortal keeps the
    // address as it was passed.
    snprintf(ip, sizeof ip, "%s", params[0]);
    if (std::strchr(ip, ':') != nullptr) validateIPv6Address(ip);
    if (is_qm2_or_qm3(get_qm_type(adapter)) && !is_ipv4_length(ip))
        return fail(toka::status::Ipv6Unsupported);
    char enabled[TOKA_VALUE_LEN];
    if (!read_property(lhba, "Enabled", enabled))
        return name_failure(1, toka::status::SendTargetPortalNotAdded);
    if (same_text(enabled, "False")) return fail(toka::status::LhbaNotEnabled);
    uint32_t number = 0;
    // Ports below 1024 are refused: 3260 passes, 80 does not.
    if (!read_number_in_place(params[1], 1024, 65535, &number)) return fail(toka::status::InvalidValue);
    char port[16];
    // Writing the parsed number back gives each port a single spelling, which the strcmp below and
    // the stored record rely on.
    snprintf(port, sizeof port, "%u", number);
    bool duplicate = false, unreadable = false;
    // Returning false ends the walk. It must end at the first match, since the next portal would
    // overwrite duplicate. An unreadable portal ends it too, because a duplicate could then no
    // longer be ruled out.
    toka::backend::for_each_instance(group, "SendTargetPortal", [&](toka_node *p) {
        char their_ip[TOKA_VALUE_LEN], their_port[TOKA_VALUE_LEN];
        if (!read_property(p, "IPAddress", their_ip) || !read_property(p, "PortNumber", their_port)) {
            unreadable = true;
            return false;
        }
        duplicate = std::strcmp(their_ip, ip) == 0 && std::strcmp(their_port, port) == 0;
        return !duplicate;
    });
    if (unreadable) return name_failure(1, toka::status::SendTargetPortalNotAdded);
    if (duplicate || TOKA_check_for_duplicate_tgt(adapter, function, lhba, "", ip, port, 1, 0) != 0)
        return fail(toka::status::DuplicateSendTargetPortal);
    toka_node *portal =
        initialize_SendTargetPortal(group, group, action, reinterpret_cast<action_param_block *>(params));
    if (portal == nullptr) return name_failure(1, toka::status::SendTargetPortalNotAdded);
    if (OPEN_ISCSI_DRIVER_LOADED != 0 && TOKA_op_add_sendtaregtportal(ip, portal, nullptr) != 0) {
        delete_group(portal);
        return name_failure(1, toka::status::OpenIscsiUnsupported);
    }
    toka_node *options = toka::backend::child_group(portal, "SendTargetPortalLoginOptions");
    toka_node *initiator = toka::backend::child_group(lhba, "InitiatorLoginOptions");
    LoginTextValues texts;
    RecordKey key;
    // The chain stops at the first failure, so the null tests protect the calls after them. The
    // new portal starts with the login texts of the HBA's InitiatorLoginOptions, and the same
    // texts go into its record.
    const bool made = set_prop_val(portal, "IPAddress", "%s", ip) == 0 &&
                      set_prop_val(portal, "PortNumber", "%s", port) == 0 &&
                      set_prop_val(portal, "PortMacAddress", "%s", mac_text.c_str()) == 0 &&
                      options != nullptr && authentication_group(options) != nullptr &&
                      initiator != nullptr && authentication_group(initiator) != nullptr &&
                      read_login_texts(initiator, texts) && store_login_texts(options, texts, false) &&
                      record_key(lhba, key);
    if (!made) {
        delete_group(portal);
        return name_failure(1, toka::status::SendTargetPortalNotAdded);
    }
    // The portal exists only with its record: discovery later finds it by that record.
    std::vector<std::string> fields = files::key_texts(key, {ip, port, mac_text});
    // The order matters to group_Discovery, which reads address, port and MAC at indexes 3, 4 and
    // 5 and passes over records of fewer than 18 fields. The login texts thus begin at index 6.
    fields.insert(fields.end(), texts.begin(), texts.end());
    std::string line;
    // Nothing is appended if the record cannot be built. As the append is the last step, no later
    // failure has to take a record out of the file again.
    if (files::build_record(fields, line) != 0 || files::append_record(files::File::Portals, line) != 0) {
        delete_group(portal);
        return name_failure(1, toka::status::SavedRecordsNotChanged);
    }
    return 0;
}
