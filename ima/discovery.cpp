// Discovery: the methods a function reports, its SendTargets discovery addresses and the rediscovery
// that finds new targets and logs in wherever no session is live.
#include <strings.h>

#include <cstdio>
#include <cstring>

#include "ima/frame.h"
#include "ima/owners.h"
#include "ima/sessions.h"
#include "ima/tree_api.h"

extern "C" {
// 2 once a rediscovery has failed: what the discovery status query reports.
IMA_API IMA_UINT32 discover_status = 0;
}

namespace {

using ima::bit;

// Each constant is a one-bit mask, so types can be OR-ed together to tell ima::check which kinds
// of id an entry point accepts.
constexpr uint32_t LHBA = bit(IMA_OBJECT_TYPE_LHBA), PHBA = bit(IMA_OBJECT_TYPE_PHBA),
                   PORTAL = bit(IMA_OBJECT_TYPE_NETWORK_PORTAL), PNP = bit(IMA_OBJECT_TYPE_PNP);

// The iSCSIPhysicalHBA of an LHBA, PHBA or NETWORK_PORTAL id.
uint32_t phba_of(const IMA_OID &id, uint32_t *out) {
    // The tag is the low word of the id. It is read here without a check, so the caller must have
    // validated the id first.
    const uint32_t tag = ima::tag_of(id);
    switch (id.objectType) {
        case IMA_OBJECT_TYPE_PHBA:
            *out = tag;
            return 0;
        case IMA_OBJECT_TYPE_LHBA:
            return ima::parent_of(tag, out);
        // A network portal sits two levels below the adapter: its parent is the network group, and
        // that group's parent is the iSCSIPhysicalHBA. The second step runs only if the first
        // succeeded, because otherwise network would still be 0 and name no real parent. Any type
        // other than PHBA and LHBA takes this path.
        default: {
            uint32_t network = 0;
            const uint32_t r = ima::parent_of(tag, &network);
            return r != 0 ? r : ima::parent_of(network, out);
        }
    }
}

// The SendTargets portals of a Discovery group in instance order; portals whose lookup fails are left
// out.
uint32_t send_target_portals(uint32_t discovery, std::vector<uint32_t> &out) {
    // The old contents go first, so a failed listing leaves out empty rather than stale.
    out.clear();
    std::vector<uint32_t> numbers(ima::kMaxInstances);
    uint32_t count = 0;
    const uint32_t r = ima::tree().get_valid_instances(static_cast<int32_t>(discovery), "SendTargetPortal",
                                                       numbers.data(), &count);
    if (r != 0) return r;
    // Instance numbers need not be contiguous. If the tree reports 0 and 3, the names looked up
    // are SendTargetPortal0 and SendTargetPortal3. The second bound keeps the loop inside the
    // vector whatever count says.
    for (uint32_t i = 0; i < count && i < numbers.size(); ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "SendTargetPortal%u", numbers[i]);
        uint32_t tag = 0;
        if (ima::find_group(discovery, name, &tag) == 0) out.push_back(tag);
    }
    return 0;
}

// Shared by the iSNS, SLP and static setters. Arguments are still judged in order, enable first
// and then the id, so a bad call gets its own error; a correct one gets "not supported". No path
// returns success.
IMA_STATUS set_discovery(const IMA_OID &id, IMA_BOOL enable) {
    if (enable > 1) return IMA_ERROR_INVALID_PARAMETER;
    const IMA_STATUS s = ima::check(id, LHBA | PHBA | PORTAL);
    return s != IMA_STATUS_SUCCESS ? s : IMA_ERROR_NOT_SUPPORTED;
}

// A failure inside a rediscovery: remembered for the status query, and the walk ends.
IMA_STATUS rediscovery_failed() {
    // Used for lookups without which the walk cannot go on. A failed action inside rediscover only
    // sets the same flag and lets the walk continue.
    discover_status = 2;
    return IMA_STATUS_ERROR;
}

