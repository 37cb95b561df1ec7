// The port group: one instance per Ethernet port of an adapter, holding the port's identity, state,
// speed and flow-control settings, its diagnostics actions and the static 10GBASE-T, channel, LLDP and
// DCBX subtrees. The port builder writes PortNumber and the start-up values after construction.
#include "adapter/handlers.h"
#include "port/handlers.h"
#include "schema/constructors_port.h"
#include "schema/port_subgroups.h"

using toka::schema::action_object_of;
using toka::schema::parameter;

// ---- action objects -----------------------------------------------------------------------------

constexpr action_object ROOT_Quilmar_PortDiscoveryAndConfiguration_Beacon_action = action_object_of(
    do_Beacon,
    {parameter("BeaconDuration", false, VT_INTEGER, "", 0, 255,
               "Seconds for which the port's LEDs blink the beacon pattern; required when enabling."),
     parameter(
         "StatusDuration", false, VT_INTEGER, "", 0, 255,
         "Seconds for which the activity and link LEDs show normal activity and link status between beacon periods; required when enabling."),
     parameter("BeaconState", true, VT_LIST, "Enabled,Disabled", 7, 8,
               "Enabled starts beaconing, Disabled stops it (beaconing is disabled by default).")});

// Mode is the one required parameter, since Default takes the speed from the adapter and needs no
// Speed. The table checks each parameter alone. Which speeds go with which mode and interface
// type, and when a cable length makes sense, appears in the descriptions and cannot be expressed
// by the lists. The bounds of Speed and Mode are text lengths: "1Gb" has 3 characters, and the
// longest entries, such as "10Gb/1Gb/100Mb" and "Auto-Negotiate", have 14, which fits in 15.
// DACCableLength is a number, so there 0 to 10 is a range in metres.
constexpr action_object ROOT_Quilmar_PortDiscoveryAndConfiguration_SetPortSpeed_action = action_object_of(
    do_SetPortSpeed,
    {parameter(
         "Speed", false, VT_LIST,
         "10Mb,100Mb,1Gb,10Gb,10Gb/1Gb,10Gb/1Gb/100Mb,1Gb/100Mb,1Gb/100Mb/10Mb,100Mb/10Mb,40Gb,40Gb/10Gb,40Gb/1Gb,40Gb/10Gb/1Gb,20Gb,20Gb/1Gb,20Gb/10Gb,20Gb/10Gb/1Gb",
         3, 15,
         "Speed to set, one speed or a combination; optional with Mode Default. Force: 10Gb on KX4_10GB_TYPE and SFP_PLUS_10GB_TYPE, 1Gb on KR_10GB_TYPE, KX4_10GB_TYPE and SFP_PLUS_10GB_TYPE, 100Mb and 10Mb on 1Gb modules. Auto-Negotiate: 10Gb and 10Gb/1Gb on KR_10GB_TYPE, KX4_10GB_TYPE and BASET_10GB_TYPE; 1Gb on those and on 1Gb modules; 100Mb and 1Gb/100Mb on BASET_10GB_TYPE and 1Gb modules; 10Gb/1Gb/100Mb on BASET_10GB_TYPE; 10Mb, 1Gb/100Mb/10Mb and 100Mb/10Mb on 1Gb modules."),
     parameter("Mode", true, VT_LIST, "Force,Auto-Negotiate,Default", 5, 15,
               "Speed mode: Force, Auto-Negotiate, or Default for the speed programmed in the SEEPROM."),
     parameter(
         "DACCableLength", false, VT_INTEGER, "", 0, 10,
         "Length of the DAC cable in metres; only for DAC cables, with InterfaceType SFP_PLUS_10GB_TYPE and Mode Force.")});

// Both choices have exactly two characters, hence the equal bounds. The address is required
// because the two pages hold different data and neither is a natural default.
constexpr action_object ROOT_Quilmar_PortDiscoveryAndConfiguration_DumpTransceiverData_action = action_object_of(
    do_DumpTransceiverData,
    {parameter(
        "WireAddress", true, VT_LIST, "A0,A2", 2, 2,
        "Two-wire address of the transceiver page to read: A0 for identification and connector data (128 bytes, 256 on QSFP+ modules), A2 for alarm and warning thresholds and vendor data (SFF-8472).")});

// Takes no arguments, so a client cannot limit the reset to one protocol: DCBX, LLDP and the
// administrator's values go together.
constexpr action_object ROOT_Quilmar_PortDiscoveryAndConfiguration_ErasePortandDiscoveryConfiguration_action =
    action_object_of(do_ErasePortandDiscoveryConfiguration);

