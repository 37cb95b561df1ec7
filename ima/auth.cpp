// Authentication: the CHAP methods and credentials of a logical HBA, a target or a SendTargets discovery
// address, read from its Authentication group and changed through that group's ConfigureCHAP and
// DeleteCHAP. The one-way pair (what the initiator presents) is TargetCHAPName and TargetSecret, the
// mutual pair InitiatorCHAPName and InitiatorSecret. Secrets reach the host as the API requires, through
// the unmasked read; every buffer that held one is cleared, and none is logged.
#include <string.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "ima/chap_settings.h"
#include "ima/frame.h"
#include "ima/owners.h"
#include "ima/tree_api.h"

namespace {

using ima::bit;

// One bit per object type, so the types a function accepts are a plain OR of these, handed to
// ima::check as its mask.
constexpr uint32_t LHBA = bit(IMA_OBJECT_TYPE_LHBA), TARGET = bit(IMA_OBJECT_TYPE_TARGET),
                   DISCOVERY = bit(IMA_OBJECT_TYPE_DISCOVERY_ADDRESS),
                   STATIC = bit(IMA_OBJECT_TYPE_STATIC_DISCOVERY_TARGET);
constexpr uint32_t ALL4 = LHBA | TARGET | DISCOVERY | STATIC;
// Everything but the LHBA: the functions with this mask work on a target, a static target or a
// discovery address, and the HBA's own id does not pass.
constexpr uint32_t LOCAL = TARGET | DISCOVERY | STATIC;
// One status for several causes: bad arguments, a method in force that the change cannot start
// from, no configured default secret, and a failed allocation.
constexpr IMA_STATUS kRefused = IMA_ERROR_INVALID_PARAMETER;

// These texts are compared with the AuthenticationMethod property, and the two CHAP ones are also
// sent as slot 1 of ConfigureCHAP, so their spelling must match the tree exactly.
const char *const kNone = "None";
const char *const kOneWay = "One-Way CHAP";
const char *const kMutual = "Mutual CHAP";

// A text buffer that is cleared when it goes.
struct Text {
    // Zero-filled, so a buffer that was not written yet compares as an empty text.
    char value[TOKA_VALUE_LEN] = {};
    // The buffer is dead after this, and a compiler may drop an ordinary memset of dead storage;
    // explicit_bzero is not dropped.
    ~Text() { explicit_bzero(value, sizeof value); }
    bool is(const char *text) const { return std::strcmp(value, text) == 0; }
};

// The parameters of ConfigureCHAP, cleared when they go.
struct ChapParams {
    // Slots as used here: 1 the method, 2 and 3 the mutual name and secret, 4 and 5 the one-way
    // name and secret, 6 the level text.
    ima::Params p;
    ChapParams() {
        // Slots 2 to 6 start as not given, so a change sets only those it has. Slot 1 is left out
        // of the loop: whoever fills the parameters must set the method.
        for (int slot = 2; slot <= 6; ++slot) p.not_given(slot);
    }
    ~ChapParams() { explicit_bzero(p.slots, sizeof p.slots); }
};

// Decides whether in_use_auth looks at sessions at all; other ids go straight to the owner's
// group.
bool is_session_rule_type(uint32_t type) {
    return type == IMA_OBJECT_TYPE_TARGET || type == IMA_OBJECT_TYPE_STATIC_DISCOVERY_TARGET;
}

// Takes the login options as an argument because they come from two places: the id's owner, and
// the SessionLoginOptions of a session.
uint32_t auth_of_options(uint32_t options, uint32_t *out) {
    return ima::find_group(options, "Authentication", out);
}

// The Authentication group of the id's owner.
uint32_t owner_auth(const IMA_OID &id, uint32_t *out) {
    uint32_t options = 0;
    const uint32_t r = ima::login_options_of(id.objectType, ima::tag_of(id), &options);
    return r != 0 ? r : auth_of_options(options, out);
}

// The id checked against the mask, then its owner's Authentication group.
IMA_STATUS checked_auth(const IMA_OID &id, uint32_t mask, uint32_t *out) {
    // The type is checked first, so owner_auth is asked only about ids the calling function
    // accepts. ErrorCheck turns the tree's result code into the API's status.
    const IMA_STATUS s = ima::check(id, mask);
    if (s != IMA_STATUS_SUCCESS) return s;
    const uint32_t r = owner_auth(id, out);
    return r != 0 ? ErrorCheck(r) : IMA_STATUS_SUCCESS;
}

// The Authentication group in use for a TARGET or STATIC id: that of the first session whose connection
// goes to one of the target's portals, else the target's own.
uint32_t in_use_auth(const IMA_OID &id, uint32_t *out) {
    if (!is_session_rule_type(id.objectType)) return owner_auth(id, out);
    // Sessions and portals are both looked up under the parent of the id's node, not under the
    // node itself.
    uint32_t target = 0;
    uint32_t r = ima::parent_of(ima::tag_of(id), &target);
    std::vector<uint32_t> portals, sessions;
    if (r == 0) r = ima::children(target, "Session", sessions);
    if (r != 0) return r;
    // Without a session there is nothing to match, and the portals are not read.
    if (!sessions.empty()) {
        if ((r = ima::children(target, "TargetPortal", portals)) != 0) return r;
        // Portals are the outer loop, so their order decides first. With portals A and B, session
        // 1 going to B and session 2 going to A, portal A is tried first and session 2 is the one
        // taken.
        for (uint32_t portal : portals) {
            char address[TOKA_VALUE_LEN] = {}, port[TOKA_VALUE_LEN] = {};
            // A failed read ends the search with its code; it does not fall back to the owner's
            // group.
            if ((r = GetTokaPropertyVal(portal, "TargetIPAddress", address)) != 0 ||
                (r = GetTokaPropertyVal(portal, "TargetPortNumber", port)) != 0)
                return r;
            for (uint32_t session : sessions) {
                char da[TOKA_VALUE_LEN] = {}, dp[TOKA_VALUE_LEN] = {};
                if ((r = GetTokaVal(session, "Connection0", "DestinationIPAddress", da)) != 0 ||
                    (r = GetTokaVal(session, "Connection0", "DestinationPortNumber", dp)) != 0)
                    return r;
                // Address and port are compared as text, so two spellings of one address do not
                // match.
                if (std::strcmp(da, address) == 0 && std::strcmp(dp, port) == 0) {
                    // The session has login options of its own, apart from the owner's group that
                    // the setters below change. What is in use can therefore differ from what is
                    // configured.
                    uint32_t options = 0;
                    r = ima::find_group(session, "SessionLoginOptions", &options);
                    return r != 0 ? r : auth_of_options(options, out);
                }
            }
        }
    }
    // Reached when there are no sessions, or when none goes to one of the portals.
    return owner_auth(id, out);
}

// For the method, the level and the CHAP names; a secret has to go through read_secret to come
// back unmasked.
uint32_t read(uint32_t auth, const char *name, Text &out) {
    return GetTokaPropertyVal(auth, name, out.value);
}

// get_secret wants the property's own tag, so the name is resolved inside the group first. When
// that lookup fails, out stays as it was.
uint32_t read_secret(uint32_t auth, const char *name, Text &out) {
    uint32_t property = 0;
    const uint32_t r = ima::find(auth, name, ima::kProperty, &property);
    return r != 0 ? r : ima::tree().get_secret(auth, static_cast<int32_t>(property), out.value);
}

// The names of one CHAP pair in an Authentication group.
struct Pair {
    const char *name;
    const char *secret;
};
// What the initiator presents to the target, and what the target presents back in mutual CHAP.
constexpr Pair kTargetPair = {"TargetCHAPName", "TargetSecret"};
// Handing this pair rather than kTargetPair to read_pair or hand_pair is all that turns a read of
// the one-way side into one of the mutual side.
constexpr Pair kInitiatorPair = {"InitiatorCHAPName", "InitiatorSecret"};

// The pair's name, then its secret; the first failure is the result.
uint32_t read_pair(uint32_t auth, const Pair &pair, Text &name, Text &secret) {
    const uint32_t r = read(auth, pair.name, name);
    return r != 0 ? r : read_secret(auth, pair.secret, secret);
}

// As checked_auth, with the method in force there.
IMA_STATUS method_in_force(const IMA_OID &id, uint32_t mask, uint32_t *auth, Text &in_force) {
    // The group and the method text are fit for use only after success; an early return can leave
    // both unset.
    const IMA_STATUS s = checked_auth(id, mask, auth);
    if (s != IMA_STATUS_SUCCESS) return s;
    const uint32_t r = read(*auth, "AuthenticationMethod", in_force);
    return r != 0 ? ErrorCheck(r) : IMA_STATUS_SUCCESS;
}

// A name or secret of the caller's record: at most 255 characters ending within its field, never cut.
bool caller_text(const IMA_BYTE *field, size_t size, Text &out) {
    // A length equal to the field size means no terminator was found. In a 256-byte field, 255
    // characters and a terminator pass, while 256 characters give n == size and are refused; in a
    // larger field the second test refuses them.
    const size_t n = strnlen(reinterpret_cast<const char *>(field), size);
    if (n == size || n > 255) return false;
    // Needs a TOKA_VALUE_LEN of at least 256, for 255 characters and the terminator.
    std::memcpy(out.value, field, n);
    out.value[n] = '\0';
    return true;
}

// The CHAP level travels in the first four bytes of the record's reserved field, in host byte
// order. The memcpy avoids any demand on the alignment of that byte array.
uint32_t level_word(const IMA_INITIATOR_AUTHPARMS &parms) {
    uint32_t level = 0;
    std::memcpy(&level, parms.chapParms.reserved, sizeof level);
    return level;
}

// Must write the same bytes level_word reads, since getters and setters share the one record
// layout.
void set_level_word(IMA_INITIATOR_AUTHPARMS &parms, uint32_t level) {
    std::memcpy(parms.chapParms.reserved, &level, sizeof level);
}

// The texts are those of the CHAPParam property and of slot 6. NULL marks a word that is no level.
// Callers deal with "Prohibited" before they send the text, because ConfigureCHAP does not take
// it.
const char *level_text(uint32_t level) {
    switch (level) {
        case IMA_VMW_CHAP_PROHIBITED:
            return "Prohibited";
        case IMA_VMW_CHAP_DISCOURAGED:
            return "Discouraged";
        case IMA_VMW_CHAP_PREFERRED:
            return "Preferred";
        case IMA_VMW_CHAP_REQUIRED:
            return "Required";
        default:
            return nullptr;
    }
}

// Both ends are included: 12 and 16 characters pass, 11 and 17 do not. parse_chap_defaults holds
// the configured secret to the same range, so the two belong together.
bool secret_length_ok(const Text &secret) {
    const size_t n = std::strlen(secret.value);
    return n >= 12 && n <= 16;
}

// The one way to ConfigureCHAP for every change that leaves CHAP on. Slot 1 must be set by now,
// and so must the pairs that the method needs.
IMA_STATUS configure(uint32_t auth, ChapParams &params) {
    return ErrorCheck(ima::run_action(auth, "ConfigureCHAP", params.p));
}

// DeleteCHAP runs on the group as a whole and takes no parameters. To drop the mutual pair alone,
// keep_one_way is the call to use.
IMA_STATUS remove_chap(uint32_t auth) {
    ima::Params params;
    return ErrorCheck(ima::run_action(auth, "DeleteCHAP", params));
}

// The caller's CHAP name and secret; false when either does not end within its field.
bool caller_pair(const IMA_INITIATOR_AUTHPARMS &parms, Text &name, Text &secret) {
    return caller_text(parms.chapParms.name, sizeof parms.chapParms.name, name) &&
           caller_text(parms.chapParms.challengeSecret, sizeof parms.chapParms.challengeSecret, secret);
}

// As caller_pair, with a secret of a length the firmware takes.
bool caller_chap(const IMA_INITIATOR_AUTHPARMS &parms, Text &name, Text &secret) {
    // The length is measured on the terminated copy, after caller_pair has shown that the text
    // ends within its field.
    return caller_pair(parms, name, secret) && secret_length_ok(secret);
}

// Success while the method in force is one of the three a change starts from.
IMA_STATUS known_method(uint32_t auth) {
    // Any other text in the property refuses the change, so a method this code does not know is
    // not overwritten.
    Text in_force;
    const uint32_t r = read(auth, "AuthenticationMethod", in_force);
    if (r != 0) return ErrorCheck(r);
    return in_force.is(kNone) || in_force.is(kOneWay) || in_force.is(kMutual) ? IMA_STATUS_SUCCESS : kRefused;
}

// One-way CHAP with the pair and, when given, the level.
IMA_STATUS set_one_way(uint32_t auth, const Text &name, const Text &secret, const char *level) {
    // Slots 2 and 3 stay not given, so no mutual pair goes along with a one-way change.
    ChapParams params;
    params.p.set(1, kOneWay);
    params.p.set(4, name.value);
    params.p.set(5, secret.value);
    if (level != nullptr) params.p.set(6, level);
    return configure(auth, params);
}

// One-way CHAP with the target pair and level in force: what is left when the mutual pair goes.
IMA_STATUS keep_one_way(uint32_t auth) {
    Text name, secret, level;
    // Pair and level are all read before anything is sent, so a failed read leaves the group as it
    // was.
    uint32_t r = read_pair(auth, kTargetPair, name, secret);
    if (r == 0) r = read(auth, "CHAPParam", level);
    if (r != 0) return ErrorCheck(r);
    // A level of "Prohibited" cannot be sent back, so slot 6 is then left out; other levels return
    // exactly as they were read.
    return set_one_way(auth, name, secret, level.is("Prohibited") ? nullptr : level.value);
}

// The value lengths and retries a read hands out beside the pair.
struct Limits {
    IMA_UINT min_length;
    IMA_UINT max_length;
    IMA_UINT retries;
};
// Also the limits of the mutual list that IMA_GetLhbaMutualAuthParmsList makes, whatever the name
// suggests.
constexpr Limits kOneWayRead = {0, 256, 0};
constexpr Limits kLocalRead = {12, 18, 3};
constexpr Limits kMutualRead = {12, 16, 3};

// Copies the characters without a terminator, so the record must be zeroed beforehand; the callers
// do it with memset or calloc. The lengths leave the terminator out: a 14-character secret gives
// challengeSecretLength 14.
void fill(IMA_CHAP_INITIATOR_AUTHPARMS &out, const Text &name, const Text &secret, const Limits &limits) {
    const size_t n = std::strlen(name.value), s = std::strlen(secret.value);
    std::memcpy(out.name, name.value, n);
    out.nameLength = static_cast<IMA_UINT>(n);
    std::memcpy(out.challengeSecret, secret.value, s);
    out.challengeSecretLength = static_cast<IMA_UINT>(s);
    out.minValueLength = limits.min_length;
    out.maxValueLength = limits.max_length;
    out.retries = limits.retries;
}

// The pair read from the group and written to the caller's record with the limits.
IMA_STATUS hand_pair(uint32_t auth, const Pair &pair, const Limits &limits,
                     IMA_CHAP_INITIATOR_AUTHPARMS &out) {
    // The record is not touched until both name and secret have been read, so a failure hands out
    // no half-filled pair.
    Text name, secret;
    const uint32_t r = read_pair(auth, pair, name, secret);
    if (r != 0) return ErrorCheck(r);
    fill(out, name, secret, limits);
    return IMA_STATUS_SUCCESS;
}

IMA_STATUS supported_methods(const IMA_OID &id, IMA_BOOL settable, IMA_UINT *count, IMA_AUTHMETHOD *list,
                             uint32_t mask) {
    // Beyond the check of its type the id plays no part: the answer is the same two methods for
    // each object accepted.
    if (count == nullptr || list == nullptr) return kRefused;
    const IMA_STATUS s = ima::check(id, mask);
    if (s != IMA_STATUS_SUCCESS) return s;
    // The flag is only checked to be 0 or 1; it does not change the list.
    if (settable > 1) return kRefused;
    // count comes in as the room in the list and goes out as the number written: 5 becomes 2, 1
    // stays 1 and yields NONE alone, 0 writes nothing.
    const IMA_UINT n = *count < 2 ? *count : 2;
    *count = n;
    const IMA_AUTHMETHOD methods[] = {IMA_AUTHMETHOD_NONE, IMA_AUTHMETHOD_CHAP};
    for (IMA_UINT i = 0; i < n; ++i) list[i] = methods[i];
    return IMA_STATUS_SUCCESS;
}

// The level text a method list stands for; NULL for a list that is not one of the four.
const char *list_level(IMA_UINT count, const IMA_AUTHMETHOD *list) {
    // count must be 1 or 2, which set_methods checks before the call. The order of a two-entry
    // list is the preference: CHAP before NONE is "Preferred", NONE before CHAP is "Discouraged",
    // and a repeated method gets NULL.
    if (count == 1) {
        if (list[0] == IMA_AUTHMETHOD_CHAP) return "Required";
        if (list[0] == IMA_AUTHMETHOD_NONE) return "Prohibited";
        return nullptr;
    }
    if (list[0] == IMA_AUTHMETHOD_CHAP && list[1] == IMA_AUTHMETHOD_NONE) return "Preferred";
    if (list[0] == IMA_AUTHMETHOD_NONE && list[1] == IMA_AUTHMETHOD_CHAP) return "Discouraged";
    return nullptr;
}

IMA_STATUS set_methods(const IMA_OID &id, IMA_UINT count, const IMA_AUTHMETHOD *list, uint32_t mask,
                       bool id_first) {
    if (list == nullptr || count == 0 || count > 2) return kRefused;
    // id_first settles which error wins when both the id and the list are wrong. For an id of a
    // wrong type with the list CHAP, CHAP, true returns the status of ima::check and false returns
    // kRefused.
    if (id_first) {
        const IMA_STATUS s = ima::check(id, mask);
        if (s != IMA_STATUS_SUCCESS) return s;
    }
    const char *level = list_level(count, list);
    if (level == nullptr) return kRefused;
    if (!id_first) {
        const IMA_STATUS s = ima::check(id, mask);
        if (s != IMA_STATUS_SUCCESS) return s;
    }
    uint32_t auth = 0;
    Text method;
    uint32_t r = owner_auth(id, &auth);
    if (r == 0) r = read(auth, "AuthenticationMethod", method);
    if (r != 0) return ErrorCheck(r);
    // A list of NONE alone switches CHAP off; no pair or default is needed for that.
    if (std::strcmp(level, "Prohibited") == 0) return remove_chap(auth);
    ChapParams params;
    params.p.set(1, kOneWay);
    params.p.set(6, level);
    // With no CHAP in force there is no pair to carry over, so the configured defaults supply one.
    if (method.is(kNone)) {
        ima::ChapDefaults defaults;
        ima::load_chap_defaults(defaults);
        // An empty secret means none is configured; the change is refused before anything is sent.
        if (defaults.secret.empty()) return kRefused;
        params.p.set(4, defaults.name.c_str());
        params.p.set(5, defaults.secret.c_str());
    } else if (method.is(kOneWay)) {
        // One-way CHAP is already in force: its pair is read and sent again, so that only the
        // level changes.
        Text name, secret;
        if ((r = read_pair(auth, kTargetPair, name, secret)) != 0) return ErrorCheck(r);
        params.p.set(4, name.value);
        params.p.set(5, secret.value);
    } else {
        // Mutual CHAP ends here too, since the one-way request built above carries no mutual pair.
        return kRefused;
    }
    return configure(auth, params);
}

// The method and the level may come from different groups: the local variant passes the group in
// use for the first and the owner's for the second.
IMA_STATUS in_use_methods(uint32_t method_auth, uint32_t level_auth, IMA_UINT *count, IMA_AUTHMETHOD *list) {
    Text method, level;
    uint32_t r = read(method_auth, "AuthenticationMethod", method);
    if (r != 0) return ErrorCheck(r);
    // The answer for any method other than the two CHAP ones: a single NONE.
    IMA_AUTHMETHOD found[2] = {IMA_AUTHMETHOD_NONE, IMA_AUTHMETHOD_NONE};
    IMA_UINT n = 1;
    if (method.is(kOneWay) || method.is(kMutual)) {
        if ((r = read(level_auth, "CHAPParam", level)) != 0) return ErrorCheck(r);
        // Two entries mean CHAP is negotiable, with the favoured method first. This is the reverse
        // of the mapping in list_level, and the two must agree.
        if (level.is("Preferred")) {
            found[0] = IMA_AUTHMETHOD_CHAP, found[1] = IMA_AUTHMETHOD_NONE, n = 2;
        } else if (level.is("Discouraged")) {
            found[0] = IMA_AUTHMETHOD_NONE, found[1] = IMA_AUTHMETHOD_CHAP, n = 2;
        } else if (level.is("Required")) {
            found[0] = IMA_AUTHMETHOD_CHAP;
        } else if (!level.is("Prohibited")) {
            // An unknown level returns success with count and list as the caller passed them.
            // "Prohibited" does not come here; it keeps the single NONE.
            return IMA_STATUS_SUCCESS;
        }
    }
    IMA_UINT written = 0;
    // Cut to the caller's room from the end: "Preferred" with a count of 1 writes CHAP alone and
    // leaves count at 1.
    for (; written < n && written < *count; ++written) list[written] = found[written];
    *count = written;
    return IMA_STATUS_SUCCESS;
}

// ConfigureCHAP for mutual CHAP with the caller's pair on the mutual side.
IMA_STATUS set_mutual(uint32_t auth, const Text &name, const Text &secret, const char *level,
                      bool copy_level) {
    // With copy_level the level in force is sent again and the level argument is not looked at, so
    // it may be NULL. Without it, level must be a text ConfigureCHAP takes.
    Text method;
    uint32_t r = read(auth, "AuthenticationMethod", method);
    if (r != 0) return ErrorCheck(r);
    ChapParams params;
    params.p.set(1, kMutual);
    params.p.set(2, name.value);
    params.p.set(3, secret.value);
    // Mutual CHAP needs both pairs. The one-way pair is not the caller's to give here, so the one
    // in force is read and sent along.
    if (method.is(kOneWay) || method.is(kMutual)) {
        Text target_name, target_secret, current;
        if ((r = read_pair(auth, kTargetPair, target_name, target_secret)) != 0) return ErrorCheck(r);
        params.p.set(4, target_name.value);
        params.p.set(5, target_secret.value);
        if (copy_level) {
            if ((r = read(auth, "CHAPParam", current)) != 0) return ErrorCheck(r);
            // "Prohibited" is no level ConfigureCHAP takes: the level in force stays as it is.
            if (!current.is("Prohibited")) params.p.set(6, current.value);
        } else {
            params.p.set(6, level);
        }
        return configure(auth, params);
    }
    // From "None" there is no one-way pair to build on. IMA_SetMutualLocalAuthParms handles that
    // case itself, with the defaults.
    return kRefused;
}

}  // namespace

