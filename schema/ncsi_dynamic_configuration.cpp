// The user's NC-SI settings, which override the static block; each write goes to the adapter.
#include "adapter/handlers.h"
#include "schema/common_rows.h"
#include "schema/constructors_adapter.h"
#include "schema/template.h"

namespace toka::schema {
namespace {

// Five writable rows share one handler, which must tell them apart by property. The MAC text has
// 17 characters: six pairs of digits and five separators, 12 + 5. The VLAN bound 4095 is the
// largest value of a 12-bit VLAN id.
constexpr Child kNCSIDynamicConfiguration[] = {
    wol_enable("EnableWOLPort0", ACCESS_RW, handle_ncsi_dynamic_configuration, "Wake on LAN for port 0."),
    wol_mac("Port0MAC", ACCESS_RW, handle_ncsi_dynamic_configuration,
            "Wake-on-LAN MAC address of port 0, 17 characters."),
    wol_enable("EnableWOLPort1", ACCESS_RW, handle_ncsi_dynamic_configuration, "Wake on LAN for port 1."),
    wol_mac("Port1MAC", ACCESS_RW, handle_ncsi_dynamic_configuration,
            "Wake-on-LAN MAC address of port 1, 17 characters."),
    prop("MgmtVLANId", ACCESS_RW, VT_INTEGER, "0", "", 0, 4095, handle_ncsi_dynamic_configuration,
         "VLAN id of the NC-SI protocol, 0 to 4095."),
};

// A single instance without a refresh callback: its rows are fixed, and their handler supplies the
// values.
constexpr InstanceTemplate kNCSIDynamicConfigurationTemplate{
    "NCSIDynamicConfiguration",
    "The user's NC-SI settings, which override those written at manufacturing.",
    nullptr,
    1,
    "Quilmar/NCSI",
    kNCSIDynamicConfiguration,
};

}  // namespace
}  // namespace toka::schema

// Builds the writable counterpart of the NCSIStaticConfiguration node under the same parent path.
toka_node *initialize_NCSIDynamicConfiguration(toka_node *parent, toka_node *creator, toka_node *action,
                                               action_param_block *params) {
    // The builder's result goes straight back to the caller, unchecked.
    return toka::schema::build_instance(toka::schema::kNCSIDynamicConfigurationTemplate, parent, creator,
                                        action, params);
}
