// The network side of an iSCSI function: its IPv4 interface with the route and ARP tables and the IPv6
// configuration, and its NIC-level state with the vNIC settings. Every group here is static; the route
// and ARP entries are instance groups that the table readers add below RouteTable and ARPTable.
#include "adapter/handlers.h"
#include "iscsi/handlers.h"
#include "port/handlers.h"
#include "schema/iscsi_rows.h"
#include "schema/iscsi_subgroups.h"

using toka::schema::action_object_of;
using toka::schema::parameter;

// ---- action objects -----------------------------------------------------------------------------

constexpr action_object
    ROOT_Quilmar_iSCSIPhysicalHBA_Network_TCPIPConfiguration_RouteTable_AddRouteTableEntry_action =
        action_object_of(
            do_AddRouteTableEntry,
            {parameter("Destination", true, VT_IPV4, "", 0, 16, "Destination address of the route."),
             parameter("SubnetMask", true, VT_MASK, "", 0, 255, "Subnet mask of the destination."),
             parameter("Gateway", true, VT_IPV4, "", 1, 64,
                       "Gateway through which the destination is reached.")});

// The bounds 0 to 1023 match the limit of 1024 RouteTableEntry groups, counted from 0; change the
// two together. The route is chosen by instance number, not by address, so the number has to come
// from the table as it now stands: the table is read again after each deletion and entries may
// then be numbered differently.
constexpr action_object
    ROOT_Quilmar_iSCSIPhysicalHBA_Network_TCPIPConfiguration_RouteTable_DeleteRouteTableEntry_action =
        action_object_of(do_DeleteRouteTableEntry,
                         {parameter("InstanceNumber", true, VT_INTEGER, "", 0, 1023,
                                    "Instance number of the RouteTableEntry to delete.")});

// Takes no parameters, as the place of the action in the tree already says which function's table
// is meant.
constexpr action_object
    ROOT_Quilmar_iSCSIPhysicalHBA_Network_TCPIPConfiguration_RouteTable_RefreshRouteTableEntry_action =
        action_object_of(do_RefreshRouteTableEntry);

// The hardware address must have exactly 17 characters: six pairs of digits make 12 and the
// separators add 5. A form without leading zeros, such as one digit per byte, is therefore too
// short. The longest dotted-decimal IPv4 address has 15 characters and fits the limit of 16.
constexpr action_object
    ROOT_Quilmar_iSCSIPhysicalHBA_Network_TCPIPConfiguration_ARPTable_AddARPTableEntry_action = action_object_of(
        do_AddARPTableEntry,
        {parameter("IPAddress", true, VT_IPV4, "", 0, 16, "IP address of the new entry."),
         parameter(
             "MACAddress", true, VT_STRING, "", 17, 17,
             "Hardware address of the new entry, six two-digit hexadecimal bytes separated by \":\" or \"-\".")});

// The bounds 0 to 63 follow from the limit of 64 ARPTableEntry groups. As with routes, take the
// number from the current table, not from one read before an earlier change.
constexpr action_object
    ROOT_Quilmar_iSCSIPhysicalHBA_Network_TCPIPConfiguration_ARPTable_DeleteARPTableEntry_action =
        action_object_of(do_DeleteARPTableEntry,
                         {parameter("InstanceNumber", true, VT_INTEGER, "", 0, 63,
                                    "Instance number of the ARPTableEntry to delete.")});

// The tree holds the entries as they were last read, and ARP entries can come and go without any
// action here; this brings the tree up to date without changing the firmware's table.
constexpr action_object
    ROOT_Quilmar_iSCSIPhysicalHBA_Network_TCPIPConfiguration_ARPTable_RefreshARPTableEntry_action =
        action_object_of(do_RefreshARPTableEntry);

// Clearing the gateway has an action of its own because a write to the DefaultGateway row puts
// another gateway in its place.
constexpr action_object ROOT_Quilmar_iSCSIPhysicalHBA_Network_TCPIPConfiguration_DeleteDefaultGateway_action =
    action_object_of(do_DeleteDefaultGateway);

// Needs no address, since the DHCP server supplies it. While DHCP is on, ConfigureIPAddress and
// DeleteDefaultGateway are refused, so a caller who wants to use either must turn it off first.
constexpr action_object ROOT_Quilmar_iSCSIPhysicalHBA_Network_TCPIPConfiguration_DHCPEnable_action =
    action_object_of(do_DHCPEnable);

