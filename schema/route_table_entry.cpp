// One entry of an iSCSI function's IP route table as the route reader found it in the firmware. The
// values are stored by the reader; nothing here is writable and no entry is ever persistent.
#include "schema/constructors_iscsi.h"
#include "schema/iscsi_rows.h"

namespace toka::schema::iscsi {

namespace {

constexpr Child kRouteTableEntry[] = {
    prop("Destination", ACCESS_RO, VT_IPV4, "0.0.0.0", "", 0, 16, handle_internal_property,
         "Destination address of the route, dotted decimal."),
    prop("SubnetMask", ACCESS_RO, VT_MASK, "255.255.255.0", "", 0, 255, handle_internal_property,
         "Mask of the destination, dotted decimal."),
    prop("Gateway", ACCESS_RO, VT_IPV4, "0.0.0.0", "", 1, 64, handle_internal_property,
         "Gateway of the route, dotted decimal."),
};

constexpr InstanceTemplate kRouteTableEntryTemplate{
    "RouteTableEntry",
    "This group represents a route table entry in the Trivanta iSCSI initiator firmware. This entry is obtained by TOKA during initialization and cached in TOKA. The OEMXRRefreshRouteTableEntry command available in RouteTable group, has to be run to refresh the entries.",
    nullptr,
    1024,
    "Quilmar/iSCSIPhysicalHBA/Network/TCPIPConfiguration/RouteTable",
    kRouteTableEntry,
};

}  // namespace

}  // namespace toka::schema::iscsi

toka_node *initialize_RouteTableEntry(toka_node *parent, toka_node *creator, toka_node *action,
                                      action_param_block *params) {
    return toka::schema::build_instance(toka::schema::iscsi::kRouteTableEntryTemplate, parent, creator,
                                        action, params);
}
