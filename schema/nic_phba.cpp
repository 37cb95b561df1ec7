// One NIC PCI function of an adapter: its interface, MTU, MAC addresses, bandwidth, SR-IOV and VEPA
// settings, with the static VPD, vNIC, network-boot, CIM, PCI and driver subgroups. The enumeration writes
// the PCI, driver, VPD and factory MAC values after construction; the function's refresh rebuilds its
// virtual functions.
#include "adapter/handlers.h"
#include "iscsi/handlers.h"
#include "maintenance/handlers.h"
#include "port/handlers.h"
#include "schema/constructors_port.h"
#include "schema/port_rows.h"

using toka::schema::action_object_of;
using toka::schema::parameter;

// ---- action objects -----------------------------------------------------------------------------

constexpr action_object ROOT_Quilmar_NICPhysicalHBA_EraseNICConfiguration_action =
    action_object_of(do_EraseNICConfiguration);

// The method is needed only when enabling, a condition that a plain required flag cannot express.
// It is therefore marked optional, and the table alone does not catch a request to enable without
// a method. The same goes for iBFT, which the list admits although not every adapter takes it. The
// bounds are text lengths: "Enabled" has 7 characters and "Disabled" 8, "PXE" 3 and "iBFT" 4.
constexpr action_object ROOT_Quilmar_NICPhysicalHBA_NetworkBootConfiguration_SetNetworkBoot_action = action_object_of(
    do_SetNetworkBoot,
    {parameter("NetworkBootState", true, VT_LIST, "Enabled,Disabled", 7, 8, "Network boot state to set."),
     parameter(
         "NetworkBootMethod", false, VT_LIST, "PXE,iBFT", 3, 4,
         "Boot method to set, needed only when enabling; iBFT is valid on Vondrel only, the other adapters take PXE only.")});

// Here the numbers are value ranges: a 12-bit VLAN id and a 3-bit priority. An id of 0 passes the
// range and, as the VLANId property reads, stands for VLAN disabled.
constexpr action_object ROOT_Quilmar_NICPhysicalHBA_NetworkBootConfiguration_ConfigureVLAN_action =
    action_object_of(
        do_NICPhysicalHBA_NetworkBootConfiguration_ConfigureVLAN,
        {parameter("VLANId", true, VT_INTEGER, "", 0, 4095, "VLAN ID of the boot interface, 0 to 4095."),
         parameter("Priority", false, VT_INTEGER, "", 0, 7, "VLAN priority of the boot interface.")});

// A register is four bytes wide, so 64 of them cover the 256 bytes and 252 is the offset of the
// last one. Each range limits its own parameter and says nothing about the pair: offset 252 goes
// with a count of 1 at most, while offset 0 can go with 64.
constexpr action_object ROOT_Quilmar_NICPhysicalHBA_PCI_DumpNICPCIConfigRegion_action = action_object_of(
    do_DumpNICPCIConfigRegion,
    {parameter("RegisterOffset", true, VT_INTEGER, "", 0, 252, "Offset of the first register to read."),
     parameter("Count", true, VT_INTEGER, "", 1, 64, "Number of configuration-space registers to read.")});

