// One iSCSI PCI function of an adapter: its boot setting, iSCSI limits and identity, the driver, VPD and
// PCI identity, the network configuration, iSNS discovery and the erase of its iSCSI configuration. The
// enumeration writes the identity values after construction; the logical HBA is added at the end of
// start-up and follows these children.
#include "iscsi/handlers.h"
#include "maintenance/handlers.h"
#include "schema/constructors_iscsi.h"
#include "schema/iscsi_rows.h"
#include "schema/iscsi_subgroups.h"

using toka::schema::action_object_of;
using toka::schema::parameter;

// ---- action objects -----------------------------------------------------------------------------

constexpr action_object ROOT_Quilmar_iSCSIPhysicalHBA_PCI_DumpiSCSIPCIConfigRegion_action = action_object_of(
    do_DumpiSCSIPCIConfigRegion,
    {parameter("RegisterOffset", true, VT_INTEGER, "", 0, 252,
               "Offset of the first byte to dump within the first 256 bytes of the configuration space."),
     parameter("Count", true, VT_INTEGER, "", 1, 64, "Number of bytes to dump.")});

// The action takes no parameters: the server's address is left for the firmware to find through
// DHCP, whereas ConfigureiSNSServer needs it from the caller.
constexpr action_object ROOT_Quilmar_iSCSIPhysicalHBA_iSNS_DiscoveryiSNSThruDHCP_action =
    action_object_of(do_DiscoveryiSNSThruDHCP);

// Only the address is required. PortNum accepts 1024 to 65535, so 1023 is out of range. The 3205
// appears in this row only as text, so do_ConfigureiSNSServer has to supply it when the port is
// omitted; keep it equal to the PortNumber default in kiSNSServer.
constexpr action_object ROOT_Quilmar_iSCSIPhysicalHBA_iSNS_ConfigureiSNSServer_action = action_object_of(
    do_ConfigureiSNSServer,
    {parameter("IPAddress", true, VT_IPV4, "", 0, 0, "IPv4 or IPv6 address of the iSNS server."),
     parameter("PortNum", false, VT_INTEGER, "", 1024, 65535,
               "TCP port of the iSNS server; 3205 when not given.")});

// InstanceNumber counts from 0, so the range 0 to 3 admits four instances. kiSNSServerTemplate
// carries the figure 4; look at both before changing either.
constexpr action_object ROOT_Quilmar_iSCSIPhysicalHBA_iSNS_DeleteiSNSServer_action =
    action_object_of(do_DeleteiSNSServer, {parameter("InstanceNumber", true, VT_INTEGER, "", 0, 3,
                                                     "Instance number of the iSNSServer to delete.")});

// The bounds 0 and 0 leave one accepted value, and the parameter may be omitted. A second logical
// HBA would need a higher upper bound here as well as support in do_EraseConfiguration.
constexpr action_object ROOT_Quilmar_iSCSIPhysicalHBA_EraseConfiguration_action = action_object_of(
    do_EraseConfiguration, {parameter("LogicalHBAInstanceNumber", false, VT_INTEGER, "", 0, 0,
                                      "Logical HBA whose configuration is erased; 0 is the only one.")});

