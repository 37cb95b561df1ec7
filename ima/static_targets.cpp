// Static discovery targets: each is one TargetPortal of a Target, added, listed, described and removed
// through the logical HBA's and the target's actions.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "ima/esx50_codeset.h"
#include "ima/frame.h"
#include "ima/owners.h"
#include "ima/tree_api.h"

namespace {

using ima::bit;

// Everything here turns on portals: a static target id carries the tag of a TargetPortal, and its
// Target and logical HBA are found by climbing parent links. An add runs the HBA's AddTarget
// action, falls back to AddTargetPortal when the name is taken, and then looks the portal up by
// address and port to make its id. A removal first logs out the sessions to the portal, then
// deletes the portal or, if it is the last one, its whole Target. Listing and describing only read
// the tree.
constexpr uint32_t LHBA = bit(IMA_OBJECT_TYPE_LHBA), PNP = bit(IMA_OBJECT_TYPE_PNP),
                   TARGET = bit(IMA_OBJECT_TYPE_TARGET),
                   STATIC = bit(IMA_OBJECT_TYPE_STATIC_DISCOVERY_TARGET);

// The last-status code that sends an add on to the existing Targets instead of failing it.
constexpr uint32_t kNameInUse = 21;

// The first portal of the logical HBA's targets, in target and portal order, with this address (without
// regard to case: the tree keeps IPv6 in upper case) and this port.
IMA_STATUS find_portal(uint32_t lhba, const std::string &address, const std::string &port, IMA_OID *new_id) {
    std::vector<uint32_t> targets;
    const uint32_t r = ima::children(lhba, "Target", targets);
    if (r != 0) return ErrorCheck(r);
    // An HBA without targets gives the same status as a search without a match.
    if (targets.empty()) return IMA_STATUS_ERROR;
    for (uint32_t target : targets) {
        std::vector<uint32_t> portals;
        // A Target whose portals cannot be listed is passed over, like a portal with an unreadable
        // value below, so one such node does not hide a match further on.
        if (ima::children(target, "TargetPortal", portals) != 0) continue;
        for (uint32_t portal : portals) {
            char a[TOKA_VALUE_LEN] = {}, p[TOKA_VALUE_LEN] = {};
            if (GetTokaPropertyVal(portal, "TargetIPAddress", a) != 0 ||
                GetTokaPropertyVal(portal, "TargetPortNumber", p) != 0)
                continue;
            // Ports are compared as text, which fits because the caller formats the number with
            // to_string: 3260 is looked for as "3260".
            if (strcasecmp(a, address.c_str()) == 0 && port == p) {
                *new_id = ima::make_oid(IMA_OBJECT_TYPE_STATIC_DISCOVERY_TARGET, portal);
                return IMA_STATUS_SUCCESS;
            }
        }
    }
    return IMA_STATUS_ERROR;
}

// A name already in use: the address goes to every Target of that name as a further portal.
IMA_STATUS add_to_named_targets(uint32_t lhba, const char *name, const std::string &address,
                                const std::string &port) {
    std::vector<uint32_t> targets;
    uint32_t r = ima::children(lhba, "Target", targets);
    if (r != 0) return ErrorCheck(r);
    for (uint32_t target : targets) {
        char value[TOKA_VALUE_LEN] = {};
        if ((r = GetTokaPropertyVal(target, "TargetISCSIName", value)) != 0) return ErrorCheck(r);
        if (std::strcmp(value, name) != 0) continue;
        // Built anew for each Target: an action may rewrite its slots, and the next Target must
        // get the original texts.
        ima::Params params;
        params.set(1, address.c_str());
        params.set(2, port.c_str());
        // The first failure ends the walk; Targets handled before it keep their new portal.
        if ((r = ima::run_action(target, "AddTargetPortal", params)) != 0) return ErrorCheck(r);
    }
    // Also reached when no Target bears the name; the caller's search for the portal then decides
    // the outcome.
    return IMA_STATUS_SUCCESS;
}

IMA_STATUS static_target_list(const IMA_OID &id, IMA_OID_LIST **list) {
    if (list == nullptr) return IMA_ERROR_INVALID_PARAMETER;
    const IMA_STATUS s = ima::check(id, LHBA | PNP);
    if (s != IMA_STATUS_SUCCESS) return s;
    uint32_t lhba = 0;
    uint32_t r = ima::lhba_for(id.objectType, ima::tag_of(id), &lhba);
    std::vector<uint32_t> all;
    // With false every portal of each Target is wanted, while the target list passes true for the
    // first one only.
    if (r == 0) r = ima::target_portals(lhba, false, all);
    if (r != 0) return ErrorCheck(r);
    return ima::hand_out(IMA_OBJECT_TYPE_STATIC_DISCOVERY_TARGET, all, list);
}

// Serves both property calls, which differ only in the id types their mask accepts. A target id
// works here as well as a static one because it also carries a portal's tag.
IMA_STATUS static_target_properties(const IMA_OID &id, IMA_STATIC_DISCOVERY_TARGET_PROPERTIES *props,
                                    uint32_t mask) {
    if (props == nullptr) return IMA_ERROR_INVALID_PARAMETER;
    // Cleared before the id is checked, so a rejected id leaves zeros; a later failure leaves the
    // fields filled up to that point.
    std::memset(props, 0, sizeof *props);
    const IMA_STATUS s = ima::check(id, mask);
    if (s != IMA_STATUS_SUCCESS) return s;
    const uint32_t portal = ima::tag_of(id);
    uint32_t target = 0, lhba = 0, phba = 0;
    // Climbs from portal to Target, logical HBA and physical HBA. Each step starts from the tag
    // the one before found, so the first failure skips the rest and is the one reported.
    uint32_t r = ima::parent_of(portal, &target);
    if (r == 0) r = ima::parent_of(target, &lhba);
    if (r == 0) r = ima::parent_of(lhba, &phba);
    if (r != 0) return ErrorCheck(r);
    props->associatedLhbaOid = ima::make_oid(IMA_OBJECT_TYPE_LHBA, lhba);
    props->associatedNodeOid = ima::make_oid(IMA_OBJECT_TYPE_NODE, phba);
    char value[TOKA_VALUE_LEN] = {};
    if ((r = GetTokaPropertyVal(target, "TargetISCSIName", value)) != 0) return ErrorCheck(r);
    const IMA_STATUS c = Sample_Iscsi_ToWide(props->staticTarget.targetName, value, 224);
    if (c != IMA_STATUS_SUCCESS) return c;
    // One buffer serves all four reads, so each value has to be converted before the next read
    // overwrites it.
    if ((r = GetTokaPropertyVal(portal, "TargetIPAddress", value)) != 0) return ErrorCheck(r);
    ima::address_of(value, &props->staticTarget.targetAddress.hostnameIpAddress.id.ipAddress);
    if ((r = GetTokaPropertyVal(portal, "TargetPortNumber", value)) != 0) return ErrorCheck(r);
    // Text that does not start with a digit, leading spaces aside, gives port 0.
    props->staticTarget.targetAddress.portNumber = static_cast<IMA_UINT16>(ima::decimal(value));
    if ((r = GetTokaPropertyVal(portal, "PortalGroupTag", value)) != 0) return ErrorCheck(r);
    props->staticTarget.portalGroupTag = static_cast<IMA_UINT16>(ima::decimal(value));
    return IMA_STATUS_SUCCESS;
}

}  // namespace

