// Row builders shared by the iSCSI templates.
//
// The initiator, every target and every SendTargets portal carry the same six configured login options
// and the same CHAP settings with their two actions; sessions and connections repeat the iSCSI login
// keys once more as negotiated or requested values. Each such row is made here once, with the handler
// of the place it stands in, so the places cannot drift apart.
#pragma once

#include <array>
#include <cstdint>

#include "engine/tree.h"
#include "iscsi/handlers.h"
#include "schema/common_rows.h"
#include "schema/template.h"

namespace toka::schema::iscsi {

// ---- value shapes -----------------------------------------------------------------------------------

// The boolean lists of the session and the logical HBA put "False" first.
constexpr Child false_true(const char *name, uint32_t access, prop_handler handler, const char *description) {
    return prop(name, access, VT_LIST, "False", "False,True", 4, 5, handler, description);
}

// ---- iSCSI login keys ---------------------------------------------------------------------------------

constexpr Child yes_no_key(const char *name, uint32_t access, prop_handler handler, const char *description) {
    return prop(name, access, VT_LIST, "Yes", "Yes,No", 0, 3, handler, description);
}

constexpr Child digest_key(const char *name, uint32_t access, prop_handler handler, const char *description) {
    return prop(name, access, VT_LIST, "None", "None,CRC32C", 4, 6, handler, description);
}

constexpr Child digest_level(const char *name, prop_handler handler, const char *description) {
    return prop(name, ACCESS_RW, VT_LIST, "Prohibited", "Prohibited,Preferred", 9, 10, handler, description);
}

constexpr Child chap_method(prop_handler handler, const char *description) {
    return prop("AuthenticationMethod", ACCESS_RO, VT_LIST, "None", "None,Mutual CHAP,One-Way CHAP", 4, 12,
                handler, description);
}

// The login options configured for the initiator, a target or a SendTargets portal. InitialR2T is shown
// but not offered for writing; the digest levels depend on their digests, which the handler enforces.
constexpr std::array<Child, 6> login_option_rows(prop_handler handler) {
    return {
        yes_no_key("InitialR2T", ACCESS_RO, handler,
                   "Whether the initiator waits for the target's R2T before it sends data."),
        yes_no_key("ImmediateData", ACCESS_RW, handler,
                   "Whether unsolicited data may be appended to a command."),
        digest_key("HeaderDigest", ACCESS_RW, handler, "Header digest offered at login."),
        digest_key("DataDigest", ACCESS_RW, handler, "Data digest offered at login."),
        digest_level(
            "HeaderParam", handler,
            "This property specifies the HeaderDigest level at login. This property can be set to Preferred only if the HeaderDigest is set to a non default value."),
        digest_level(
            "DataParam", handler,
            "This property specifies the DataDigest level at login. This property can be set to Preferred only if the DataDigest is set to a non default value."),
    };
}

// ---- CHAP ---------------------------------------------------------------------------------------------

constexpr char kInitiatorSecretDescription[] =
    "CHAP secret of the initiator, used with mutual CHAP. If in string format, it must be at least 12 but not more than 16 bytes long where 1 character equals 1 byte. If in hex format, it must be at least 12 but not more than 16 bytes long where 2 characters equals 1 byte, excluding 0x.";
constexpr char kTargetSecretDescription[] =
    "CHAP secret of the target, required for both CHAP methods. If in string format, it must be at least 12 but not more than 16 bytes long where 1 character equals 1 byte. If in hex format, it must be at least 12 but not more than 16 bytes long where 2 characters equals 1 byte, excluding 0x.";
constexpr char kChapLevelDescription[] =
    "This property specifies the CHAP level at login. Prohibited indicates there is no CHAP configured - None always. Discouraged indicates priority at login using None first and then using CHAP. Preferred indicates priority at login using CHAP first and then using None. Required indicates login using any CHAP authentication given by the user.";

struct CredentialHandlers {
    prop_handler method;
    prop_handler initiator_name;
    prop_handler initiator_secret;
    prop_handler target_name;
    prop_handler target_secret;
};

// Method, names and secrets, all read-only: only ConfigureCHAP and DeleteCHAP change them. The secrets
// are never shown, saved or logged.
constexpr std::array<Child, 5> chap_credential_rows(const CredentialHandlers &h) {
    return {
        chap_method(h.method, "CHAP method of the login."),
        prop("InitiatorCHAPName", ACCESS_RO, VT_STRING, "", "", 1, 256, h.initiator_name,
             "CHAP user name of the initiator, used with mutual CHAP."),
        prop("InitiatorSecret", ACCESS_RO, VT_STRING, "", "", 12, 34, h.initiator_secret,
             kInitiatorSecretDescription, PROP_SECRET),
        prop("TargetCHAPName", ACCESS_RO, VT_STRING, "", "", 1, 256, h.target_name,
             "CHAP user name of the target, required for both CHAP methods."),
        prop("TargetSecret", ACCESS_RO, VT_STRING, "", "", 12, 34, h.target_secret, kTargetSecretDescription,
             PROP_SECRET),
    };
}

constexpr Child chap_level(prop_handler handler) {
    return prop("CHAPParam", ACCESS_RO, VT_LIST, "Prohibited", "Prohibited,Discouraged,Preferred,Required", 4,
                11, handler, kChapLevelDescription);
}

// The parameters offer neither "None" nor "Prohibited": CHAP is switched off by DeleteCHAP only.
constexpr action_object configure_chap_object() {
    return action_object_of(
        do_ConfigureCHAP,
        {parameter("AuthenticationMethod", true, VT_LIST, "Mutual CHAP,One-Way CHAP", 4, 12,
                   "CHAP method to use: Mutual CHAP or One-Way CHAP."),
         parameter("InitiatorCHAPName", false, VT_STRING, "", 0, 256,
                   "CHAP user name of the initiator; required for Mutual CHAP, ignored for One-Way CHAP."),
         parameter("InitiatorSecret", false, VT_STRING, "", 0, 256, kInitiatorSecretDescription),
         parameter("TargetCHAPName", true, VT_STRING, "", 1, 256, "CHAP user name of the target."),
         parameter("TargetSecret", true, VT_STRING, "", 12, 34, kTargetSecretDescription),
         parameter("CHAPParam", false, VT_LIST, "Discouraged,Preferred,Required", 4, 11,
                   "CHAP level at login: Discouraged, Preferred or Required; Prohibited when not given.")});
}

constexpr action_object delete_chap_object() {
    return action_object_of(do_DeleteCHAP);
}

// The Authentication group of a configurable login-options group: the credentials, the level and the
// two actions of that place.
constexpr std::array<Child, 8> chap_rows(const CredentialHandlers &h, prop_handler level,
                                         const action_object &configure, const action_object &remove) {
    const std::array<Child, 5> credentials = chap_credential_rows(h);
    return {
        credentials[0],
        credentials[1],
        credentials[2],
        credentials[3],
        credentials[4],
        chap_level(level),
        action(
            "ConfigureCHAP", configure,
            "Configures CHAP for the login: method, names, secrets and level. Switching CHAP off is done with DeleteCHAP."),
        action("DeleteCHAP", remove,
               "Switches CHAP off: method None, empty names and secrets, level Prohibited."),
    };
}

}  // namespace toka::schema::iscsi
