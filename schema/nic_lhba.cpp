// One SR-IOV virtual function of a NIC function, as the NIC driver reports it; meaningful only on
// hypervisors that support SR-IOV. The function's refresh rebuilds these from instance 0 up.
#include "adapter/handlers.h"
#include "schema/constructors_port.h"
#include "schema/port_rows.h"

namespace toka::schema {

namespace {

constexpr Child kNICLogicalHBA[] = {
    mac_address("MACAddress", ACCESS_RW, handle_niclogicalhba_macaddress,
                "Current MAC address of the virtual function."),
    prop("VLANID", ACCESS_RW, VT_INTEGER, "0", "", 0, 4094, handle_niclogicalhba_vlanid,
         "VLAN ID of the virtual function."),
    prop("LinkStatus", ACCESS_RO, VT_LIST, "Up", "Up,Down", 2, 7, handle_LinkStatus,
         "Whether the virtual function's link is up or down."),
    prop("TxRate", ACCESS_RW, VT_INTEGER, "100", "", 1, 10000, handle_niclogicalhba_txrate,
         "Transmit rate limit of the virtual function in Mbit/s."),
};

constexpr InstanceTemplate kNICLogicalHBATemplate{
    "NICLogicalHBA",
    "One SR-IOV virtual function of the NIC function.",
    nullptr,
    64,
    "Quilmar/NICPhysicalHBA",
    kNICLogicalHBA,
};

}  // namespace

}  // namespace toka::schema

toka_node *initialize_NICLogicalHBA(toka_node *parent, toka_node *creator, toka_node *action,
                                    action_param_block *params) {
    return toka::schema::build_instance(toka::schema::kNICLogicalHBATemplate, parent, creator, action,
                                        params);
}