// The Discovery group of the logical HBA an LHBA or PNP id stands for.
IMA_STATUS discovery_of(const IMA_OID &id, uint32_t *out) {
    // The id is checked before its tag is used. *out is meaningful only when this returns success,
    // since the group lookup is skipped if the logical HBA cannot be resolved.
    const IMA_STATUS s = ima::check(id, LHBA | PNP);
    if (s != IMA_STATUS_SUCCESS) return s;
    uint32_t lhba = 0;
    uint32_t r = ima::lhba_for(id.objectType, ima::tag_of(id), &lhba);
    if (r == 0) r = ima::find_group(lhba, "Discovery", out);
    return r != 0 ? ErrorCheck(r) : IMA_STATUS_SUCCESS;
}

// Runs in a fixed order: ask each SendTargets portal for its targets, refresh the available
// targets, then list the targets and log in. Listing earlier would miss targets that the first two
// steps bring in. A failed discovery or login action is recorded in discover_status but does not
// change the result, so success here can go with a failed status.
IMA_STATUS rediscover(uint32_t lhba) {
    uint32_t discovery = 0;
    if (ima::find_group(lhba, "Discovery", &discovery) != 0) return rediscovery_failed();
    std::vector<uint32_t> portals;
    if (ima::children(discovery, "SendTargetPortal", portals) != 0) return rediscovery_failed();
    ima::Params params;
    for (uint32_t portal : portals) {
        // The block is shared by the whole walk, so it is emptied before each action to keep one
        // portal's values out of the next call.
        params.clear();
        params.not_given(1);
        uint32_t action = 0;
        if (ima::find(portal, "DiscoverTargets", ima::kAction, &action) != 0) return rediscovery_failed();
        if (ima::tree().do_action(portal, static_cast<int32_t>(action), params.slots, nullptr) != 0)
            discover_status = 2;
    }
    params.clear();
    // A failed refresh is only logged: the status flag stays as it was and the targets already in
    // the tree are still tried.
    if (ima::run_action(discovery, "RefreshAvailableTargets", params) != 0)
        ppdebug("Failed to do RefreshAvailableTargets \n");
    std::vector<uint32_t> targets;
    if (ima::children(lhba, "Target", targets) != 0) return rediscovery_failed();
    for (uint32_t target : targets) {
        std::vector<uint32_t> target_portals, sessions;
        if (ima::children(target, "TargetPortal", target_portals) != 0) return rediscovery_failed();
        // The sessions are listed once per target, before the logins below, so a session opened
        // for one portal is not in the list used for the target's later portals.
        if (ima::children(target, "Session", sessions) != 0) return rediscovery_failed();
        for (uint32_t portal : target_portals) {
            params.clear();
            uint32_t login = 0;
            // A target without a Login action is passed over without counting as a failure.
            if (ima::find(target, "Login", ima::kAction, &login) != 0) continue;
            // slots counts from 0 while set and not_given count from 1, so slots[0] and slots[1]
            // are login parameters 1 and 2. The address and port are read straight into them and
            // serve both the session check and the login.
            if (GetTokaPropertyVal(portal, "TargetIPAddress", params.slots[0]) != 0 ||
                GetTokaPropertyVal(portal, "TargetPortNumber", params.slots[1]) != 0)
                return rediscovery_failed();
            // A result of 1 means this address and port already have a session, so no second login
            // is made. Any other result goes on to the login.
            if (check_session(sessions.data(), static_cast<uint32_t>(sessions.size()), params.slots[0],
                              params.slots[1]) == 1)
                continue;
            params.not_given(3);
            params.not_given(4);
            params.set(5, "False");
            if (ima::tree().do_action(target, static_cast<int32_t>(login), params.slots, nullptr) != 0)
                discover_status = 2;
        }
    }
    return IMA_STATUS_SUCCESS;
}

}  // namespace

