// Sessions and connections: the open sessions of a logical HBA or target, their negotiated values, their
// connection, and logins and logouts.
#include "ima/sessions.h"

#include <strings.h>

#include <cstring>
#include <string>

#include "ima/frame.h"
#include "ima/owners.h"
#include "ima/tree_api.h"

namespace {

using ima::bit;

// Masks for ima::check. A TARGET id's tag is a TargetPortal and a SESSION id's tag a Session; both
// sit right below the Target group, which holds the Login and Logout actions.
constexpr uint32_t LHBA = bit(IMA_OBJECT_TYPE_LHBA), TARGET = bit(IMA_OBJECT_TYPE_TARGET),
                   SESSION = bit(IMA_OBJECT_TYPE_SESSION), CONNECTION = bit(IMA_OBJECT_TYPE_CONNECTION);

// A logout refused because the session is still in use: the firmware's "I/O pending" refusal reaches the
// library as 117; 115 is the code the host has always been promised for this case, so it is kept too.
constexpr uint32_t kLogoutBusy = 117, kLogoutRefused = 115;

// Reads yes/no values and the authentication method alike: "None" and "No" are false and other
// text, such as "Yes" or "CHAP", is true. The comparison is case-sensitive.
bool truth(const char *text) {
    return std::strcmp(text, "None") != 0 && std::strcmp(text, "No") != 0;
}

// The sessions of the targets an LHBA or TARGET id covers, in target order.
uint32_t sessions_of(const IMA_OID &id, std::vector<uint32_t> &out) {
    out.clear();
    std::vector<uint32_t> targets;
    const uint32_t r = ima::targets_covered(id.objectType, ima::tag_of(id), targets);
    // targets_covered can leave an entry in targets even when it fails, so its code is tested
    // before the sessions are gathered.
    return r != 0 ? r : ima::children_of_each(targets, "Session", out);
}

void fill_address(const char *text, IMA_VMW_CONNECTION_ADDRESS *out) {
    out->present = 1;
    ima::address_of(text, &out->address);
}

// Logs a target's first session out.
uint32_t logout_first(uint32_t target) {
    // Leaving parameter 1 as not given is what selects the first session; IMA_VMW_RemoveSession
    // passes an instance number there to name a particular one.
    ima::Params params;
    params.not_given(1);
    return ima::run_action(target, "Logout", params);
}

// Logs a target's first session out when it has one.
uint32_t logout_any(uint32_t target) {
    std::vector<uint32_t> sessions;
    const uint32_t r = ima::children(target, "Session", sessions);
    // A target without sessions returns 0, so logging out a whole HBA does not fail on targets
    // that are already logged out.
    return r != 0 || sessions.empty() ? r : logout_first(target);
}

// The step run on every Target of a logical HBA in turn; the first failure ends the walk.
uint32_t each_target(uint32_t lhba, uint32_t (*step)(uint32_t target)) {
    // The targets are listed once, before the first step runs. A failure of that listing is
    // returned without a step being run.
    std::vector<uint32_t> targets;
    uint32_t r = ima::children(lhba, "Target", targets);
    for (size_t i = 0; r == 0 && i < targets.size(); ++i) r = step(targets[i]);
    return r;
}

}  // namespace

