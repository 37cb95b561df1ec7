// Row builders shared by the port and NIC-function templates.
//
// The DCBX features come in three views of one setting: what the administrator asks for, what the peer
// advertised and what is in effect. The same flag appears in several views and several features, so each
// such row is made by one helper that takes the view and the feature's handler; only the administrator's
// view is writable.
#pragma once

#include <cstdint>

#include "engine/tree.h"
#include "schema/common_rows.h"
#include "schema/template.h"

namespace toka::schema {

enum class Side : uint8_t { Administrator, Peer, Operational };

constexpr uint32_t access_for(Side side) {
    return side == Side::Administrator ? ACCESS_RW : ACCESS_RO;
}

// ---- value shapes used throughout the port and NIC subtrees -----------------------------------------

constexpr Child enabled_disabled(const char *name, uint32_t access, const char *def, prop_handler handler,
                                 const char *description) {
    return prop(name, access, VT_LIST, def, "Enabled,Disabled", 7, 8, handler, description);
}

// A protocol counter of LLDP or DCBX.
constexpr Child counter(const char *name, prop_handler handler, const char *description) {
    return prop(name, ACCESS_RO, VT_INTEGER, "0", "", 0, 2147483647, handler, description);
}

// A set of the eight priorities as text, bit n standing for priority n ("0x88" or "136").
constexpr Child priority_bit_map(const char *name, uint32_t access, prop_handler handler,
                                 const char *description) {
    return prop(name, access, VT_STRING, "0", "", 1, 4, handler, description);
}

// ---- the flags of a DCBX feature, by view ---------------------------------------------------------

constexpr Child feature_advertise(Side side, prop_handler handler) {
    return yes_no(
        "Advertise", access_for(side), "Yes", handler,
        side == Side::Administrator
            ? "With Yes the adapter advertises this setting and processes the matching TLVs it receives from the switch; with No it neither advertises it nor heeds received ones."
            : "Whether the peer advertises this setting.");
}

// The administrator's PFC and QCN start disabled; every other feature starts enabled.
constexpr Child feature_enabled(Side side, const char *def, prop_handler handler) {
    return yes_no("Enabled", access_for(side), def, handler,
                  side == Side::Administrator ? "Whether the feature is to be enabled on the adapter."
                                              : "Whether the feature is enabled on the peer.");
}

constexpr Child feature_willing(Side side, prop_handler handler) {
    return yes_no(
        "Willing", access_for(side), "Yes", handler,
        side == Side::Administrator
            ? "Whether the adapter accepts this setting from the switch; with No the administrator's values apply locally."
            : "Whether the peer accepts this setting from the adapter.");
}

constexpr Child feature_error(prop_handler handler) {
    return yes_no("Error", ACCESS_RO, "Yes", handler,
                  "Whether an error occurred while the setting was synchronised with the peer.");
}

constexpr Child feature_synced(prop_handler handler) {
    return yes_no("Synced", ACCESS_RO, "Yes", handler,
                  "Whether the setting is synchronised between the adapter and the peer.");
}

constexpr Child feature_operational_mode(const char *def, prop_handler handler) {
    return true_false("OperationalMode", ACCESS_RO, def, handler,
                      "Whether the feature is in operation on the adapter.");
}

}  // namespace toka::schema
