// ConfigureCHAP and DeleteCHAP on the three owners of login options: the logical HBA, a SendTargets
// portal and a target. The six CHAP texts of the owner's record change in one rewrite of its file, and
// the cached values follow only once that rewrite succeeded, so neither a crash nor another process's
// login ever sees a new method with an old secret.
#include <cstring>
#include <string>

#include "backend/conversions.h"
#include "backend/host_services.h"
#include "backend/openiscsi_hooks.h"
#include "backend/toolkit.h"
#include "backend/tree_helpers.h"
#include "engine/status.h"
#include "iscsi/handlers.h"
#include "iscsi/login_option_store.h"
#include "iscsi/target_logins.h"

using namespace toka::iscsi;
using namespace toka::backend;

namespace {

enum class Owner { Initiator, Portal, Target };

struct Place {
    Owner kind;
    toka_node *owner;
};

bool place_of(toka_node *authentication, Place *p) {
    toka_node *options = authentication == nullptr ? nullptr : authentication->parent;
    if (options == nullptr || options->parent == nullptr || options->parent == options) return false;
    p->owner = options->parent;
    if (same_text(options->name, "InitiatorLoginOptions"))
        p->kind = Owner::Initiator;
    else if (same_text(options->name, "SendTargetPortalLoginOptions"))
        p->kind = Owner::Portal;
    else if (same_text(options->name, "TargetLoginOptions"))
        p->kind = Owner::Target;
    else
        return false;
    return true;
}

uint32_t write_texts(const Place &p, std::span<const TextValue> pairs) {
    switch (p.kind) {
        case Owner::Initiator:
            return write_initiator_texts(p.owner, pairs);
        case Owner::Portal:
            return write_portal_texts(p.owner, pairs);
        case Owner::Target:
            return write_target_texts(p.owner, pairs);
    }
    return 1;
}

// Rewrites the owner's record with the six texts, then caches them: 0, or 1 with its status.
uint32_t store_six(toka_node *authentication, const Place &p, const TextValue (&six)[6]) {
    if (write_texts(p, six) != 0) return name_failure(1, toka::status::SavedRecordsNotChanged);
    uint32_t failed = 0;
    for (const TextValue &t : six) failed |= set_prop_val(authentication, t.name, "%s", t.value.c_str());
    return failed != 0 ? fail(toka::status::SavedRecordsNotChanged) : 0;
}

// The software stack's copy of a portal's or a target's CHAP settings changes first: a stack that
// refuses leaves the tree and the record as they were. 0, or the hook's result with its status.
uint32_t call_software_stack(const Place &p, toka_node *authentication, bool configure) {
    if (OPEN_ISCSI_DRIVER_LOADED == 0 || p.kind == Owner::Initiator) return 0;
    const int32_t kind = p.kind == Owner::Portal ? 2 : 1;
    const int32_t result = configure ? TOKA_op_configure_chap(nullptr, authentication, kind, nullptr)
                                     : TOKA_op_delete_chap(nullptr, authentication, kind);
    return name_failure(static_cast<uint32_t>(result), toka::status::OpenIscsiUnsupported);
}

bool holds_separator(const char *text) {
    return std::strpbrk(text, ",\r\n") != nullptr;
}

// The secret rule: "0x" and 24 to 32 hexadecimal digits in an even number, or text of 12 to 16
// characters. 0, or 1 with the refusal's status.
uint32_t check_secret(const char *secret, const char *name) {
    const size_t length = std::strlen(secret);
    if (secret[0] == '0' && (secret[1] == 'x' || secret[1] == 'X')) {
        if (length < 26 || length > 34) {
            toka_set_status_fmt(toka::status::HexSecretLength, name);
            return 1;
        }
        if (is_hex(secret + 2, static_cast<int32_t>(length - 2)) == 0)
            return fail(toka::status::NotHexDigits);
        if ((length - 2) % 2 != 0) return fail(toka::status::HexSecretOddLength);
        return 0;
    }
    if (length < 12 || length > 16) {
        toka_set_status_fmt(toka::status::SecretLength, name);
        return 1;
    }
    return 0;
}

}  // namespace

uint32_t do_ConfigureCHAP(toka_node *group, toka_node *, char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    Place p;
    if (!place_of(group, &p)) return fail(toka::status::SavedRecordsNotChanged);
    const char *method = params[0], *initiator_name = params[1], *initiator_secret = params[2];
    const char *target_name = params[3], *target_secret = params[4];
    const bool mutual = same_text(method, "Mutual Chap");
    if (mutual && (initiator_name[0] == '\0' || initiator_secret[0] == '\0'))
        return fail(toka::status::MutualChapNeedsInitiator);
    if (check_secret(target_secret, "TargetSecret") != 0) return 1;
    // Told only once everything is stored, so that no failure on the way reads as this notice.
    const bool ignored = !mutual && (initiator_name[0] != '\0' || initiator_secret[0] != '\0');
    if (mutual && check_secret(initiator_secret, "InitiatorSecret") != 0) return 1;
    if (std::strcmp(initiator_secret, target_secret) == 0) return fail(toka::status::FwSameChapSecret);
    if (holds_separator(target_name) || holds_separator(target_secret) ||
        (mutual && (holds_separator(initiator_name) || holds_separator(initiator_secret))))
        return fail(toka::status::InvalidValue);
    const TextValue six[6] = {
        {"CHAPParam", params[5][0] != '\0' ? params[5] : "Prohibited"},
        {"AuthenticationMethod", method},
        {"TargetCHAPName", target_name},
        {"TargetSecret", target_secret},
        {"InitiatorCHAPName", mutual ? initiator_name : ""},
        {"InitiatorSecret", mutual ? initiator_secret : ""},
    };
    if (call_software_stack(p, group, true) != 0) return 1;
    if (store_six(group, p, six) != 0) return 1;
    if (p.kind == Owner::Target && reapply_session_authentication(p.owner) != 0)
        return name_failure(1, toka::status::LoginFailed);
    if (ignored) toka_set_status(toka::status::InitiatorChapIgnored);
    return 0;
}

uint32_t do_DeleteCHAP(toka_node *group, toka_node *, char[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    Place p;
    if (!place_of(group, &p)) return fail(toka::status::SavedRecordsNotChanged);
    if (call_software_stack(p, group, false) != 0) return 1;
    const TextValue six[6] = {
        {"AuthenticationMethod", "None"}, {"InitiatorCHAPName", ""}, {"InitiatorSecret", ""},
        {"TargetCHAPName", ""},           {"TargetSecret", ""},      {"CHAPParam", "Prohibited"},
    };
    uint32_t result = store_six(group, p, six);
    if (p.kind == Owner::Target && reapply_session_authentication(p.owner) != 0)
        result = name_failure(1, toka::status::LoginFailed);
    return result;
}
