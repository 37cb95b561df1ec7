// The handlers of the login options and CHAP settings of the logical HBA, the SendTargets portals and
// the targets. A read loads the owner's record into all twelve cached values; a write rewrites the
// field in the owner's record first and changes the cache only once the record took it.
#include <cstring>
#include <string>

#include "backend/toolkit.h"
#include "backend/tree_helpers.h"
#include "engine/status.h"
#include "engine/tree.h"
#include "iscsi/handlers.h"
#include "iscsi/login_option_store.h"
#include "iscsi/login_texts.h"
#include "iscsi/target_logins.h"

namespace {

using namespace toka::iscsi;
using namespace toka::backend;

enum class Kind { Initiator, Portal, Target };

struct Place {
    toka_node *options = nullptr;  // the owner's login-options group
    toka_node *authentication = nullptr;
    toka_node *owner = nullptr;
};

bool place_of(toka_node *property, bool in_authentication, Place &place) {
    if (property == nullptr || property->parent == nullptr) return false;
    place.options = in_authentication ? property->parent->parent : property->parent;
    place.owner = place.options != nullptr ? place.options->parent : nullptr;
    place.authentication = authentication_group(place.options);
    return place.owner != nullptr && place.authentication != nullptr;
}

uint32_t read_owner(Kind kind, const Place &p) {
    switch (kind) {
        case Kind::Initiator:
            return TOKA_get_initiator_loginoptions(p.owner, p.options, p.authentication);
        case Kind::Portal:
            return TOKA_get_stploginoptions(p.owner, p.options, p.authentication);
        case Kind::Target:
            return TOKA_get_target_loginoptions(p.owner, p.options, p.authentication);
    }
    return 1;
}

// The record writers set no status of their own: a record that cannot be rewritten is named here.
uint32_t write_owner(Kind kind, const Place &p, const char *name, const char *value) {
    uint32_t result = 1;
    switch (kind) {
        case Kind::Initiator:
            result = TOKA_set_initiator_loginoptions(p.owner, p.options, p.authentication, name, value);
            break;
        case Kind::Portal:
            result = TOKA_set_stploginoptions(p.owner, p.options, p.authentication, name, value);
            break;
        case Kind::Target:
            result = TOKA_set_target_loginoptions(p.owner, p.options, p.authentication, name, value);
            break;
    }
    return toka::backend::name_failure(result, toka::status::SavedRecordsNotChanged);
}

// A digest and its level go together: the level may be Preferred only while the digest is on, and the
// digest may go back to None only once its level is no longer Preferred. 0 when the write may go on.
uint32_t digest_rule(toka_node *options, const char *name, const char *value) {
    struct Rule {
        const char *property, *value, *companion, *refused_when;
        const toka::status::Entry *status;
    };
    static constexpr Rule kRules[] = {
        {"HeaderParam", "Preferred", "HeaderDigest", "None", &toka::status::DigestLevelNeedsDigest},
        {"DataParam", "Preferred", "DataDigest", "None", &toka::status::DigestLevelNeedsDigest},
        {"HeaderDigest", "None", "HeaderParam", "Preferred", &toka::status::DigestHeldByLevel},
        {"DataDigest", "None", "DataParam", "Preferred", &toka::status::DigestHeldByLevel},
    };
    for (const Rule &rule : kRules) {
        if (!same_text(name, rule.property) || !same_text(value, rule.value)) continue;
        std::string companion;
        if (!read_property(options, rule.companion, companion)) return 1;
        if (!same_text(companion, rule.refused_when)) return 0;
        return fail(*rule.status);
    }
    return 0;
}

uint32_t serve(Kind kind, bool in_authentication, bool digest_rules, toka_node *property,
               char buffer[TOKA_VALUE_LEN], uint32_t op) {
    Place place;
    if (buffer == nullptr || !place_of(property, in_authentication, place)) return 1;
    if (op == TOKA_OP_GET) {
        if (read_owner(kind, place) != 0) return 1;
        copy_stored(property, buffer);
        return 0;
    }
    if (op != TOKA_OP_SET || in_authentication) return 0;
    char value[TOKA_VALUE_LEN];
    copy_value(value, buffer);
    if (digest_rules && digest_rule(place.options, property->name, value) != 0) return 1;
    if (write_owner(kind, place, property->name, value) != 0) return 1;
    if (SET_CACHE_PROP_VAL(property, "%s", value) < 0) return 1;
    if (kind == Kind::Target && reapply_session_authentication(place.owner) != 0) return 1;
    return 0;
}

}  // namespace

uint32_t handle_initiator_loginoptions(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op) {
    return serve(Kind::Initiator, false, true, property, buffer, op);
}

uint32_t handle_authentication_initiator_loginoptions(toka_node *property, char buffer[TOKA_VALUE_LEN],
                                                      uint32_t op) {
    return serve(Kind::Initiator, true, false, property, buffer, op);
}

uint32_t handle_stploginoptions(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op) {
    return serve(Kind::Portal, false, true, property, buffer, op);
}

uint32_t handle_authentication_stploginoptions(toka_node *property, char buffer[TOKA_VALUE_LEN],
                                               uint32_t op) {
    return serve(Kind::Portal, true, false, property, buffer, op);
}

uint32_t handle_target_loginoptions(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op) {
    return serve(Kind::Target, false, true, property, buffer, op);
}

uint32_t handle_authentication_target_loginopts(toka_node *property, char buffer[TOKA_VALUE_LEN],
                                                uint32_t op) {
    return serve(Kind::Target, true, false, property, buffer, op);
}

extern "C" uint32_t handle_target_loginopts(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op) {
    if (op != TOKA_OP_SET) return serve(Kind::Target, false, false, property, buffer, op);
    Place place;
    if (buffer == nullptr || !place_of(property, false, place)) return 1;
    char value[TOKA_VALUE_LEN];
    copy_value(value, buffer);
    if (write_owner(Kind::Target, place, property->name, value) != 0) return 1;
    SET_CACHE_PROP_VAL(property, "%s", value);
    return toka::iscsi::reapply_session_authentication(place.owner);
}