// To move a port from DHCP to a static address, run this first and ConfigureIPAddress second. The
// other order fails twice over: the address is refused while DHCP is on, and this action clears
// the address and mask.
constexpr action_object ROOT_Quilmar_iSCSIPhysicalHBA_Network_TCPIPConfiguration_DHCPDisable_action =
    action_object_of(do_DHCPDisable);

// Plain strings: the handler checks the address and mask forms itself and accepts "0.0.0.0" for either.
constexpr action_object ROOT_Quilmar_iSCSIPhysicalHBA_Network_TCPIPConfiguration_ConfigureIPAddress_action =
    action_object_of(do_ConfigureIPAddress,
                     {parameter("IPAddress", true, VT_STRING, "", 0, 16,
                                "IPv4 address of the port in dotted decimal, or 0.0.0.0 to clear it."),
                      parameter("SubnetMask", true, VT_STRING, "", 0, 16,
                                "Subnet mask of the port in dotted decimal, or 0.0.0.0 to clear it.")});

// A VLAN ID has 12 bits, of which the highest value, 4095, is reserved, hence the limit of 4094;
// the priority has 3 bits, hence 7. Priority is optional: VLANId 100 given alone tags the traffic
// with VLAN 100 at priority 0.
constexpr action_object ROOT_Quilmar_iSCSIPhysicalHBA_Network_TCPIPConfiguration_ConfigureVLAN_action =
    action_object_of(
        do_ConfigureVLAN,
        {parameter("VLANId", true, VT_INTEGER, "", 0, 4094, "VLAN ID to tag the traffic with."),
         parameter("Priority", false, VT_INTEGER, "", 0, 7, "VLAN priority; 0 when not given.")});

// Tagging is turned off here and not through ConfigureVLAN, whose range accepts 0 as an ordinary
// VLAN ID.
constexpr action_object ROOT_Quilmar_iSCSIPhysicalHBA_Network_TCPIPConfiguration_VLANDisable_action =
    action_object_of(do_VLANDisable);

// The bounds differ from the 0 to 16 of the IPv4-only parameters because this address may also be
// IPv6, which takes up to 39 characters when written in full.
constexpr action_object ROOT_Quilmar_iSCSIPhysicalHBA_Network_TCPIPConfiguration_Ping_action =
    action_object_of(do_Ping,
                     {parameter("IPAddress", true, VT_IPV4, "", 0, 0, "IPv4 or IPv6 address to ping.")});

constexpr action_object
    ROOT_Quilmar_iSCSIPhysicalHBA_Network_TCPIPConfiguration_IPv6Configuration_DeleteDefaultIPv6Gateway_action =
        action_object_of(do_DeleteDefaultIPv6Gateway);

// Type is required, so a caller has to choose between the two ways of assignment. The bounds are
// text lengths, and both names have 4 characters. Addresses set earlier with ConfigureIPv6Address
// are replaced.
constexpr action_object
    ROOT_Quilmar_iSCSIPhysicalHBA_Network_TCPIPConfiguration_IPv6Configuration_AutoAssignEnable_action =
        action_object_of(do_AutoAssignEnable, {parameter("Type", true, VT_LIST, "Auto,DHCP", 1, 4,
                                                         "How the addresses are assigned: Auto or DHCP.")});

constexpr action_object
    ROOT_Quilmar_iSCSIPhysicalHBA_Network_TCPIPConfiguration_IPv6Configuration_AutoAssignDisable_action =
        action_object_of(do_AutoAssignDisable);

// One action serves three rows of the IPv6Configuration group: type 0 sets
// InitiatorLinkLocalAddress, 1 sets InitiatorRoutableAddress1 and 2 sets
// InitiatorRoutableAddress2. The bounds of 1 and 1 fit these one-digit names. The address limit of
// 50 is the same as in the rows that show the result.
constexpr action_object
    ROOT_Quilmar_iSCSIPhysicalHBA_Network_TCPIPConfiguration_IPv6Configuration_ConfigureIPv6Address_action =
        action_object_of(
            do_ConfigureIPv6Address,
            {parameter(
                 "AddressType", true, VT_LIST, "0,1,2", 1, 1,
                 "Address to configure: 0 the link-local address, 1 routable address 1, 2 routable address 2."),
             parameter("IPAddress", true, VT_STRING, "", 1, 50, "The IPv6 address.")});

