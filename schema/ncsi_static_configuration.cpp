// The out-of-box NC-SI settings written once at manufacturing, shown for diagnosis.
#include "adapter/handlers.h"
#include "schema/common_rows.h"
#include "schema/constructors_adapter.h"
#include "schema/template.h"

namespace toka::schema {
namespace {

// The rows repeat the names of the dynamic block, so a client can compare a factory value with its
// override one by one; PortSwap is the exception and exists here alone. Every row is read-only, so
// this table offers no way to change the factory values. The bounds 2 and 3 of PortSwap are the
// lengths of "No" and "Yes".
constexpr Child kNCSIStaticConfiguration[] = {
    prop("PortSwap", ACCESS_RO, VT_LIST, "No", "Yes,No", 2, 3, handle_ncsi_static_configuration,
         "State of the controller's port-swap feature."),
    wol_enable("EnableWOLPort0", ACCESS_RO, handle_ncsi_static_configuration,
               "Whether wake on LAN is enabled for port 0."),
    wol_mac(
        "Port0MAC", ACCESS_RO, handle_ncsi_static_configuration,
        "MAC address port 0 answers to in a wake-on-LAN magic packet, \"%02x:%02x:%02x:%02x:%02x:%02x\"."),
    wol_enable("EnableWOLPort1", ACCESS_RO, handle_ncsi_static_configuration,
               "Whether wake on LAN is enabled for port 1."),
    wol_mac(
        "Port1MAC", ACCESS_RO, handle_ncsi_static_configuration,
        "MAC address port 1 answers to in a wake-on-LAN magic packet, \"%02x:%02x:%02x:%02x:%02x:%02x\"."),
    prop("MgmtVLANId", ACCESS_RO, VT_INTEGER, "0", "", 0, 4095, handle_ncsi_static_configuration,
         "VLAN id the NC-SI protocol uses."),
};

// It shares the parent path of the dynamic block, so the two nodes are siblings and their names
// must stay different.
constexpr InstanceTemplate kNCSIStaticConfigurationTemplate{
    "NCSIStaticConfiguration", "The NC-SI settings written at manufacturing.", nullptr, 1, "Quilmar/NCSI",
    kNCSIStaticConfiguration,
};

}  // namespace
}  // namespace toka::schema

// Same signature as the other initialize functions, with the template as the one difference.
toka_node *initialize_NCSIStaticConfiguration(toka_node *parent, toka_node *creator, toka_node *action,
                                              action_param_block *params) {
    // Passes the constant template first, then the caller's arguments unchanged.
    return toka::schema::build_instance(toka::schema::kNCSIStaticConfigurationTemplate, parent, creator,
                                        action, params);
}
