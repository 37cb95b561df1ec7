// One iSNS server an iSCSI function knows, as the firmware's discovery parameters report it. Its reader
// always names an action of the iSNS group as the creating action, so every instance is persistent and
// remembers the address and port it was made for.
#include "schema/constructors_iscsi.h"
#include "schema/iscsi_rows.h"

namespace toka::schema::iscsi {

namespace {

constexpr Child kiSNSServer[] = {
    prop("IPAddress", ACCESS_RO, VT_IPV4, "0.0.0.0", "", 0, 0, handle_internal_property,
         "Address of the iSNS server (IPv4 or IPv6)."),
    prop("PortNumber", ACCESS_RO, VT_INTEGER, "3205", "", 1024, 65535, handle_internal_property,
         "TCP port of the iSNS server."),
};

constexpr InstanceTemplate kiSNSServerTemplate{
    "iSNSServer",
    "An iSNS server the function uses for discovery.",
    nullptr,
    4,
    "Quilmar/iSCSIPhysicalHBA/iSNS",
    kiSNSServer,
};

}  // namespace

}  // namespace toka::schema::iscsi

toka_node *initialize_iSNSServer(toka_node *parent, toka_node *creator, toka_node *action,
                                 action_param_block *params) {
    return toka::schema::build_instance(toka::schema::iscsi::kiSNSServerTemplate, parent, creator, action,
                                        params);
}