extern "C" {

// Gathers the iSNS state from the tree and reports the other methods as fixed answers. Fields are
// filled as the lookups proceed, so after an error props may be partly written and must not be
// used.
IMA_API IMA_STATUS IMA_GetDiscoveryProperties(IMA_OID id, IMA_DISCOVERY_PROPERTIES *props) {
    if (props == nullptr) return IMA_ERROR_INVALID_PARAMETER;
    const IMA_STATUS s = ima::check(id, LHBA | PHBA | PORTAL);
    if (s != IMA_STATUS_SUCCESS) return s;
    uint32_t phba = 0, isns = 0;
    char enabled[TOKA_VALUE_LEN] = {};
    uint32_t r = phba_of(id, &phba);
    if (r == 0) r = GetTokaVal(phba, "iSNS", "iSNSEnabled", enabled);
    if (r != 0) return ErrorCheck(r);
    props->iSnsDiscoverySettable = 0;
    // The comparison ignores case: "Yes" and "yes" both give 1, and any other text gives 0.
    props->iSnsDiscoveryEnabled = strcasecmp(enabled, "yes") == 0 ? 1 : 0;
    // The method is written only when iSNS is enabled; otherwise the field keeps the caller's
    // value.
    if (props->iSnsDiscoveryEnabled == 1) props->iSnsDiscoveryMethod = 1;
    std::vector<uint32_t> servers;
    if ((r = ima::find_group(phba, "iSNS", &isns)) != 0 ||
        (r = ima::children(isns, "iSNSServer", servers)) != 0)
        return ErrorCheck(r);
    // The host union is zeroed before either branch, so with no server the host is reported as an
    // empty name.
    std::memset(&props->iSnsHost.id, 0, sizeof props->iSnsHost.id);
    if (servers.empty()) {
        props->iSnsHost.hostnameInUse = 1;
    } else {
        char address[TOKA_VALUE_LEN] = {};
        // Only the first server in instance order is reported, even if several are configured.
        if ((r = GetTokaPropertyVal(servers.front(), "IPAddress", address)) != 0) return ErrorCheck(r);
        props->iSnsHost.hostnameInUse = 0;
        // An IPv6 server is reported as kind 0 with its sixteen bytes.
        ima::address_of(address, &props->iSnsHost.id.ipAddress);
    }
    // These answers do not depend on the adapter: SLP is off, static and SendTargets discovery are
    // on, and none can be switched. That agrees with the setters, which refuse the change.
    props->slpDiscoverySettable = 0;
    props->slpDiscoveryEnabled = 0;
    props->staticDiscoverySettable = 0;
    props->staticDiscoveryEnabled = 1;
    props->sendTargetsDiscoverySettable = 0;
    props->sendTargetsDiscoveryEnabled = 1;
    return IMA_STATUS_SUCCESS;
}

// The id is only validated. The answer comes from one flag shared by all adapters, so a failure on
// one is reported for any other, and before any rediscovery the answer is OK.
IMA_API IMA_STATUS IMA_VMW_GetDiscoveryStatus(IMA_OID phba, IMA_VMW_DISCOVERY_STATUS *status) {
    if (status == nullptr) return IMA_ERROR_INVALID_PARAMETER;
    const IMA_STATUS s = ima::check(phba, PHBA);
    if (s != IMA_STATUS_SUCCESS) return s;
    *status = discover_status == 2 ? IMA_VMW_DISCOVERY_STATUS_FAILED : IMA_VMW_DISCOVERY_STATUS_OK;
    return IMA_STATUS_SUCCESS;
}

IMA_API IMA_STATUS IMA_SetIsnsDiscovery(IMA_OID id, IMA_BOOL enable, IMA_ISNS_DISCOVERY_METHOD method,
                                        const IMA_HOST_ID *host) {
    (void)host;
    // The method is checked before enable and the id, so a value of 3 or more is refused whatever
    // else is passed.
    if (method > 2) return IMA_ERROR_INVALID_PARAMETER;
    return set_discovery(id, enable);
}

IMA_API IMA_STATUS IMA_SetSlpDiscovery(IMA_OID id, IMA_BOOL enable) {
    return set_discovery(id, enable);
}

IMA_API IMA_STATUS IMA_SetStaticDiscovery(IMA_OID id, IMA_BOOL enable) {
    return set_discovery(id, enable);
}

IMA_API IMA_STATUS IMA_GetDiscoveryAddressOidList(IMA_OID id, IMA_OID_LIST **list) {
    if (list == nullptr) return IMA_ERROR_INVALID_PARAMETER;
    uint32_t discovery = 0;
    const IMA_STATUS s = discovery_of(id, &discovery);
    if (s != IMA_STATUS_SUCCESS) return s;
    // The refresh brings the portals in line with the saved SendTargets portals.
    (void)ima::tree().refresh_group(static_cast<int32_t>(discovery));
    std::vector<uint32_t> portals;
    const uint32_t r = send_target_portals(discovery, portals);
    if (r != 0) return ErrorCheck(r);
    // The list is one allocation of 4 + 16 x n bytes, 52 for three portals, and the caller
    // releases it with IMA_FreeMemory.
    return ima::hand_out(IMA_OBJECT_TYPE_DISCOVERY_ADDRESS, portals, list);
}

IMA_API IMA_STATUS IMA_GetDiscoveryAddressProperties(IMA_OID id, IMA_DISCOVERY_ADDRESS_PROPERTIES *props) {
    if (props == nullptr) return IMA_ERROR_INVALID_PARAMETER;
    const IMA_STATUS s = ima::check(id, bit(IMA_OBJECT_TYPE_DISCOVERY_ADDRESS));
    if (s != IMA_STATUS_SUCCESS) return s;
    const uint32_t portal = ima::tag_of(id);
    uint32_t discovery = 0, lhba = 0;
    char address[TOKA_VALUE_LEN] = {}, port[TOKA_VALUE_LEN] = {};
    // Two steps up from the portal: first its Discovery group, then the logical HBA that owns it.
    // Each lookup runs only while r is 0, and props is not touched until all four have succeeded.
    uint32_t r = ima::parent_of(portal, &discovery);
    if (r == 0) r = ima::parent_of(discovery, &lhba);
    if (r == 0) r = GetTokaPropertyVal(portal, "IPAddress", address);
    if (r == 0) r = GetTokaPropertyVal(portal, "PortNumber", port);
    if (r != 0) return ErrorCheck(r);
    props->discoveryAddressOid = ima::make_oid(IMA_OBJECT_TYPE_DISCOVERY_ADDRESS, portal);
    props->associatedLhbaOid = ima::make_oid(IMA_OBJECT_TYPE_LHBA, lhba);
    props->discoveryAddress.hostnameIpAddress.hostnameInUse = 0;
    ima::address_of(address, &props->discoveryAddress.hostnameIpAddress.id.ipAddress);
    props->discoveryAddress.portNumber = static_cast<IMA_UINT16>(ima::decimal(port));
    return IMA_STATUS_SUCCESS;
}

IMA_API IMA_STATUS IMA_AddDiscoveryAddress(IMA_OID id, IMA_TARGET_ADDRESS address, IMA_OID *new_id) {
    if (new_id == nullptr) return IMA_ERROR_INVALID_PARAMETER;
    uint32_t discovery = 0;
    const IMA_STATUS s = discovery_of(id, &discovery);
    if (s != IMA_STATUS_SUCCESS) return s;
    uint32_t r = 0;
    const std::string text = ima::address_text(address.hostnameIpAddress.id.ipAddress);
    char port[16];
    // Port 0 stands for the standard iSCSI port, 3260. The resulting text is used both to add the
    // portal and to recognise it afterwards, so the default must be applied before either.
    std::snprintf(port, sizeof port, "%u", address.portNumber == 0 ? 3260u : address.portNumber);
    ima::Params params;
    params.set(1, text.c_str());
    params.set(2, port);
    // The action hands back no tag here, so the portals are listed again and searched for the new
    // one.
    if ((r = ima::run_action(discovery, "AddSendTargetPortal", params)) != 0) return ErrorCheck(r);
    // The new portal is the one with this address and this port: an older portal of the same address on
    // another port is not it.
    std::vector<uint32_t> portals;
    if ((r = send_target_portals(discovery, portals)) != 0) return ErrorCheck(r);
    uint32_t found = 0;
    bool any = false;
    for (uint32_t portal : portals) {
        char a[TOKA_VALUE_LEN] = {}, p[TOKA_VALUE_LEN] = {};
        if ((r = GetTokaPropertyVal(portal, "IPAddress", a)) != 0) return ErrorCheck(r);
        if ((r = GetTokaPropertyVal(portal, "PortNumber", p)) != 0) return ErrorCheck(r);
        // Address letters may differ in case, as IPv6 hexadecimal digits can, while the port
        // digits must match exactly.
        if (strcasecmp(a, text.c_str()) == 0 && std::strcmp(p, port) == 0) {
            found = portal;
            any = true;
            break;
        }
    }
    // The add was accepted but no listed portal matches, so there is no id to give and *new_id
    // stays untouched.
    if (!any) return IMA_STATUS_ERROR;
    // The block still holds the address and port of the add, so it is cleared before the
    // discovery. That action's result is ignored: the address counts as added even if its targets
    // cannot be discovered now.
    params.clear();
    params.not_given(1);
    (void)ima::run_action(found, "DiscoverTargets", params);
    *new_id = ima::make_oid(IMA_OBJECT_TYPE_DISCOVERY_ADDRESS, found);
    return IMA_STATUS_SUCCESS;
}

IMA_API IMA_STATUS IMA_RemoveDiscoveryAddress(IMA_OID id) {
    const IMA_STATUS s = ima::check(id, bit(IMA_OBJECT_TYPE_DISCOVERY_ADDRESS));
    if (s != IMA_STATUS_SUCCESS) return s;
    uint32_t discovery = 0;
    const uint32_t r = ima::parent_of(ima::tag_of(id), &discovery);
    if (r != 0) return ErrorCheck(r);
    // The delete action takes an instance number, not a tag, so the number is read from the
    // display name: SendTargetPortal3 gives 3, passed as the text "3".
    const int32_t number = ima::instance_number(ima::tag_of(id), "SendTargetPortal");
    // Code 1 makes ErrorCheck write a log line and return the invalid-parameter status.
    if (number < 0) return ErrorCheck(1);
    ima::Params params;
    params.set(1, std::to_string(number).c_str());
    // The action belongs to the parent Discovery group, so it runs there and not on the portal
    // being deleted.
    return ErrorCheck(ima::run_action(discovery, "DeleteSendTargetPortal", params));
}

// Accepts one logical HBA or a physical one, which stands for all its logical HBAs.
IMA_API IMA_STATUS IMA_VMW_Rediscover(IMA_OID id) {
    const IMA_STATUS s = ima::check(id, LHBA | PHBA);
    if (s != IMA_STATUS_SUCCESS) return s;
    std::vector<uint32_t> lhbas;
    if (id.objectType == IMA_OBJECT_TYPE_LHBA) {
        // An LHBA id rediscovers that logical HBA.
        lhbas.push_back(ima::tag_of(id));
    } else if (ima::children(ima::tag_of(id), "LogicalHBA", lhbas) != 0) {
        return rediscovery_failed();
    }
    for (uint32_t lhba : lhbas) {
        const IMA_STATUS r = rediscover(lhba);
        // The first logical HBA that fails ends the loop, and those after it are not visited.
        if (r != IMA_STATUS_SUCCESS) return r;
    }
    return IMA_STATUS_SUCCESS;
}

}  // extern "C"