extern "C" {

// Opens the missing sessions of one target, portal by portal. It takes a Target tag and not an id,
// which lets each_target use it as its step when a whole HBA is logged in.
IMA_API IMA_STATUS IMA_check_session_status(uint32_t target) {
    uint32_t login = 0;
    std::vector<uint32_t> portals, sessions;
    // The login action's tag is looked up once and used for each portal in the loop. The session
    // list is also read once, so sessions opened during the loop do not appear in it.
    uint32_t r = ima::find(target, "Login", ima::kAction, &login);
    if (r == 0) r = ima::children(target, "TargetPortal", portals);
    if (r == 0) r = ima::children(target, "Session", sessions);
    if (r != 0) return ErrorCheck(r);
    ima::Params params;
    for (uint32_t portal : portals) {
        // The same parameter object serves each portal, so it is cleared first. Slots count from 0
        // while set and not_given count from 1: slots 0 and 1 are parameters 1 and 2, the address
        // and the port.
        params.clear();
        // Each portal is logged in with its own address and port, whether the target has sessions or not.
        if ((r = GetTokaPropertyVal(portal, "TargetIPAddress", params.slots[0])) != 0) return ErrorCheck(r);
        if ((r = GetTokaPropertyVal(portal, "TargetPortNumber", params.slots[1])) != 0) return ErrorCheck(r);
        // A result of 1 means this address and port already have a session, so the portal is
        // skipped and not logged in twice.
        if (check_session(sessions.data(), static_cast<uint32_t>(sessions.size()), params.slots[0],
                          params.slots[1]) == 1)
            continue;
        params.not_given(3);
        params.not_given(4);
        params.set(5, "False");
        // A refused login is traced and the loop goes on. If the second of three portals refuses,
        // the third is still tried and the call returns success; failing reads of the tree, by
        // contrast, end it.
        if (ima::tree().do_action(target, static_cast<int32_t>(login), params.slots, nullptr) != 0)
            ppdebug("%s:Login Failed\n", "IMA_check_session_status");
    }
    return IMA_STATUS_SUCCESS;
}

IMA_API IMA_STATUS IMA_VMW_AddSession(IMA_OID id) {
    const IMA_STATUS s = ima::check(id, LHBA | TARGET | SESSION);
    if (s != IMA_STATUS_SUCCESS) return s;
    const uint32_t tag = ima::tag_of(id);
    uint32_t r = 0;
    if (id.objectType == IMA_OBJECT_TYPE_LHBA) return ErrorCheck(each_target(tag, IMA_check_session_status));
    uint32_t target = 0;
    // One step up gives the Target for both remaining types, since portals and sessions are its
    // direct children.
    if ((r = ima::parent_of(tag, &target)) != 0) return ErrorCheck(r);
    if (id.objectType == IMA_OBJECT_TYPE_TARGET) return ErrorCheck(IMA_check_session_status(target));
    // For a session id, the destination of its Connection0 is used as the login address and port,
    // so the new login goes to the same portal as the given session.
    ima::Params params;
    if ((r = GetTokaVal(tag, "Connection0", "DestinationIPAddress", params.slots[0])) != 0)
        return ErrorCheck(r);
    if ((r = GetTokaVal(tag, "Connection0", "DestinationPortNumber", params.slots[1])) != 0)
        return ErrorCheck(r);
    params.not_given(3);
    params.not_given(4);
    params.set(5, "False");
    return ErrorCheck(ima::run_action(target, "Login", params));
}

IMA_API IMA_STATUS IMA_VMW_RemoveSession(IMA_OID id) {
    const IMA_STATUS s = ima::check(id, LHBA | TARGET | SESSION);
    if (s != IMA_STATUS_SUCCESS) return s;
    const uint32_t tag = ima::tag_of(id);
    uint32_t r = 0;
    // The HBA and target paths log out at most the first session of a target, while a session id
    // logs out exactly the session it names.
    if (id.objectType == IMA_OBJECT_TYPE_LHBA) return ErrorCheck(each_target(tag, logout_any));
    uint32_t target = 0;
    if ((r = ima::parent_of(tag, &target)) != 0) return ErrorCheck(r);
    if (id.objectType == IMA_OBJECT_TYPE_TARGET) return ErrorCheck(logout_any(target));
    ima::Params params;
    // The Logout action is told which session to end by its instance number under the target, not
    // by its tag.
    params.set(1, std::to_string(ima::instance_number(tag, "Session")).c_str());
    r = ima::run_action(target, "Logout", params);
    if (r == 0) return IMA_STATUS_SUCCESS;
    // The action's return code does not tell a busy session apart, so the last status is fetched
    // straight after the failure. A code of 117 or 115 becomes IMA_ERROR_SESSION_IN_USE; for
    // others the action's own code r is translated.
    uint32_t code = 0;
    char text[600] = {};
    ima::tree().get_last_status(&code, text);
    return code == kLogoutBusy || code == kLogoutRefused ? IMA_ERROR_SESSION_IN_USE : ErrorCheck(r);
}

IMA_API IMA_STATUS IMA_GetSessionOidList(IMA_OID id, IMA_OID_LIST **list) {
    if (list == nullptr) return IMA_ERROR_INVALID_PARAMETER;
    const IMA_STATUS s = ima::check(id, LHBA | TARGET);
    if (s != IMA_STATUS_SUCCESS) return s;
    std::vector<uint32_t> sessions, open;
    uint32_t r = sessions_of(id, sessions);
    if (r != 0) return ErrorCheck(r);
    // Sessions whose status is not "Open", compared without regard to case, are left out. One
    // unreadable status fails the whole call, so the caller does not get a partial list.
    for (uint32_t session : sessions) {
        char state[TOKA_VALUE_LEN] = {};
        if ((r = GetTokaPropertyVal(session, "SessionStatus", state)) != 0) return ErrorCheck(r);
        if (strcasecmp(state, "Open") == 0) open.push_back(session);
    }
    return ima::hand_out(IMA_OBJECT_TYPE_SESSION, open, list);
}

// Combines properties of the session, its connections, the target's portals and two login-option
// groups. The record is zeroed first and filled in stages, so after an error some fields may be
// set and others still 0.
IMA_API IMA_STATUS IMA_GetSessionProperties(IMA_OID id, IMA_SESSION_PROPERTIES *props) {
    if (props == nullptr) return IMA_ERROR_INVALID_PARAMETER;
    std::memset(props, 0, sizeof *props);
    const IMA_STATUS s = ima::check(id, SESSION);
    if (s != IMA_STATUS_SUCCESS) return s;
    const uint32_t session = ima::tag_of(id);
    char tsih[TOKA_VALUE_LEN] = {}, isid[TOKA_VALUE_LEN] = {};
    uint32_t target = 0, lhba = 0;
    std::vector<uint32_t> portals, connections;
    // These reads stop at the first failure, and the record is not filled until all of them have
    // worked. The portals come from the Target above the session, to be matched with the session's
    // connections below.
    uint32_t r = GetTokaPropertyVal(session, "SessionTSIH", tsih);
    if (r == 0) r = GetTokaPropertyVal(session, "ISID", isid);
    if (r == 0) r = ima::parent_of(session, &target);
    if (r == 0) r = ima::children(target, "TargetPortal", portals);
    if (r == 0) r = ima::children(session, "Connection", connections);
    if (r == 0) r = ima::parent_of(target, &lhba);
    if (r != 0) return ErrorCheck(r);
    props->tsih = static_cast<IMA_UINT16>(ima::decimal(tsih));
    // strnlen keeps the length within the buffer even if the text had no terminator.
    Covert_Hex_To_Bin(props->isid, isid, static_cast<int32_t>(strnlen(isid, sizeof isid)), 6);
    // Keeps the first portal whose address matches a connection. The flag is separate so that "no
    // match" does not depend on a special tag value.
    uint32_t named = 0;
    bool found = false;
    for (uint32_t connection : connections) {
        char address[TOKA_VALUE_LEN] = {}, port[TOKA_VALUE_LEN] = {};
        if ((r = GetTokaPropertyVal(connection, "DestinationIPAddress", address)) != 0 ||
            (r = GetTokaPropertyVal(connection, "DestinationPortNumber", port)) != 0)
            return ErrorCheck(r);
        for (uint32_t portal : portals) {
            char a[TOKA_VALUE_LEN] = {}, p[TOKA_VALUE_LEN] = {};
            if ((r = GetTokaPropertyVal(portal, "TargetIPAddress", a)) != 0 ||
                (r = GetTokaPropertyVal(portal, "TargetPortNumber", p)) != 0)
                return ErrorCheck(r);
            if (std::strcmp(a, address) != 0) continue;
            if (!found) {
                named = portal;
                found = true;
            }
            if (std::strcmp(p, port) == 0) {
                char group_tag[TOKA_VALUE_LEN] = {};
                if ((r = GetTokaPropertyVal(portal, "PortalGroupTag", group_tag)) != 0) return ErrorCheck(r);
                props->targetPortalGroupTag = static_cast<IMA_UINT16>(ima::decimal(group_tag));
            }
        }
    }
    // Without a match the id still gets its type and owner, and the rest of it stays zero.
    props->associatedTargetOid = found ? ima::make_oid(IMA_OBJECT_TYPE_TARGET, named) : IMA_OID{};
    if (!found) {
        props->associatedTargetOid.objectType = IMA_OBJECT_TYPE_TARGET;
        props->associatedTargetOid.ownerId = MyOwnerId;
    }
    props->associatedLhbaOid = ima::make_oid(IMA_OBJECT_TYPE_LHBA, lhba);
    uint32_t negotiated = 0;
    if ((r = ima::find_group(session, "SessionNegotiatedLoginOptions", &negotiated)) != 0)
        return ErrorCheck(r);
    // Ties a property name to the field it fills. A boolean entry goes through truth and is stored
    // as 1 or 0, a numeric one through decimal; another negotiated value needs just one more row.
    struct Field {
        const char *name;
        IMA_UINT32 *out;
        bool boolean;
    };
    const Field fields[] = {
        {"DataPDUInOrder", &props->dataPduInOrder, true},
        {"DataSequenceInOrder", &props->dataSequenceInOrder, true},
        {"DefaultTime2Retain", &props->defaultTime2Retain, false},
        {"DefaultTime2Wait", &props->defaultTime2Wait, false},
        {"ErrorRecoveryLevel", &props->errorRecoveryLevel, false},
        {"FirstBurstLength", &props->firstBurstLength, false},
        {"MaxBurstLength", &props->maxBurstLength, false},
        {"MaxConnections", &props->maxConnections, false},
        {"MaxOutstandingR2T", &props->maxOutstandingR2T, false},
        {"ImmediateData", &props->immediateData, true},
        {"InitialR2T", &props->initialR2T, true},
    };
    for (const Field &f : fields) {
        char value[TOKA_VALUE_LEN] = {};
        if ((r = GetTokaPropertyVal(negotiated, f.name, value)) != 0) return ErrorCheck(r);
        *f.out = f.boolean ? (truth(value) ? 1 : 0) : ima::decimal(value);
    }
    uint32_t options = 0;
    char method[TOKA_VALUE_LEN] = {};
    // The method is taken from the options the session logged in with, not from the negotiated
    // group read above. "None" gives 0 for authInUse.
    if ((r = ima::find_group(session, "SessionLoginOptions", &options)) != 0 ||
        (r = GetTokaVal(options, "Authentication", "AuthenticationMethod", method)) != 0)
        return ErrorCheck(r);
    props->authInUse = truth(method) ? 1 : 0;
    return IMA_STATUS_SUCCESS;
}

IMA_API IMA_STATUS IMA_GetConnectionOidList(IMA_OID id, IMA_OID_LIST **list) {
    if (list == nullptr) return IMA_ERROR_INVALID_PARAMETER;
    const IMA_STATUS s = ima::check(id, SESSION);
    if (s != IMA_STATUS_SUCCESS) return s;
    std::vector<uint32_t> connections;
    // Connections are direct children of the session and, unlike sessions in
    // IMA_GetSessionOidList, are listed without looking at their status.
    const uint32_t r = ima::children(ima::tag_of(id), "Connection", connections);
    if (r != 0) return ErrorCheck(r);
    return ima::hand_out(IMA_OBJECT_TYPE_CONNECTION, connections, list);
}

IMA_API IMA_STATUS IMA_GetConnectionProperties(IMA_OID id, IMA_CONNECTION_PROPERTIES *props) {
    if (props == nullptr) return IMA_ERROR_INVALID_PARAMETER;
    const IMA_STATUS s = ima::check(id, CONNECTION);
    if (s != IMA_STATUS_SUCCESS) return s;
    const uint32_t connection = ima::tag_of(id);
    uint32_t session = 0, target = 0, lhba = 0;
    char cid[TOKA_VALUE_LEN] = {}, data[TOKA_VALUE_LEN] = {}, header[TOKA_VALUE_LEN] = {},
         send[TOKA_VALUE_LEN] = {}, receive[TOKA_VALUE_LEN] = {};
    // The climb goes from connection to session, then target, then logical HBA. The last step is
    // needed because the receive length is kept at the HBA and not at the connection.
    uint32_t r = ima::parent_of(connection, &session);
    if (r != 0) return ErrorCheck(r);
    // Set before the remaining reads, so this field can be filled even when the call later returns
    // an error.
    props->associatedSessionOid = ima::make_oid(IMA_OBJECT_TYPE_SESSION, session);
    if (r == 0) r = GetTokaPropertyVal(connection, "iSCSIConnectionID", cid);
    if (r == 0) r = GetTokaVal(connection, "ConnectionNegotiatedLoginOptions", "DataDigest", data);
    if (r == 0) r = GetTokaVal(connection, "ConnectionNegotiatedLoginOptions", "HeaderDigest", header);
    if (r == 0)
        r = GetTokaVal(connection, "ConnectionNegotiatedLoginOptions", "MaxSendDataSegmentLength", send);
    if (r == 0) r = ima::parent_of(session, &target);
    if (r == 0) r = ima::parent_of(target, &lhba);
    // The send length is the connection's negotiated value, while the receive length comes from
    // the initiator's default login options on the logical HBA.
    if (r == 0) r = GetTokaVal(lhba, "InitiatorDefaultLoginOptions", "MaxRecvDataSegmentLength", receive);
    if (r != 0) return ErrorCheck(r);
    props->connectionId = static_cast<IMA_UINT16>(ima::decimal(cid));
    // A digest counts as in use unless its text is exactly "None", so "CRC32C" gives 1.
    props->dataDigest = std::strcmp(data, "None") == 0 ? 0 : 1;
    props->headerDigest = std::strcmp(header, "None") == 0 ? 0 : 1;
    props->reserved1 = 0;
    props->maxRecvDataSegmentLength = ima::decimal(receive);
    props->maxTransmitDataSegmentLength = ima::decimal(send);
    props->reserved3 = 0;
    return IMA_STATUS_SUCCESS;
}

IMA_API IMA_STATUS IMA_VMW_GetConnectionStatus(IMA_OID id, IMA_VMW_CONNECTION_STATUS *status) {
    if (status == nullptr) return IMA_ERROR_INVALID_PARAMETER;
    const IMA_STATUS s = ima::check(id, CONNECTION);
    if (s != IMA_STATUS_SUCCESS) return s;
    const uint32_t connection = ima::tag_of(id);
    char value[TOKA_VALUE_LEN] = {};
    uint32_t r = GetTokaPropertyVal(connection, "Status", value);
    if (r != 0) return ErrorCheck(r);
    // Two texts are mapped, with exact case. Other text leaves state as the caller passed it in,
    // since the record is not cleared here.
    if (std::strcmp(value, "Logged-in") == 0)
        status->state = IMA_VMW_CONNECTION_STATE_LOGGED_IN;
    else if (std::strcmp(value, "Connection closed") == 0)
        status->state = IMA_VMW_CONNECTION_STATE_CLOSED;
    // The value buffer is reused for each property, so every address has to be converted by
    // fill_address before the next read overwrites it.
    if ((r = GetTokaPropertyVal(connection, "SourceIPAddress", value)) != 0) return ErrorCheck(r);
    fill_address(value, &status->source);
    if ((r = GetTokaPropertyVal(connection, "DestinationIPAddress", value)) != 0) return ErrorCheck(r);
    fill_address(value, &status->destination);
    if ((r = GetTokaPropertyVal(connection, "RedirectedDestinationIPAddress", value)) != 0)
        return ErrorCheck(r);
    // "N/A" means the connection was not redirected; present is then 0, and the address bytes are
    // left untouched and must not be read.
    if (strcasecmp(value, "N/A") == 0) {
        status->redirected.present = 0;
        status->redirected.address.ipv4Address = 0;
    } else {
        fill_address(value, &status->redirected);
    }
    return IMA_STATUS_SUCCESS;
}

}  // extern "C"
