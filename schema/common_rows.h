// Row builders shared by the templates of more than one part of the tree: value shapes that must read the
// same wherever they stand, and the rows every PCI function carries, iSCSI and NIC alike.
#pragma once

#include <cstdint>

#include "engine/tree.h"
#include "schema/template.h"

namespace toka::schema {

// ---- value shapes -------------------------------------------------------------------------------------

constexpr Child mac_address(const char *name, uint32_t access, prop_handler handler,
                            const char *description) {
    return prop(name, access, VT_STRING, "00:00:00:00:00:00", "", 17, 17, handler, description);
}

constexpr Child true_false(const char *name, uint32_t access, const char *def, prop_handler handler,
                           const char *description) {
    return prop(name, access, VT_LIST, def, "True,False", 4, 5, handler, description);
}

constexpr Child yes_no(const char *name, uint32_t access, const char *def, prop_handler handler,
                       const char *description) {
    return prop(name, access, VT_LIST, def, "Yes,No", 2, 3, handler, description);
}

// ---- rows of a PCI function ---------------------------------------------------------------------------

// A VPD is cut into segments because a value holds at most 256 characters.
constexpr Child vpd_segment(const char *name, const char *description) {
    return prop(name, ACCESS_RO, VT_STRING, "", "", 0, 256, handle_internal_property, description);
}

constexpr Child pci_id(const char *name, int32_t max, const char *description) {
    return prop(name, ACCESS_RO, VT_INTEGER, "0", "", 0, max, handle_internal_property, description);
}

// A speed the port reports: the function's port speed, or the link speed of the port's FCoE function.
constexpr Child link_speed(const char *name, prop_handler handler, const char *description) {
    return prop(name, ACCESS_RO, VT_LIST, "0 (Link Down)",
                "0 (Link Down),less than 1Mb,less than 1Gb,1Gb,10Gb,20Gb,25Gb,40Gb,100Gb", 3, 13, handler,
                description);
}

constexpr Child logical_link_status(prop_handler handler, const char *description) {
    return prop("LogicalLinkStatus", ACCESS_RO, VT_LIST, "Unknown", "Up,Down,Unknown", 2, 7, handler,
                description);
}

// The wake-on-LAN pair of a port in the NC-SI blocks: its switch (default "No") and its MAC address.
constexpr Child wol_enable(const char *name, uint32_t access, prop_handler handler, const char *description) {
    return yes_no(name, access, "No", handler, description);
}
constexpr Child wol_mac(const char *name, uint32_t access, prop_handler handler, const char *description) {
    return mac_address(name, access, handler, description);
}

}  // namespace toka::schema
