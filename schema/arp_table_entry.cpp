// One entry of an iSCSI function's ARP table as the ARP reader found it in the firmware. The reader
// stores the address and the MAC address (bytes separated by "-"); the template default uses ":".
#include "schema/constructors_iscsi.h"
#include "schema/iscsi_rows.h"

namespace toka::schema::iscsi {

namespace {

constexpr Child kARPTableEntry[] = {
    prop("IPAddress", ACCESS_RO, VT_IPV4, "0.0.0.0", "", 0, 16, handle_internal_property,
         "IP address of the entry, dotted decimal."),
    mac_address("MACAddress", ACCESS_RO, handle_internal_property, "Hardware address of the entry."),
};

constexpr InstanceTemplate kARPTableEntryTemplate{
    "ARPTableEntry",
    "This group instance corresponds to a ARP Table Entry for the Trivanta iSCSI initiator firmware. This entry is obtained by TOKA during initialization and cached in TOKA. OEMXRRefreshARPTableEntry command, available in ARPTable group, has to be run to refresh the entries.",
    nullptr,
    64,
    "Quilmar/iSCSIPhysicalHBA/Network/TCPIPConfiguration/ARPTable",
    kARPTableEntry,
};

}  // namespace

}  // namespace toka::schema::iscsi

toka_node *initialize_ARPTableEntry(toka_node *parent, toka_node *creator, toka_node *action,
                                    action_param_block *params) {
    return toka::schema::build_instance(toka::schema::iscsi::kARPTableEntryTemplate, parent, creator, action,
                                        params);
}