namespace toka::schema {

namespace {

// The speed properties the last SetPortSpeed leaves; one handler reads them together.
constexpr Child link_speed_setting(const char *name, uint8_t type, const char *def, const char *valid,
                                   int32_t min, int32_t max, const char *description) {
    // Type, default and list are arguments because the rows differ in them: Mode and
    // ConfiguredSpeed are lists, DACCableLength is text. For the lists the bounds are lengths; in
    // ConfiguredSpeed they are 3 for "1Gb" and 20 for "All Supported Speeds". The rows are
    // read-only, as the values change together through SetPortSpeed.
    return prop(name, ACCESS_RO, type, def, valid, min, max, handle_get_link_speed_properties, description);
}

// The speed lists the start-up writes from the PHY details.
constexpr Child supported_speeds(const char *name, const char *description) {
    // The default "0" is also the text for a mode the PHY does not support. Until the start-up has
    // written the row, a reader therefore cannot tell "not yet known" from "not supported".
    return prop(name, ACCESS_RO, VT_LIST, "0", "0,10Mb,100Mb,1Gb,10Gb", 3, 10, handle_internal_property,
                description);
}

// Makes the transmit and receive rows, which differ in name and text alone.
constexpr Child flow_control(const char *name, const char *description) {
    // Both directions share one handler for reading and writing, so it must tell them apart by
    // property. The default is "N/A" and not "Disabled", so a port whose setting has not been read
    // does not claim that flow control is off.
    return enabled_disabled(name, ACCESS_RW, "N/A", handle_flow_control_properties, description);
}

// The port's channels are instances below this group, rebuilt by its refresh callback.
constexpr std::span<const Child> kNoChildren{};

// ChannelManagement is the one group with a callback, and it is given the empty kNoChildren
// because its content is built at run time. PHYType is declared an integer but shown as
// hexadecimal text: code 18 reads as 0x12, AQUANTIA_1103, and the upper bound 255 is 0xFF, no PHY.
// Two state rows are easily confused: PortState is the administrator's switch, PhysicalLinkStatus
// what the link does, and switching the port off makes the link read as down. BeaconState, Mode
// and ConfiguredSpeed are read-only here and change through the Beacon and SetPortSpeed actions.
constexpr Child kPort[] = {
    prop("PortNumber", ACCESS_RO, VT_INTEGER, "0", "", 0, 3, handle_internal_property,
         "Physical port number (0 to 3) this group stands for."),
    prop("PortName", ACCESS_RO, VT_STRING, "0", "", 1, 1, handle_internal_property, "Name of the port."),
    enabled_disabled(
        "PortState", ACCESS_RW, "Enabled", handle_PortState,
        "Whether the port is enabled; a disabled port reads as link down whatever the real link state."),
    prop("PhysicalLinkStatus", ACCESS_RO, VT_LIST, "Unknown", "Up,Down,Unknown", 2, 7,
         handle_PhysicalLinkStatus, "Whether the physical link is up or down."),
    prop(
        "PHYType", ACCESS_RO, VT_INTEGER, "0x0", "", 0, 255, handle_PHYType,
        "PHY type code as \"0x%x\": 0x0 XAUI, 0x1 AEL_2020, 0x2 LSI_BRCM1, 0x3 LSI_BRCM2, 0x4 SOLARFLARE, 0x5 AMCC_QT2025, 0x6 AMCC_QT2225, 0x7 BRCM_5931, 0x8 QM3_INTERNAL_10GB, 0x9 QM3_INTERNAL_1GB, 0xA TN_2022, 0xB MARVELL_88E1340, 0xC MARVELL_88E1322, 0xD TN_8022, 0xE MARVELL_88E1145, 0x10 BRCM_5482, 0x11 BRCM_84848, 0x12 AQUANTIA_1103, 0x13 MARVEL_88E1514, 0x20 PHY_TYPE_INTERNAL, 0xFF PHY_TYPE_NOT_SUPPORTED (no PHY on the board)."),
    prop("InterfaceType", ACCESS_RO, VT_STRING, "Unknown", "", 2, 26, handle_internal_property,
         "Interface type of the port's PHY."),
    prop(
        "BeaconState", ACCESS_RO, VT_LIST, "Disabled", "Enabled,Disabled,Not Supported", 7, 13,
        handle_BeaconState,
        "Whether beaconing is active: the port's activity and link LEDs blink in unison so that the port can be found."),
    prop("TXThrottle", ACCESS_RW, VT_STRING, "2", "", 1, 2, handle_TXThrottle,
         "Reaction time to received PFC pause frames: 1 slow, 2 fast."),
    group("ChannelManagement", "The port's channels in a multi-channel configuration.", kNoChildren,
          group_Quilmar_PortDiscoveryAndConfiguration_ChannelManagement),
    group("BaseT10G", "Diagnostics, statistics and cable tests of the port's 10GBASE-T PHY.", port_base_t10g),
    prop("FCoEWWPN", ACCESS_RO, VT_STRING, "0", "", 0, 16, handle_FCoEWWPN,
         "FCoE world-wide port name of the port."),
    link_speed_setting(
        "Mode", VT_LIST, "Default", "Force,Auto-Negotiate,Default", 5, 15,
        "Speed mode last set; with Default the speed comes from the value programmed in the adapter's SEEPROM."),
    link_speed_setting(
        "ConfiguredSpeed", VT_LIST, "0",
        "All Supported Speeds,10Mb,100Mb,1Gb,10Gb,10Gb/1Gb,10Gb/1Gb/100Mb,1Gb/100Mb,1Gb/100Mb/10Mb,100Mb/10Mb,40Gb",
        3, 20, "Speed applied by the last SetPortSpeed; 0 stands for all supported speeds."),
    link_speed_setting("DACCableLength", VT_STRING, "0", "", 0, 10, "Length of the DAC cable in metres."),
    supported_speeds(
        "ANSpeedsSupported",
        "Speeds auto-negotiation supports, alone or combined; 0 when the PHY does not support the mode."),
    supported_speeds("ForceSpeedsSupported",
                     "Speeds that can be forced, one at a time; 0 when the PHY does not support the mode."),
    flow_control("TxFlowControl", "Whether the port transmits flow-control frames."),
    flow_control("RxFlowControl", "Whether the port obeys received flow-control frames."),
    link_speed("FCoELinkSpeed", handle_FCoELinkSpeed, "Link speed of the port's FCoE function."),
    action(
        "Beacon", ROOT_Quilmar_PortDiscoveryAndConfiguration_Beacon_action,
        "Starts or stops beaconing on the port; on QM3 only one port of a controller beacons at a time, and a request for a second port while the first still beacons fails as already in progress."),
    action("SetPortSpeed", ROOT_Quilmar_PortDiscoveryAndConfiguration_SetPortSpeed_action,
           "Sets the port's speed mode and speed."),
    action("DumpTransceiverData", ROOT_Quilmar_PortDiscoveryAndConfiguration_DumpTransceiverData_action,
           "Returns the transceiver's register data as the text of the last status."),
    action(
        "ErasePortandDiscoveryConfiguration",
        ROOT_Quilmar_PortDiscoveryAndConfiguration_ErasePortandDiscoveryConfiguration_action,
        "Resets the port and discovery configuration (DCBX, LLDP and the administrator's values) to factory defaults; takes effect after a reboot."),
    group(
        "LLDP",
        "Link Layer Discovery Protocol: the port's and the link partner's identity and the protocol's counters.",
        port_lldp),
    group("DCBX", "Data center bridging exchange with the directly connected switch.", port_dcbx),
};
// Covers the port's own rows while compiling, so a new property or action has to be filled in
// completely before the library builds.
static_assert(rows_complete(kPort));

// The limit of 4 matches the range 0 to 3 of PortNumber here and in the NIC function's table;
// support for more ports would mean changing all three. The callback is null because the port's
// own children are fixed, and what varies lies below ChannelManagement, which has its own.
constexpr InstanceTemplate kPortTemplate{
    "PortDiscoveryAndConfiguration",
    "One Ethernet port of the adapter with its LLDP, DCBX, speed and beaconing settings.",
    nullptr,
    4,
    "Quilmar",
    kPort,
};

}  // namespace

}  // namespace toka::schema

// Gives the port builder a node that still holds defaults: PortNumber reads 0 for each new port
// until the builder writes it, so the number must be set before anything relies on it.
toka_node *initialize_PortDiscoveryAndConfiguration(toka_node *parent, toka_node *creator, toka_node *action,
                                                    action_param_block *params) {
    // As kPortTemplate is constant, building one port leaves nothing behind in it that could
    // affect the next.
    return toka::schema::build_instance(toka::schema::kPortTemplate, parent, creator, action, params);
}