namespace toka::schema::iscsi {

namespace {

// Both values are read-only to the user. The literals are only starting values and stand until the
// enumeration has written the real driver name and version.
constexpr Child kDriver[] = {
    prop("DriverName", ACCESS_RO, VT_STRING, "QM2ISCSI", "", 2, 10, handle_internal_property,
         "Name of the iSCSI driver module."),
    prop("DriverVersion", ACCESS_RO, VT_STRING, "2", "", 2, 6, handle_internal_property,
         "Version of the active iSCSI driver."),
};

// Each row passes only a name and a text; access, type, bounds and handler come from vpd_segment,
// so a change to the shape of all nine segments belongs there. Numbering starts at 0, which makes
// VPDData8 the ninth segment.
constexpr Child kVPD[] = {
    vpd_segment("VPDData0", "Segment 0 of the function's vital product data as hexadecimal text."),
    vpd_segment("VPDData1", "Segment 1 of the function's vital product data as hexadecimal text."),
    vpd_segment("VPDData2", "Segment 2 of the function's vital product data as hexadecimal text."),
    vpd_segment("VPDData3", "Segment 3 of the function's vital product data as hexadecimal text."),
    vpd_segment("VPDData4", "Segment 4 of the function's vital product data as hexadecimal text."),
    vpd_segment("VPDData5", "Segment 5 of the function's vital product data as hexadecimal text."),
    vpd_segment("VPDData6", "Segment 6 of the function's vital product data as hexadecimal text."),
    vpd_segment("VPDData7", "Segment 7 of the function's vital product data as hexadecimal text."),
    vpd_segment("VPDData8", "Segment 8 of the function's vital product data as hexadecimal text."),
};

// The number given to pci_id is the row's upper limit: 65535 fits the 16-bit ID registers of PCI
// and 255 the 8-bit bus number. The dump action returns at most 64 bytes a call, so reading all
// 256 bytes takes four calls with Count 64, at offsets 0, 64, 128 and 192.
constexpr Child kPCI[] = {
    pci_id("VendorID", 65535, "PCI vendor ID of the function."),
    pci_id("DeviceID", 65535, "PCI device ID of the function."),
    pci_id("SubsysDeviceID", 65535, "PCI subsystem device ID of the function."),
    pci_id("SubsysVendorID", 65535, "PCI subsystem vendor ID of the function."),
    pci_id("BusNumber", 255, "PCI bus number of the function."),
    pci_id("DeviceNumber", 32, "PCI device number of the function."),
    pci_id("FunctionNumber", 8, "PCI function number of the function."),
    action(
        "DumpiSCSIPCIConfigRegion", ROOT_Quilmar_iSCSIPhysicalHBA_PCI_DumpiSCSIPCIConfigRegion_action,
        "Returns Count bytes of the function's PCI configuration space from RegisterOffset on as hexadecimal text in the status message; read the whole space in several chunks."),
};

// iSNSEnabled is the only property here and it is writable; server addresses are changed through
// the actions instead. The servers themselves are not rows of this table: they are separate
// iSNSServer instances whose template names this group's path as their place.
constexpr Child kiSNS[] = {
    prop("iSNSEnabled", ACCESS_RW, VT_LIST, "No", "Yes,No", 1, 3, handle_discoveryparams,
         "Whether iSNS discovery is on (Yes) or off (No)."),
    action("DiscoveryiSNSThruDHCP", ROOT_Quilmar_iSCSIPhysicalHBA_iSNS_DiscoveryiSNSThruDHCP_action,
           "Lets the firmware find the iSNS server through DHCP."),
    action("ConfigureiSNSServer", ROOT_Quilmar_iSCSIPhysicalHBA_iSNS_ConfigureiSNSServer_action,
           "Configures the iSNS server by address and port."),
    action("DeleteiSNSServer", ROOT_Quilmar_iSCSIPhysicalHBA_iSNS_DeleteiSNSServer_action,
           "Removes the given iSNSServer instance from the firmware's server table."),
};

// At this level iSCSIBIOSEnable alone can be written, and it has a handler of its own; the other
// properties are read-only and share handle_internal_property. The two numbers in a row bound the
// value of an integer but the text length of a list entry: "No" and "Yes" give 2 and 3, while LDTO
// runs from 0 to 3600 seconds, one hour. The group arrays must be defined or declared above this
// table, because a constant can only refer to names already known.
constexpr Child kiSCSIPhysicalHBA[] = {
    prop("iSCSIBIOSEnable", ACCESS_RW, VT_LIST, "Yes", "Yes,No", 2, 3, handle_iSCSIBIOSEnable,
         "Whether the iSCSI BIOS boots from this function (Yes) or not (No)."),
    prop("PortNumber", ACCESS_RO, VT_INTEGER, "0", "", 0, 3, handle_internal_property,
         "Physical port number of this PCI function."),
    prop("iSCSIVersionMin", ACCESS_RO, VT_STRING, "1", "", 1, 3, handle_internal_property,
         "Lowest iSCSI version supported; 1 stands for RFC 3720."),
    prop("iSCSIVersionMax", ACCESS_RO, VT_STRING, "1", "", 1, 3, handle_internal_property,
         "Highest iSCSI version supported; 1 stands for RFC 3720."),
    prop("MaxCDBLength", ACCESS_RO, VT_INTEGER, "16", "", 6, 16, handle_internal_property,
         "Longest SCSI command descriptor block the controller accepts, in bytes."),
    prop(
        "LDTO", ACCESS_RO, VT_INTEGER, "20", "", 0, 3600, handle_internal_property,
        "Link-down time-out in seconds: how long the iSCSI driver waits before it reports an error to the operating system."),
    prop("DefaultETO", ACCESS_RO, VT_INTEGER, "30", "", 0, 3600, handle_internal_property,
         "Default extended time-out of the controller, in seconds."),
    group("Driver", "The host's iSCSI driver.", kDriver),
    group("Network", "Network configuration of the iSCSI function.", network_rows),
    group("VPD", "Vital product data of the function.", kVPD),
    group("PCI", "PCI identity of the iSCSI function.", kPCI),
    group("iSNS", "iSNS discovery settings of the function.", kiSNS, group_iSNS),
    action(
        "EraseConfiguration", ROOT_Quilmar_iSCSIPhysicalHBA_EraseConfiguration_action,
        "Resets the iSCSI configuration of the function to factory settings; takes effect after a reboot."),
};
// The check runs at compile time, so the table has to stay constexpr. It cannot read the contents
// of network_rows, which is only declared extern in this source; those rows have to be checked
// where they are defined.
static_assert(rows_complete(kiSCSIPhysicalHBA));

// The name and the place "Quilmar" together form the path other templates rely on:
// kiSNSServerTemplate spells out "Quilmar/iSCSIPhysicalHBA/iSNS". Renaming this instance or its
// iSNS group means changing that string too, and the compiler does not compare them.
constexpr InstanceTemplate kiSCSIPhysicalHBATemplate{
    "iSCSIPhysicalHBA", "One iSCSI PCI function of the adapter.", nullptr, 8, "Quilmar", kiSCSIPhysicalHBA,
};

}  // namespace

}  // namespace toka::schema::iscsi

// The template sits in an unnamed namespace, so other sources can build this instance only through
// this function. The node it returns still holds the template's defaults for identity values,
// which the enumeration fills in afterwards.
toka_node *initialize_iSCSIPhysicalHBA(toka_node *parent, toka_node *creator, toka_node *action,
                                       action_param_block *params) {
    // All four arguments are passed on unchanged and the result is returned without a check, so a
    // caller receives whatever build_instance reports, including a failure.
    return toka::schema::build_instance(toka::schema::iscsi::kiSCSIPhysicalHBATemplate, parent, creator,
                                        action, params);
}