namespace toka::schema {

namespace {

// The enumeration stores all nine segments.
constexpr Child kVPD[] = {
    vpd_segment("VPDData0", "Segment 0 of the function's vital product data as a hexadecimal dump."),
    vpd_segment("VPDData1", "Segment 1 of the function's vital product data as a hexadecimal dump."),
    vpd_segment("VPDData2", "Segment 2 of the function's vital product data as a hexadecimal dump."),
    vpd_segment("VPDData3", "Segment 3 of the function's vital product data as a hexadecimal dump."),
    vpd_segment("VPDData4", "Segment 4 of the function's vital product data as a hexadecimal dump."),
    vpd_segment("VPDData5", "Segment 5 of the function's vital product data as a hexadecimal dump."),
    vpd_segment("VPDData6", "Segment 6 of the function's vital product data as a hexadecimal dump."),
    vpd_segment("VPDData7", "Segment 7 of the function's vital product data as a hexadecimal dump."),
    vpd_segment("VPDData8", "Segment 8 of the function's vital product data as a hexadecimal dump."),
};

// Fixes what the numeric vNIC rows have in common, so that a row gives just its name, range and
// text. It is constexpr because kvNIC is a constant table and its rows must be computed while
// compiling.
constexpr Child vnic_value(const char *name, int32_t min, int32_t max, const char *description) {
    // The rows made here share handle_nic_vnic_stats, which has to recognise each by its property.
    // vNICEnabled and vNICName have a different handler and type and are therefore written out
    // with prop. The bandwidth values are scaled: 1000 means 1000 times 10 Mbit/s, or 10 Gbit/s.
    return prop(name, ACCESS_RO, VT_INTEGER, "0", "", min, max, handle_nic_vnic_stats, description);
}

// The same list as the iSCSI function's vNIC group, so clients learn one spelling of each value.
constexpr Child kvNIC[] = {
    prop("vNICEnabled", ACCESS_RO, VT_LIST, "False", "True,False", 4, 5, handle_nic_vnic_name_props,
         "Whether the function is an enabled vNIC."),
    prop("vNICName", ACCESS_RO, VT_STRING, "1", "", 1, 32, handle_nic_vnic_name_props, "Name of the vNIC."),
    vnic_value("OuterVLANID", 0, 4094, "Outer VLAN ID of the vNIC."),
    vnic_value("MinBandwidth", 0, 1000, "Minimum bandwidth of the vNIC as n, meaning n times 10 Mbit/s."),
    vnic_value("MaxBandwidth", 10, 1000, "Maximum bandwidth of the vNIC as n, meaning n times 10 Mbit/s."),
};

// VolatileMACAddress is the one writable property. The other settings are read-only rows changed
// through the two actions, so values that belong together, such as state and method or VLAN id and
// priority, arrive in one request. After a change through SetNetworkBoot a client reads
// NetworkBootMethod and NetworkBootState; after ConfigureVLAN it reads VLANId and VLANPriority.
// The names differ slightly: the action's parameter is Priority, the property VLANPriority.
constexpr Child kNetworkBootConfiguration[] = {
    prop("AvailableNetworkBootMethods", ACCESS_RO, VT_LIST, "PXE", "PXE,iBFT", 3, 4,
         handle_AvailableNetworkBootMethods, "Network boot methods the adapter offers."),
    prop("NetworkBootMethod", ACCESS_RO, VT_LIST, "PXE", "PXE,iBFT", 3, 4, handle_networkboot_config,
         "Configured network boot method."),
    prop("NetworkBootState", ACCESS_RO, VT_LIST, "Enabled", "Enabled,Disabled", 2, 3,
         handle_networkboot_config, "Whether network boot is enabled."),
    mac_address(
        "VolatileMACAddress", ACCESS_RW, handle_VolatileMACAddress,
        "Semi-volatile MAC address of the function: kept across function, firmware and PCI hot or fundamental resets, lost at power cycle."),
    prop("VLANId", ACCESS_RO, VT_INTEGER, "0", "", 0, 4095, handle_vlan_properties,
         "VLAN ID of the boot interface; 0 means VLAN disabled."),
    prop("VLANPriority", ACCESS_RO, VT_INTEGER, "0", "", 0, 7, handle_vlan_properties,
         "VLAN priority of the boot interface."),
    action("SetNetworkBoot", ROOT_Quilmar_NICPhysicalHBA_NetworkBootConfiguration_SetNetworkBoot_action,
           "Configures the network boot BIOS."),
    action("ConfigureVLAN", ROOT_Quilmar_NICPhysicalHBA_NetworkBootConfiguration_ConfigureVLAN_action,
           "Sets the VLAN of the boot interface."),
};

// Takes the handler as an argument, unlike vnic_value, because each CIM row has its own. The
// parameter max is a text length, not a value.
constexpr Child cim_text(const char *name, int32_t max, prop_handler handler, const char *description) {
    // The lower bound of 1 together with the default "1" means that a row starts with a text of
    // valid length instead of an empty one.
    return prop(name, ACCESS_RO, VT_STRING, "1", "", 1, max, handler, description);
}

// The two capability rows allow 64 characters, twice the length of the others, since they can name
// several capabilities in one text. Capabilities tells what the port can do and
// EnabledCapabilities which of that is switched on, so the two are meant to be read together.
constexpr Child kCIM[] = {
    cim_text("ProtocolIfType", 32, handle_ProtocolIfType,
             "Protocol interface type, from the layer-2 values of the CIM ProtocolEndpoint enumeration."),
    cim_text("LinkTechnology", 32, handle_LinkTechnology,
             "Link technology, as the CIM enumeration names it."),
    cim_text("Capabilities", 64, handle_Quilmar_NICPhysicalHBA_CIM_Capabilities,
             "Capabilities of the Ethernet port in CIM terms."),
    cim_text("EnabledCapabilities", 64, handle_EnabledCapabilities,
             "Which of the port's CIM capabilities are enabled."),
};

// The limits of the four IDs and the bus number come from PCI: 16 bits for an ID, 8 bits for the
// bus. The dump action needs several calls because of its text form. Two hexadecimal digits per
// byte make 8 characters per register, so 32 registers already fill 256 characters, half of what
// the Count parameter allows.
constexpr Child kPCI[] = {
    pci_id("VendorID", 65535, "PCI vendor ID."),
    pci_id("DeviceID", 65535, "PCI device ID."),
    pci_id("SubsysDeviceID", 65535, "PCI subsystem device ID."),
    pci_id("SubsysVendorID", 65535, "PCI subsystem vendor ID."),
    pci_id("BusNumber", 255, "PCI bus number."),
    pci_id("DeviceNumber", 32, "PCI device number."),
    pci_id("FunctionNumber", 8, "PCI function number of the NIC function."),
    action(
        "DumpNICPCIConfigRegion", ROOT_Quilmar_NICPhysicalHBA_PCI_DumpNICPCIConfigRegion_action,
        "Returns registers of the first 256 bytes of the function's PCI configuration space as hexadecimal text in the last status; texts are limited to 256 bytes, so clients read the space in several calls."),
};

// Both rows start with a placeholder default and get their real text from the enumeration, so a
// reader that comes before it sees the default. The bounds are lengths; "QM2NET", for instance,
// has 6 characters, within 2 to 10.
constexpr Child kDriver[] = {
    prop("DriverName", ACCESS_RO, VT_STRING, "QM2NET", "", 2, 10, handle_internal_property,
         "Name of the NIC driver."),
    prop("DriverVersion", ACCESS_RO, VT_STRING, "2", "", 2, 6, handle_internal_property,
         "Version of the NIC driver."),
};

// Keeps the minimum and maximum rows alike in type, range and handler, so that the two cannot
// drift apart.
constexpr Child bandwidth_limit(const char *name, const char *description) {
    // In both rows 0 does not mean no bandwidth but all of it, and it is also the default. Code
    // that compares the two limits has to treat 0 separately, since as a plain number it would
    // sort below every real limit.
    return prop(name, ACCESS_RO, VT_INTEGER, "0", "", 0, 1000, handle_nic_bandwidth_softcap, description);
}

// All groups here are static and have no callback; the refresh callback sits in the template
// instead, as the virtual functions hang directly below this node. The writable rows are
// MACAddress, PermanentMACAddress, SRIOVState and VEPAState. The bandwidth rows are read-only
// although the text speaks of setting the maximum. The three MAC rows differ in meaning: the
// address in use, a permanent override and the factory value, and NetworkBootConfiguration holds a
// fourth that is lost at power cycle.
constexpr Child kNICPhysicalHBA[] = {
    group(
        "VPD",
        "The function's vital product data (model number, serial number, release level, installed features), cut into nine text segments.",
        kVPD),
    group("vNIC", "The function seen as a vNIC of a multi-channel configuration.", kvNIC),
    group("NetworkBootConfiguration", "The function's network boot options.", kNetworkBootConfiguration),
    true_false("IsRoCEEnabled", ACCESS_RO, "False", handle_IsRoCEEnabled,
               "Whether RoCE runs on this NIC function (Ferrox adapters only)."),
    true_false("IsVF", ACCESS_RO, "False", handle_internal_property,
               "Whether the library runs in a guest on an SR-IOV virtual function."),
    prop("PortNumber", ACCESS_RO, VT_INTEGER, "0", "", 0, 3, handle_internal_property,
         "Port number of this PCI function."),
    prop("MTUSize", ACCESS_RO, VT_INTEGER, "1500", "", 64, 9000, handle_nic_MTUSize,
         "Current MTU of NIC traffic."),
    prop("MaxMTUSize", ACCESS_RO, VT_INTEGER, "9000", "", 64, 9000, handle_internal_property,
         "Largest MTU for NIC traffic."),
    logical_link_status(handle_nic_logical_link_status, "Whether the function's logical link is up or down."),
    prop("IfName", ACCESS_RO, VT_STRING, "1", "", 1, 32, handle_internal_property,
         "Host interface name of the NIC function."),
    mac_address("MACAddress", ACCESS_RW, handle_NICPhysicalHBA_MACAddress,
                "Current MAC address of the function."),
    mac_address("PermanentMACAddress", ACCESS_RW, handle_NICPhysicalHBA_PermanentMACAddress,
                "Permanent override MAC address of the function."),
    mac_address("FactoryDefaultMACAddress", ACCESS_RO, handle_internal_property,
                "MAC address the function was given in the factory."),
    bandwidth_limit("MinBitsPerSecond", "Minimum bandwidth of the function; 0 means the whole bandwidth."),
    bandwidth_limit(
        "MaxBitsPerSecond",
        "Maximum bandwidth of the function; 0 means the whole bandwidth, and it stays 0 and cannot be set when the port has only one NIC function."),
    link_speed("PortSpeed", handle_portspeed, "Current speed of the function's port."),
    enabled_disabled("SRIOVState", ACCESS_RW, "Disabled", handle_NICPhysicalHBA_SRIOVState,
                     "Whether SR-IOV is enabled, disabled or N/A for the function."),
    enabled_disabled("VEPAState", ACCESS_RW, "Disabled", handle_VEPAState,
                     "Whether VEPA is enabled, disabled or N/A for the function."),
    action(
        "EraseNICConfiguration", ROOT_Quilmar_NICPhysicalHBA_EraseNICConfiguration_action,
        "Resets the NIC boot configuration of the port (PXE and Netvane settings) to factory defaults; takes effect after a reboot."),
    group("CIM", "The function in the terms of the CIM Ethernet port model.", kCIM),
    group("PCI", "The function's PCI identity.", kPCI),
    group("Driver", "The driver that serves the function.", kDriver),
};
// Stops the build when a row of the function's own table is incomplete.
static_assert(rows_complete(kNICPhysicalHBA));

// An adapter can have up to 32 of these instances, numbered 0 to 31. Each can hold up to 64
// NICLogicalHBA nodes, so the tree has room for 32 times 64, or 2048, virtual functions. Those
// nodes name their parent as "Quilmar/NICPhysicalHBA", this path plus this name, so a change of
// either must be made there too.
constexpr InstanceTemplate kNICPhysicalHBATemplate{
    "NICPhysicalHBA",
    "One NIC PCI function of the adapter, its interface and its settings.",
    group_NICPhysicalHBA,
    32,
    "Quilmar",
    kNICPhysicalHBA,
};

}  // namespace

}  // namespace toka::schema

// Builds the node with its fixed subgroups and default values; the values that belong to the
// actual PCI function are filled in by the enumeration afterwards.
toka_node *initialize_NICPhysicalHBA(toka_node *parent, toka_node *creator, toka_node *action,
                                     action_param_block *params) {
    // A caller that goes on to write values to the node has to check the returned pointer itself,
    // as nothing is checked here.
    return toka::schema::build_instance(toka::schema::kNICPhysicalHBATemplate, parent, creator, action,
                                        params);
}