// Concerns the values behind PortMaxSpeed, MaxMTUSize and PermanentMACAddress. The current speed
// and link state have handlers of their own and are not part of this refresh.
constexpr action_object ROOT_Quilmar_iSCSIPhysicalHBA_Network_NICConfiguration_RefreshNICConfig_action =
    action_object_of(do_RefreshNICConfig);

namespace toka::schema::iscsi {

namespace {

// Each row pairs the name shown in the tree with an action object that carries the handler and
// parameters. The compiler does not check that the two belong together: a row given the wrong
// object would still build and would run another action.
constexpr Child kRouteTable[] = {
    action("AddRouteTableEntry",
           ROOT_Quilmar_iSCSIPhysicalHBA_Network_TCPIPConfiguration_RouteTable_AddRouteTableEntry_action,
           "Adds a static route to the firmware's route table and re-reads the table."),
    action(
        "DeleteRouteTableEntry",
        ROOT_Quilmar_iSCSIPhysicalHBA_Network_TCPIPConfiguration_RouteTable_DeleteRouteTableEntry_action,
        "Deletes the route of the given RouteTableEntry instance from the firmware and re-reads the table."),
    action("RefreshRouteTableEntry",
           ROOT_Quilmar_iSCSIPhysicalHBA_Network_TCPIPConfiguration_RouteTable_RefreshRouteTableEntry_action,
           "Re-reads the route table from the firmware."),
};

// Adding and deleting change the firmware first and then read the table back, so the entries below
// this group show what the firmware holds, not what was asked for.
constexpr Child kARPTable[] = {
    action("AddARPTableEntry",
           ROOT_Quilmar_iSCSIPhysicalHBA_Network_TCPIPConfiguration_ARPTable_AddARPTableEntry_action,
           "Adds an entry to the firmware's ARP table and re-reads the table."),
    action("DeleteARPTableEntry",
           ROOT_Quilmar_iSCSIPhysicalHBA_Network_TCPIPConfiguration_ARPTable_DeleteARPTableEntry_action,
           "Deletes the given ARPTableEntry instance from the firmware's ARP table and re-reads the table."),
    action("RefreshARPTableEntry",
           ROOT_Quilmar_iSCSIPhysicalHBA_Network_TCPIPConfiguration_ARPTable_RefreshARPTableEntry_action,
           "Re-reads the ARP table from the firmware."),
};

// Covers the read-only addresses only, as the access is fixed here; DefaultIPv6Gateway is writable
// and so repeats the same default and bounds in its own row. Change those in both places. The type
// is a string because VT_IPV4 is the type used for IPv4 rows.
constexpr Child ipv6_address(const char *name, prop_handler handler, const char *description) {
    return prop(name, ACCESS_RO, VT_STRING, "fe80::0", "", 1, 50, handler, description);
}

// Both routable addresses share one handler, which has to tell the two rows apart itself. The
// addresses are read-only rows and change through the actions below them, while the gateway is
// changed by writing its row.
constexpr Child kIPv6Configuration[] = {
    prop(
        "IPv6State", ACCESS_RO, VT_LIST, "N/A", "N/A,AutoAssign,Static", 3, 10, handle_IPv6State,
        "How the IPv6 addresses are assigned: AutoAssign, DHCP or Static; N/A where the adapter has no IPv6."),
    ipv6_address("InitiatorLinkLocalAddress", handle_InitiatorLinkLocalAddress,
                 "Link-local IPv6 address of the port."),
    ipv6_address("InitiatorRoutableAddress1", handle_InitiatorRoutableAddress,
                 "First routable IPv6 address of the port."),
    ipv6_address("InitiatorRoutableAddress2", handle_InitiatorRoutableAddress,
                 "Second routable IPv6 address of the port."),
    prop("DefaultIPv6Gateway", ACCESS_RW, VT_STRING, "fe80::0", "", 1, 50, handle_DefaultIPv6Gateway,
         "Default IPv6 gateway of the port; a write replaces the gateway in the firmware."),
    action(
        "DeleteDefaultIPv6Gateway",
        ROOT_Quilmar_iSCSIPhysicalHBA_Network_TCPIPConfiguration_IPv6Configuration_DeleteDefaultIPv6Gateway_action,
        "Deletes the default IPv6 gateway."),
    action("AutoAssignEnable",
           ROOT_Quilmar_iSCSIPhysicalHBA_Network_TCPIPConfiguration_IPv6Configuration_AutoAssignEnable_action,
           "Lets the firmware assign the IPv6 addresses automatically, replacing the static ones."),
    action(
        "AutoAssignDisable",
        ROOT_Quilmar_iSCSIPhysicalHBA_Network_TCPIPConfiguration_IPv6Configuration_AutoAssignDisable_action,
        "Stops the automatic assignment of IPv6 addresses."),
    action(
        "ConfigureIPv6Address",
        ROOT_Quilmar_iSCSIPhysicalHBA_Network_TCPIPConfiguration_IPv6Configuration_ConfigureIPv6Address_action,
        "Sets the link-local or one of the routable IPv6 addresses statically."),
};

// The three nested tables must be defined above, since group rows refer to them. Address and mask
// are read-only here because ConfigureIPAddress sets them as a pair; of the properties, only
// DefaultGateway can be written directly. VLANId may be empty, so code that needs a number should
// look at VLANEnabled first.
constexpr Child kTCPIPConfiguration[] = {
    group("RouteTable", "The firmware's IP route table of this function.", kRouteTable),
    group("ARPTable", "The firmware's ARP table of this function.", kARPTable),
    prop("VLANId", ACCESS_RO, VT_INTEGER, "0", "", 0, 4094, handle_internal_property,
         "VLAN ID of the interface; empty while VLAN tagging is off."),
    prop("Priority", ACCESS_RO, VT_INTEGER, "0", "", 0, 7, handle_internal_property,
         "VLAN priority of the interface."),
    true_false("VLANEnabled", ACCESS_RO, "False", handle_internal_property,
               "True while the interface tags its traffic with a VLAN."),
    prop("InitiatorIPAddress", ACCESS_RO, VT_IPV4, "0.0.0.0", "", 0, 16, handle_tcpip_properties,
         "IPv4 address of the port."),
    prop("InitiatorSubnetMask", ACCESS_RO, VT_IPV4, "0.0.0.0", "", 0, 255, handle_tcpip_properties,
         "Subnet mask of the port."),
    prop(
        "DefaultGateway", ACCESS_RW, VT_IPV4, "0.0.0.0", "", 1, 64, handle_DefaultGateway,
        "Default IPv4 gateway of the port; a write replaces the gateway in the firmware, DeleteDefaultGateway clears it."),
    true_false("DHCPEnabled", ACCESS_RO, "False", handle_tcpip_properties,
               "True while the port takes its address from DHCP."),
    action("DeleteDefaultGateway",
           ROOT_Quilmar_iSCSIPhysicalHBA_Network_TCPIPConfiguration_DeleteDefaultGateway_action,
           "Deletes the default IPv4 gateway; refused while DHCP is enabled."),
    action("DHCPEnable", ROOT_Quilmar_iSCSIPhysicalHBA_Network_TCPIPConfiguration_DHCPEnable_action,
           "Lets the port take its IPv4 address from DHCP."),
    action("DHCPDisable", ROOT_Quilmar_iSCSIPhysicalHBA_Network_TCPIPConfiguration_DHCPDisable_action,
           "Stops DHCP and clears the port's address and mask."),
    action("ConfigureIPAddress",
           ROOT_Quilmar_iSCSIPhysicalHBA_Network_TCPIPConfiguration_ConfigureIPAddress_action,
           "Sets the port's static IPv4 address and subnet mask; refused while DHCP is enabled."),
    action("ConfigureVLAN", ROOT_Quilmar_iSCSIPhysicalHBA_Network_TCPIPConfiguration_ConfigureVLAN_action,
           "Tags the port's traffic with the given VLAN ID and priority."),
    action("VLANDisable", ROOT_Quilmar_iSCSIPhysicalHBA_Network_TCPIPConfiguration_VLANDisable_action,
           "Stops VLAN tagging on the port."),
    action("Ping", ROOT_Quilmar_iSCSIPhysicalHBA_Network_TCPIPConfiguration_Ping_action,
           "Sends a ping from the port to the given address."),
    group("IPv6Configuration", "IPv6 addresses and gateway of the port.", kIPv6Configuration),
};

// Two handlers split the rows: one answers for the name and the enabled state, the other for the
// outer VLAN and the bandwidths. Bandwidths count in steps of 10 Mbps, so 250 means 2.5 Gbps and
// the upper bound of 1000 means 10 Gbps.
constexpr Child kVNIC[] = {
    true_false("vNICEnabled", ACCESS_RO, "False", handle_iscsi_vnic_name_props,
               "Whether this function runs as a vNIC of a multi-channel port."),
    prop("vNICName", ACCESS_RO, VT_STRING, "1", "", 1, 32, handle_iscsi_vnic_name_props, "Name of the vNIC."),
    prop("OuterVLANID", ACCESS_RO, VT_INTEGER, "0", "", 0, 4094, handle_iscsi_vnic_stats,
         "Outer VLAN ID of the vNIC."),
    prop("MinBandwidth", ACCESS_RO, VT_INTEGER, "0", "", 0, 1000, handle_iscsi_vnic_stats,
         "Minimum bandwidth of the vNIC in units of 10 Mbps (100 is 1 Gbps)."),
    prop("MaxBandwidth", ACCESS_RO, VT_INTEGER, "0", "", 10, 1000, handle_iscsi_vnic_stats,
         "Maximum bandwidth of the vNIC in units of 10 Mbps (100 is 1 Gbps)."),
};

// The speed, link state and MAC rows come from shared builders, so they read the same here as on a
// NIC function; a change to their lists or lengths belongs in the builder. PortMaxSpeed has a list
// of its own because it must be able to say "Unknown", which the shared speed list does not
// contain.
constexpr Child kNICConfiguration[] = {
    group("vNIC", "The function seen as a vNIC of a multi-channel port.", kVNIC),
    link_speed("PortSpeed", handle_portspeed,
               "Current speed of the port; 0 (Link Down) while the link is down."),
    prop("PortMaxSpeed", ACCESS_RO, VT_LIST, "Unknown", "Unknown,less than 1Mb,less than 1Gb,1Gb,10Gb", 3, 13,
         handle_NICprop, "Highest speed of the port."),
    prop("MaxMTUSize", ACCESS_RO, VT_INTEGER, "8342", "", 64, 9200, handle_NICprop,
         "Largest MTU for iSCSI traffic, in bytes."),
    logical_link_status(handle_logical_link_status, "Logical link state of the function."),
    prop("ActivePort", ACCESS_RO, VT_LIST, "Port 0", "Port 0,Port 1,None", 0, 26, handle_activeport,
         "Physical port the function is using."),
    mac_address("MACAddress", ACCESS_RO, handle_iSCSIPhysicalHBA_Network_NICConfiguration_MACAddress,
                "Current MAC address of the iSCSI function."),
    mac_address(
        "PermanentMACAddress", ACCESS_RW,
        handle_iSCSIPhysicalHBA_Network_NICConfiguration_PermanentMACAddress,
        "Permanent MAC address of the function; it reads as the factory address and cannot be changed on this host."),
    mac_address("FactoryDefaultMACAddress", ACCESS_RO, handle_internal_property,
                "Factory MAC address of the function."),
    action("RefreshNICConfig", ROOT_Quilmar_iSCSIPhysicalHBA_Network_NICConfiguration_RefreshNICConfig_action,
           "Re-reads the port's speed limit, MTU and permanent MAC address from the firmware."),
};

}  // namespace

// Stands outside the unnamed namespace, unlike the tables it refers to. A constexpr variable is
// still local to its file by default, so for other files to use these rows an extern declaration
// has to come before this definition.
constexpr std::array<Child, 2> network_rows = {
    group("TCPIPConfiguration", "IPv4 configuration of the port with its route, ARP and IPv6 settings.",
          kTCPIPConfiguration),
    group("NICConfiguration", "NIC-level state of the port the function runs on.", kNICConfiguration),
};
static_assert(rows_complete(network_rows));
// Names the two large tables directly, so that a faulty row in either one fails at this line and
// is easier to trace than through network_rows.
static_assert(rows_complete(kTCPIPConfiguration) && rows_complete(kNICConfiguration));

}  // namespace toka::schema::iscsi