extern "C" {

IMA_API IMA_STATUS IMA_AddStaticDiscoveryTarget(IMA_OID id, IMA_STATIC_DISCOVERY_TARGET target,
                                                IMA_OID *new_id) {
    if (new_id == nullptr) return IMA_ERROR_INVALID_PARAMETER;
    *new_id = IMA_OID{};
    const IMA_STATUS s = ima::check(id, LHBA | PNP);
    if (s != IMA_STATUS_SUCCESS) return s;
    ima::Params params;
    // The array counts from 0 and set() from 1, so slots[0] is the action's slot 1: the name goes
    // straight into it, and address, port and flag follow in slots 2 to 4.
    const IMA_STATUS c = Sample_Iscsi_ToUtf8(params.slots[0], target.targetName, sizeof params.slots[0]);
    if (c != IMA_STATUS_SUCCESS) return c;
    const std::string name = params.slots[0];
    // The engine may rewrite a slot while it checks it: the texts are kept for the search.
    const std::string address = ima::address_text(target.targetAddress.hostnameIpAddress.id.ipAddress);
    // Port 0 means the standard iSCSI port: 0 becomes "3260", while 860 stays "860".
    const std::string port =
        std::to_string(target.targetAddress.portNumber == 0 ? 3260u : target.targetAddress.portNumber);
    params.set(2, address.c_str());
    params.set(3, port.c_str());
    params.set(4, "False");
    uint32_t lhba = 0, action = 0;
    uint32_t r = ima::lhba_for(id.objectType, ima::tag_of(id), &lhba);
    // Looked up apart from the call below, not through run_action, so that a missing action
    // returns here and the last status is read only after an action that really ran.
    if (r == 0) r = ima::find(lhba, "AddTarget", ima::kAction, &action);
    if (r != 0) return ErrorCheck(r);
    r = ima::tree().do_action(lhba, static_cast<int32_t>(action), params.slots, nullptr);
    if (r != 0) {
        // Read at once: any further call of the tag API resets the last status.
        uint32_t code = 0;
        char text[600] = {};
        ima::tree().get_last_status(&code, text);
        // For other codes the host gets the action's own result, not the code read from the last
        // status.
        if (code != kNameInUse) return ErrorCheck(r);
        const IMA_STATUS added = add_to_named_targets(lhba, name.c_str(), address, port);
        if (added != IMA_STATUS_SUCCESS) return added;
    }
    // Both ways of adding meet here, and success is reported only if the portal can now be found
    // in the tree.
    return find_portal(lhba, address, port, new_id);
}

IMA_API IMA_STATUS IMA_GetStaticDiscoveryTargetOidList(IMA_OID id, IMA_OID_LIST **list) {
    return static_target_list(id, list);
}

IMA_API IMA_STATUS IMA_VMW_GetStaticDiscoveryTargetOidList(IMA_OID id, IMA_OID_LIST **list) {
    return static_target_list(id, list);
}

IMA_API IMA_STATUS IMA_GetStaticDiscoveryTargetProperties(IMA_OID id,
                                                          IMA_STATIC_DISCOVERY_TARGET_PROPERTIES *props) {
    return static_target_properties(id, props, STATIC);
}

IMA_API IMA_STATUS IMA_VMW_GetStaticDiscoveryTargetProperties(IMA_OID id,
                                                              IMA_STATIC_DISCOVERY_TARGET_PROPERTIES *props) {
    return static_target_properties(id, props, TARGET | STATIC);
}

// Keeps a fixed order: refresh the Target, log out the sessions to this portal, then delete. A
// failure stops it at that step, and sessions already logged out stay logged out.
IMA_API IMA_STATUS IMA_RemoveStaticDiscoveryTarget(IMA_OID id) {
    const IMA_STATUS s = ima::check(id, TARGET | STATIC);
    if (s != IMA_STATUS_SUCCESS) return s;
    const uint32_t portal = ima::tag_of(id);
    uint32_t target = 0, lhba = 0;
    uint32_t r = ima::parent_of(portal, &target);
    if (r == 0) r = ima::parent_of(target, &lhba);
    if (r != 0) return ErrorCheck(r);
    (void)ima::tree().refresh_group(static_cast<int32_t>(target));
    std::vector<uint32_t> sessions;
    if ((r = ima::children(target, "Session", sessions)) != 0) return ErrorCheck(r);
    ppdebug("After Toka_Get_Child_Tags  Scount is %d\n", static_cast<int>(sessions.size()));
    ima::Params params;
    // Logout and the portal's address are looked up only when there are sessions, so a Target
    // without any does not depend on them.
    if (!sessions.empty()) {
        uint32_t logout = 0;
        char address[TOKA_VALUE_LEN] = {}, port[TOKA_VALUE_LEN] = {};
        if ((r = ima::find(target, "Logout", ima::kAction, &logout)) != 0) return ErrorCheck(r);
        if ((r = GetTokaPropertyVal(portal, "TargetIPAddress", address)) != 0) return ErrorCheck(r);
        if ((r = GetTokaPropertyVal(portal, "TargetPortNumber", port)) != 0) return ErrorCheck(r);
        for (uint32_t session : sessions) {
            char destination[TOKA_VALUE_LEN] = {}, destination_port[TOKA_VALUE_LEN] = {};
            // A session is tied to a portal by the destination of its Connection0, compared as
            // text with the portal's own address and port.
            if ((r = GetTokaVal(session, "Connection0", "DestinationIPAddress", destination)) != 0)
                return ErrorCheck(r);
            if ((r = GetTokaVal(session, "Connection0", "DestinationPortNumber", destination_port)) != 0)
                return ErrorCheck(r);
            // Only sessions to this very portal go: another portal of the target may share the address.
            if (std::strcmp(destination, address) != 0 || std::strcmp(destination_port, port) != 0) continue;
            ppdebug("SessionName is %s\n", ima::name_of(session).c_str());
            // The action knows a session by its instance number, not its tag: the node "Session3"
            // is logged out with "3".
            const int32_t number = ima::instance_number(session, "Session");
            ppdebug("SessionInstNum is %d\n", number);
            // Emptied for each session, so nothing the last logout left in the slots goes into the
            // next one.
            params.clear();
            params.set(1, std::to_string(number).c_str());
            r = ima::tree().do_action(target, static_cast<int32_t>(logout), params.slots, nullptr);
            if (r != 0) {
                ppdebug("After TOKA_do_action  status is %d  \n", static_cast<int>(r));
                return ErrorCheck(r);
            }
        }
    }
    std::vector<uint32_t> portals;
    if ((r = ima::children(target, "TargetPortal", portals)) != 0) return ErrorCheck(r);
    params.clear();
    // The last portal takes its Target with it: with one left, "Target2" is deleted through the
    // HBA with "2". With two or more, only this portal goes and the Target stays.
    if (portals.size() < 2) {
        params.set(1, std::to_string(ima::instance_number(target, "Target")).c_str());
        uint32_t action = 0;
        // DeleteTarget belongs to the logical HBA, so both the lookup and the call take lhba,
        // whereas DeleteTargetPortal below is run on the Target.
        if ((r = ima::find(lhba, "DeleteTarget", ima::kAction, &action)) != 0) return ErrorCheck(r);
        ppdebug("before TOKA_do_action  status is %d  \n", 0);
        return ErrorCheck(ima::tree().do_action(lhba, static_cast<int32_t>(action), params.slots, nullptr));
    }
    ppdebug("TargetPortalName is %s\n", ima::name_of(portal).c_str());
    // Taken from the node's name, not from its place in the list: if "TargetPortal0" is gone,
    // "TargetPortal1" comes first in the list but is still number 1.
    const int32_t number = ima::instance_number(portal, "TargetPortal");
    ppdebug("TargetPortalInst is %d\n", number);
    params.set(1, std::to_string(number).c_str());
    r = ima::run_action(target, "DeleteTargetPortal", params);
    if (r != 0) {
        ppdebug("After TOKA_do_action  status is %d  \n", static_cast<int>(r));
        return ErrorCheck(r);
    }
    return IMA_STATUS_SUCCESS;
}

}  // extern "C"
