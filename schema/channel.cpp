// One channel of a port: a NIC, iSCSI or FCoE PCI function of the port in a multi-channel configuration,
// with its identity, VLAN and bandwidth settings. The channel code writes the values after construction.
#include "port/handlers.h"
#include "schema/constructors_port.h"
#include "schema/port_rows.h"

using toka::schema::action_object_of;
using toka::schema::parameter;

// Every channel's ConfigureQoS node points at this one object, so it must outlive them all and can
// hold nothing that belongs to a single channel. Its parameters are spelled MinBandwidth and
// MaxBandwidth, unlike the MinBandWidth and MaxBandWidth rows below.
constexpr action_object
    ROOT_Quilmar_PortDiscoveryAndConfiguration_ChannelManagement_Channel_ConfigureQoS_action =
        action_object_of(do_ConfigureQoS,
                         {parameter("MinBandwidth", true, VT_INTEGER, "", 0, 100,
                                    "Minimum bandwidth of the channel in percent of the port's bandwidth."),
                          parameter("MaxBandwidth", true, VT_INTEGER, "", 0, 100,
                                    "Maximum bandwidth of the channel in percent of the port's bandwidth.")});

namespace toka::schema {

namespace {

// Bandwidth rows are read-only; a client changes the values through the ConfigureQoS action.
constexpr Child bandwidth(const char *name, prop_handler handler, const char *description) {
    return prop(name, ACCESS_RO, VT_INTEGER, "0", "", 0, 100, handler, description);
}

// LogicalLinkState and LPVID are the writable rows. The bounds of Type are text lengths: NIC has 3
// characters, FCoE 4 and iSCSI 5.
constexpr Child kChannel[] = {
    prop("FunctionNumber", ACCESS_RO, VT_INTEGER, "0", "", 0, 8, handle_internal_property,
         "PCI function number of the channel."),
    prop("Type", ACCESS_RO, VT_STRING, "NIC", "", 3, 5, handle_internal_property,
         "Function type of the channel: NIC, iSCSI or FCoE."),
    prop("vNICName", ACCESS_RO, VT_STRING, "1", "", 1, 32, handle_channel_vnic_name,
         "Name of the channel's vNIC; meaningful only in Zfab1 mode."),
    enabled_disabled("LogicalLinkState", ACCESS_RW, "Disabled", handle_LogicalLinkState,
                     "Logical link state of the channel; meaningful only in Zfab2 and KVX modes."),
    mac_address("MACAddress", ACCESS_RO, handle_internal_property, "MAC address of the channel."),
    prop("LPVID", ACCESS_RW, VT_INTEGER, "2", "", 0, 4094, handle_LPVID, "LPVID of the channel."),
    prop("OuterVLANID", ACCESS_RO, VT_INTEGER, "0", "", 0, 4094, handle_channel_outer_vlan,
         "Outer VLAN ID of the channel; meaningful only in Zfab1 mode."),
    bandwidth("MinBandWidth", handle_MinBandWidth, "Minimum bandwidth of the channel in percent."),
    bandwidth("MaxBandWidth", handle_MaxBandWidth, "Maximum bandwidth of the channel in percent."),
    action(
        "ConfigureQoS",
        ROOT_Quilmar_PortDiscoveryAndConfiguration_ChannelManagement_Channel_ConfigureQoS_action,
        "Sets the channel's minimum and maximum bandwidth; clients balance the bandwidths across the channels themselves."),
};
// The table is constexpr, so a failed check stops the build instead of surfacing when a channel is
// made.
static_assert(rows_complete(kChannel));

// A new channel takes the lowest free of slots 0 to 15: with 0, 1 and 2 in use and 1 deleted, the
// next one gets 1. The slot is therefore no substitute for FunctionNumber.
constexpr InstanceTemplate kChannelTemplate{
    "Channel",
    "One channel of the port: a PCI function of the port in a multi-channel configuration.",
    nullptr,
    16,
    "Quilmar/PortDiscoveryAndConfiguration/ChannelManagement",
    kChannel,
};

}  // namespace

}  // namespace toka::schema

// Returns null when the slots are full, the parent is not at the template's path, or a step of the
// build fails, so check the result before writing values into it.
toka_node *initialize_Channel(toka_node *parent, toka_node *creator, toka_node *action,
                              action_param_block *params) {
    return toka::schema::build_instance(toka::schema::kChannelTemplate, parent, creator, action, params);
}