extern "C" {

IMA_API IMA_STATUS IMA_GetSupportedAuthMethods(IMA_OID id, IMA_BOOL settable, IMA_UINT *count,
                                               IMA_AUTHMETHOD *list) {
    return supported_methods(id, settable, count, list, LHBA);
}

IMA_API IMA_STATUS IMA_VMW_GetSupportedAuthMethods(IMA_OID id, IMA_BOOL settable, IMA_UINT *count,
                                                   IMA_AUTHMETHOD *list) {
    return supported_methods(id, settable, count, list, ALL4);
}

IMA_API IMA_STATUS IMA_VMW_GetSupportedMutualAuthMethods(IMA_OID id, IMA_BOOL settable, IMA_UINT *count,
                                                         IMA_AUTHMETHOD *list) {
    (void)id, (void)settable, (void)count, (void)list;
    // The answer does not depend on the arguments, so nothing is checked or written.
    return IMA_ERROR_NOT_SUPPORTED;
}

IMA_API IMA_STATUS IMA_VMW_SetMutualAuthMethods(IMA_OID id, IMA_UINT count, const IMA_AUTHMETHOD *list) {
    (void)id, (void)count, (void)list;
    return IMA_ERROR_NOT_SUPPORTED;
}

IMA_API IMA_STATUS IMA_SetInitiatorAuthMethods(IMA_OID id, IMA_UINT count, const IMA_AUTHMETHOD *list) {
    // The list is judged before the id here, unlike in the IMA_VMW_ variant below.
    return set_methods(id, count, list, LHBA, false);
}

IMA_API IMA_STATUS IMA_VMW_SetInitiatorAuthMethods(IMA_OID id, IMA_UINT count, const IMA_AUTHMETHOD *list) {
    return set_methods(id, count, list, ALL4, true);
}

IMA_API IMA_STATUS IMA_GetInUseInitiatorAuthMethods(IMA_OID id, IMA_UINT *count, IMA_AUTHMETHOD *list) {
    if (count == nullptr || list == nullptr) return kRefused;
    uint32_t auth = 0;
    const IMA_STATUS s = checked_auth(id, LHBA, &auth);
    // For the HBA itself no session is consulted: method and level come from the same group.
    return s != IMA_STATUS_SUCCESS ? s : in_use_methods(auth, auth, count, list);
}

IMA_API IMA_STATUS IMA_VMW_GetInUseInitiatorLocalAuthMethods(IMA_OID id, IMA_UINT *count,
                                                             IMA_AUTHMETHOD *list) {
    if (count == nullptr || list == nullptr) return kRefused;
    const IMA_STATUS s = ima::check(id, ALL4);
    if (s != IMA_STATUS_SUCCESS) return s;
    uint32_t owner = 0, in_use = 0;
    uint32_t r = owner_auth(id, &owner);
    // For an LHBA or a discovery address this is the owner's group again; only a target or static
    // target can yield a session's.
    if (r == 0) r = in_use_auth(id, &in_use);
    return r != 0 ? ErrorCheck(r) : in_use_methods(in_use, owner, count, list);
}

IMA_API IMA_STATUS IMA_GetInitiatorAuthParms(IMA_OID id, IMA_AUTHMETHOD method,
                                             IMA_INITIATOR_AUTHPARMS *parms) {
    if (parms == nullptr || method != IMA_AUTHMETHOD_CHAP) return kRefused;
    // Cleared before the id is checked, so a call that fails later leaves zeros and not the
    // caller's old bytes. fill also relies on it.
    std::memset(parms, 0, sizeof *parms);
    uint32_t auth = 0;
    Text in_force;
    const IMA_STATUS s = method_in_force(id, ALL4, &auth, in_force);
    if (s != IMA_STATUS_SUCCESS) return s;
    // Only one-way CHAP hands out a pair; under any other method, mutual CHAP included, the call
    // succeeds with a zeroed record.
    if (!in_force.is(kOneWay)) return IMA_STATUS_SUCCESS;
    return hand_pair(auth, kTargetPair, kOneWayRead, parms->chapParms);
}

IMA_API IMA_STATUS IMA_GetInitiatorLocalAuthParms(IMA_OID id, IMA_AUTHMETHOD method,
                                                  IMA_INITIATOR_AUTHPARMS *parms, IMA_BOOL *chap_set) {
    if (parms == nullptr || chap_set == nullptr || method != IMA_AUTHMETHOD_CHAP) return kRefused;
    std::memset(parms, 0, sizeof *parms);
    const IMA_STATUS s = ima::check(id, LOCAL);
    if (s != IMA_STATUS_SUCCESS) return s;
    uint32_t auth = 0;
    Text in_force;
    // Reads from the group in use, possibly a session's, while IMA_SetInitiatorLocalAuthParms
    // changes the owner's.
    uint32_t r = in_use_auth(id, &auth);
    if (r == 0) r = read(auth, "AuthenticationMethod", in_force);
    if (r != 0) return ErrorCheck(r);
    if (in_force.is(kNone)) {
        *chap_set = 0;
        return IMA_STATUS_SUCCESS;
    }
    // chap_set is written only on the two successful ways out; after an error it holds what the
    // caller had there.
    const IMA_STATUS handed = hand_pair(auth, kTargetPair, kLocalRead, parms->chapParms);
    if (handed != IMA_STATUS_SUCCESS) return handed;
    *chap_set = 1;
    // Replaces the lengths fill counted with a fixed 256, so here the end of each text shows only
    // by the zeros of the cleared record.
    parms->chapParms.nameLength = 256;
    parms->chapParms.challengeSecretLength = 256;
    return IMA_STATUS_SUCCESS;
}

IMA_API IMA_STATUS IMA_SetInitiatorAuthParms(IMA_OID id, IMA_AUTHMETHOD method,
                                             const IMA_INITIATOR_AUTHPARMS *parms) {
    if (parms == nullptr || method > IMA_AUTHMETHOD_CHAP) return kRefused;
    uint32_t auth = 0;
    const IMA_STATUS s = checked_auth(id, LHBA, &auth);
    if (s != IMA_STATUS_SUCCESS) return s;
    Text name, secret;
    // NONE is accepted but changes nothing: once the id has passed, the call succeeds and CHAP
    // stays as it was.
    if (method == IMA_AUTHMETHOD_NONE) return IMA_STATUS_SUCCESS;
    if (!caller_pair(*parms, name, secret)) return kRefused;
    const IMA_STATUS known = known_method(auth);
    // This call does not look at the level word, so slot 6 is not given.
    return known != IMA_STATUS_SUCCESS ? known : set_one_way(auth, name, secret, nullptr);
}

IMA_API IMA_STATUS IMA_VMW_SetInitiatorAuthParms(IMA_OID id, IMA_AUTHMETHOD method,
                                                 const IMA_INITIATOR_AUTHPARMS *parms) {
    if (parms == nullptr || method > IMA_AUTHMETHOD_CHAP) return kRefused;
    uint32_t auth = 0;
    const IMA_STATUS s = checked_auth(id, ALL4, &auth);
    if (s != IMA_STATUS_SUCCESS) return s;
    Text name, secret;
    const uint32_t level = level_word(*parms);
    // The level word and not the method argument switches CHAP off. It is tested before the pair,
    // so the record needs no name or secret for it.
    if (level == IMA_VMW_CHAP_PROHIBITED) return remove_chap(auth);
    // Relies on the remaining levels being consecutive values from DISCOURAGED to REQUIRED, so
    // that level_text below cannot return NULL.
    if (level < IMA_VMW_CHAP_DISCOURAGED || level > IMA_VMW_CHAP_REQUIRED) return kRefused;
    const IMA_STATUS known = known_method(auth);
    if (known != IMA_STATUS_SUCCESS) return known;
    if (!caller_chap(*parms, name, secret)) return kRefused;
    return set_one_way(auth, name, secret, level_text(level));
}

IMA_API IMA_STATUS IMA_SetInitiatorLocalAuthParms(IMA_OID id, IMA_AUTHMETHOD method,
                                                  const IMA_INITIATOR_AUTHPARMS *parms, IMA_BOOL enable) {
    if (parms == nullptr || method != IMA_AUTHMETHOD_CHAP) return kRefused;
    uint32_t auth = 0;
    const IMA_STATUS s = checked_auth(id, LOCAL, &auth);
    if (s != IMA_STATUS_SUCCESS) return s;
    // Any value but 1 removes CHAP, and the pair in the record is then not looked at; parms must
    // be non-null all the same.
    if (enable != 1) return remove_chap(auth);
    Text name, secret;
    if (!caller_chap(*parms, name, secret)) return kRefused;
    const IMA_STATUS known = known_method(auth);
    return known != IMA_STATUS_SUCCESS ? known : set_one_way(auth, name, secret, nullptr);
}

IMA_API IMA_STATUS IMA_AddLhbaMutualAuthParms(IMA_OID id, IMA_AUTHMETHOD method,
                                              const IMA_INITIATOR_AUTHPARMS *parms) {
    if (parms == nullptr || method != IMA_AUTHMETHOD_CHAP) return kRefused;
    const IMA_STATUS s = ima::check(id, LHBA);
    if (s != IMA_STATUS_SUCCESS) return s;
    Text name, secret;
    // The pair is checked before the group is looked up, so a bad record is refused without
    // reading the tree's properties.
    if (!caller_chap(*parms, name, secret)) return kRefused;
    uint32_t auth = 0;
    const uint32_t r = owner_auth(id, &auth);
    if (r != 0) return ErrorCheck(r);
    const char *level = level_text(level_word(*parms));
    // Mutual CHAP cannot be added at level "Prohibited", and set_mutual needs a text here because
    // it is told not to copy the level in force.
    if (level == nullptr || level_word(*parms) == IMA_VMW_CHAP_PROHIBITED) return kRefused;
    return set_mutual(auth, name, secret, level, false);
}

IMA_API IMA_STATUS IMA_VMW_SetMutualAuthParms(IMA_OID id, IMA_AUTHMETHOD method,
                                              const IMA_INITIATOR_AUTHPARMS *parms) {
    if (parms == nullptr || method != IMA_AUTHMETHOD_CHAP) return kRefused;
    const IMA_STATUS s = ima::check(id, ALL4);
    if (s != IMA_STATUS_SUCCESS) return s;
    const uint32_t level = level_word(*parms);
    Text name, secret;
    // "Prohibited" asks for removal, so the record need not hold a valid pair in that case.
    if (level != IMA_VMW_CHAP_PROHIBITED && !caller_chap(*parms, name, secret)) return kRefused;
    uint32_t auth = 0;
    uint32_t r = owner_auth(id, &auth);
    if (r != 0) return ErrorCheck(r);
    if (level == IMA_VMW_CHAP_PROHIBITED) {
        // Mutual CHAP switched off: the one-way pair stays in force.
        Text in_force;
        if ((r = read(auth, "AuthenticationMethod", in_force)) != 0) return ErrorCheck(r);
        // With "None" or one-way CHAP in force there is no mutual pair to drop, and the call
        // succeeds without a change.
        return in_force.is(kMutual) ? keep_one_way(auth) : IMA_STATUS_SUCCESS;
    }
    if (level_text(level) == nullptr) return kRefused;
    return set_mutual(auth, name, secret, level_text(level), false);
}

IMA_API IMA_STATUS IMA_SetMutualLocalAuthParms(IMA_OID id, IMA_AUTHMETHOD method,
                                               const IMA_INITIATOR_AUTHPARMS *parms, IMA_BOOL enable) {
    if (parms == nullptr || method != IMA_AUTHMETHOD_CHAP) return kRefused;
    uint32_t auth = 0;
    const IMA_STATUS s = checked_auth(id, LOCAL, &auth);
    if (s != IMA_STATUS_SUCCESS) return s;
    // Switching off here runs DeleteCHAP and does not go through keep_one_way, unlike the
    // "Prohibited" case of IMA_VMW_SetMutualAuthParms.
    if (enable != 1) return remove_chap(auth);
    Text name, secret, in_force;
    if (!caller_pair(*parms, name, secret)) return kRefused;
    const uint32_t r = read(auth, "AuthenticationMethod", in_force);
    if (r != 0) return ErrorCheck(r);
    // The caller gives no level in this call, so the one in force is copied.
    if (in_force.is(kOneWay) || in_force.is(kMutual)) return set_mutual(auth, name, secret, nullptr, true);
    ima::ChapDefaults defaults;
    ima::load_chap_defaults(defaults);
    // From here on the one-way side comes from the configured defaults and the mutual side from
    // the caller; without a default secret the first half is missing.
    if (defaults.secret.empty()) return kRefused;
    ChapParams params;
    params.p.set(1, kMutual);
    params.p.set(2, name.value);
    params.p.set(3, secret.value);
    params.p.set(4, defaults.name.c_str());
    params.p.set(5, defaults.secret.c_str());
    // set_mutual has a level in force to copy; this path has none and names one itself.
    params.p.set(6, "Required");
    return configure(auth, params);
}

IMA_API IMA_STATUS IMA_SetMutualLocalAuth(IMA_OID id, IMA_AUTHMETHOD method, IMA_BOOL enable) {
    if (method != IMA_AUTHMETHOD_CHAP) return kRefused;
    uint32_t auth = 0;
    const IMA_STATUS s = checked_auth(id, LOCAL, &auth);
    if (s != IMA_STATUS_SUCCESS) return s;
    Text in_force;
    if (enable != 1) return remove_chap(auth);
    const uint32_t r = read(auth, "AuthenticationMethod", in_force);
    if (r != 0) return ErrorCheck(r);
    // Starts from "None" or one-way CHAP only; a mutual pair already in force is not replaced by
    // the defaults.
    if (!in_force.is(kNone) && !in_force.is(kOneWay)) return kRefused;
    ima::ChapDefaults defaults;
    ima::load_chap_defaults(defaults);
    if (defaults.secret.empty()) return kRefused;
    // One default secret on both sides: ConfigureCHAP refuses equal secrets, and the refusal is the
    // answer.
    ChapParams params;
    params.p.set(1, kMutual);
    params.p.set(2, defaults.name.c_str());
    params.p.set(3, defaults.secret.c_str());
    params.p.set(4, defaults.name.c_str());
    params.p.set(5, defaults.secret.c_str());
    return configure(auth, params);
}

IMA_API IMA_STATUS IMA_RemoveLhbaMutualAuthParms(IMA_OID id, IMA_AUTHMETHOD method,
                                                 const IMA_INITIATOR_AUTHPARMS *parms) {
    // parms must be non-null, but its contents are not compared with the pair that is removed.
    if (parms == nullptr || method != IMA_AUTHMETHOD_CHAP) return kRefused;
    uint32_t auth = 0;
    Text in_force;
    const IMA_STATUS s = method_in_force(id, LHBA, &auth, in_force);
    if (s != IMA_STATUS_SUCCESS) return s;
    // Only the mutual pair goes; one-way CHAP stays as it was.
    return in_force.is(kMutual) ? keep_one_way(auth) : IMA_STATUS_SUCCESS;
}

IMA_API IMA_STATUS IMA_GetMutualLocalAuthParms(IMA_OID id, IMA_AUTHMETHOD method,
                                               IMA_INITIATOR_AUTHPARMS *parms) {
    if (parms == nullptr || method != IMA_AUTHMETHOD_CHAP) return kRefused;
    uint32_t auth = 0;
    const IMA_STATUS s = checked_auth(id, LOCAL, &auth);
    if (s != IMA_STATUS_SUCCESS) return s;
    // Cleared only after the id has passed, so a refused id leaves the caller's record untouched.
    std::memset(parms, 0, sizeof *parms);
    return hand_pair(auth, kInitiatorPair, kMutualRead, parms->chapParms);
}

IMA_API IMA_STATUS IMA_VMW_GetMutualAuthParms(IMA_OID id, IMA_AUTHMETHOD method,
                                              IMA_INITIATOR_AUTHPARMS *parms) {
    if (parms == nullptr || method != IMA_AUTHMETHOD_CHAP) return kRefused;
    std::memset(parms, 0, sizeof *parms);
    uint32_t auth = 0;
    Text in_force, level;
    IMA_STATUS s = method_in_force(id, ALL4, &auth, in_force);
    if (s != IMA_STATUS_SUCCESS) return s;
    if (!in_force.is(kMutual)) {
        // Without mutual CHAP the level word alone carries the answer, and the rest of the record
        // stays zero.
        set_level_word(*parms, IMA_VMW_CHAP_PROHIBITED);
        return IMA_STATUS_SUCCESS;
    }
    if ((s = hand_pair(auth, kInitiatorPair, kMutualRead, parms->chapParms)) != IMA_STATUS_SUCCESS) return s;
    const uint32_t r = read(auth, "CHAPParam", level);
    if (r != 0) return ErrorCheck(r);
    // Any text other than the first two is reported as DISCOURAGED.
    set_level_word(*parms, level.is("Required")    ? IMA_VMW_CHAP_REQUIRED
                           : level.is("Preferred") ? IMA_VMW_CHAP_PREFERRED
                                                   : IMA_VMW_CHAP_DISCOURAGED);
    return IMA_STATUS_SUCCESS;
}

IMA_API IMA_STATUS IMA_GetLhbaMutualAuthParmsList(IMA_OID id, IMA_AUTHMETHOD method,
                                                  IMA_VMW_MUTUAL_AUTHPARMS_LIST **list) {
    if (list == nullptr || method != IMA_AUTHMETHOD_CHAP) return kRefused;
    uint32_t auth = 0;
    Text in_force, name, secret;
    const IMA_STATUS s = method_in_force(id, LHBA, &auth, in_force);
    if (s != IMA_STATUS_SUCCESS) return s;
    const uint32_t r = read_pair(auth, kInitiatorPair, name, secret);
    if (r != 0) return ErrorCheck(r);
    // calloc gives the zeroed record that fill needs. The block goes to the caller through list,
    // which is set only on success.
    auto *made =
        static_cast<IMA_VMW_MUTUAL_AUTHPARMS_LIST *>(std::calloc(1, sizeof(IMA_VMW_MUTUAL_AUTHPARMS_LIST)));
    if (made == nullptr) return kRefused;
    made->count = 1;
    fill(made->parms[0].chapParms, name, secret, kOneWayRead);
    *list = made;
    return IMA_STATUS_SUCCESS;
}

}  // extern "C"
