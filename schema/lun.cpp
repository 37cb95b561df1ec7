// One logical unit a target reported through one of its sessions: its number, capacity, identification
// and host device name, and two actions that send SCSI commands to it. Every LUN scan rebuilds the
// instances from number 0; the first LUN of each session's report is made persistent by the scan.
#include "iscsi/handlers.h"
#include "schema/constructors_iscsi.h"
#include "schema/iscsi_rows.h"

using toka::schema::action_object_of;
using toka::schema::parameter;

// ---- action objects -----------------------------------------------------------------------------

constexpr action_object ROOT_Quilmar_iSCSIPhysicalHBA_LogicalHBA_Target_LUN_StdInquiry_action =
    action_object_of(do_StdInquiry);

// Both parameters are required, and Count starts at 1 because a write of zero blocks would
// transfer nothing. The bounds are fixed when compiling and do not depend on LUNSize: the highest
// values, 65535 and 65535, describe a write that ends at block 131069. The command overwrites what
// the blocks hold.
constexpr action_object ROOT_Quilmar_iSCSIPhysicalHBA_LogicalHBA_Target_LUN_SCSIWrite_action =
    action_object_of(do_SCSIWrite,
                     {parameter("StartBlockAddress", true, VT_INTEGER, "", 0, 65535, "First block to write."),
                      parameter("Count", true, VT_INTEGER, "", 1, 65535, "Number of blocks to write.")});

namespace toka::schema::iscsi {

namespace {

// Several rows share a handler: LUNSize and BlockSize use one, and the four identification rows
// from vendor name to LUNType, apart from LUNName, use another. Such a handler has to tell from
// the property which value is wanted, so renaming a row can affect it. The sixteen digits of
// LUNNumber are the full eight bytes of a SCSI LUN, which is why it is text and not an integer.
constexpr Child kLUN[] = {
    prop("LUNNumber", ACCESS_RO, VT_STRING, "0", "", 0, 0, handle_LUNNumber,
         "Number of the LUN as sixteen hexadecimal digits."),
    prop("LUNSize", ACCESS_RO, VT_INTEGER, "0", "", 0, 0, handle_lun_block_size,
         "Capacity of the unit, a number with its unit."),
    prop("BlockSize", ACCESS_RO, VT_INTEGER, "0", "", 0, 0, handle_lun_block_size,
         "Logical block length of the unit, in bytes."),
    prop("DeviceVendorName", ACCESS_RO, VT_STRING, "0", "", 0, 0, handle_StdInquiry_properties,
         "Vendor identification from the standard INQUIRY data."),
    prop("DeviceModelNumber", ACCESS_RO, VT_INTEGER, "0", "", 0, 0, handle_StdInquiry_properties,
         "Product identification from the standard INQUIRY data."),
    prop(
        "LUNName", ACCESS_RO, VT_STRING, "0", "", 5, 225, handle_internal_property,
        "This property indicates the device name as represented by ESX corresponding to this LUN. The device name is formatted as vmhba(bus number):(target id):(LUN number)."),
    prop("LUNSerialNumber", ACCESS_RO, VT_STRING, "0", "", 0, 255, handle_StdInquiry_properties,
         "Serial number of the unit."),
    prop("LUNType", ACCESS_RO, VT_STRING, "0", "", 0, 0, handle_StdInquiry_properties,
         "Peripheral device type of the unit, 0x and hexadecimal digits."),
    action(
        "StdInquiry", ROOT_Quilmar_iSCSIPhysicalHBA_LogicalHBA_Target_LUN_StdInquiry_action,
        "This command issues Standard inquiry on the selected LUN instance and reports the status back to the application."),
    action(
        "SCSIWrite", ROOT_Quilmar_iSCSIPhysicalHBA_LogicalHBA_Target_LUN_SCSIWrite_action,
        "This command issues SCSI WRITE commands to the LUN (device) and reports the status back to the application."),
};
// A row added to kLUN has to pass this check at compile time.
static_assert(rows_complete(kLUN));

// With a limit of 256 and numbering from 0, the last possible instance is 255. Unlike the logical
// HBA, this node has a callback, group_LUN.
constexpr InstanceTemplate kLUNTemplate{
    "LUN", "A logical unit of the target.", group_LUN, 256, "Quilmar/iSCSIPhysicalHBA/LogicalHBA/Target",
    kLUN,
};

}  // namespace

}  // namespace toka::schema::iscsi

// Called once for each LUN instance to be built; parent is the node the new instance goes under.
toka_node *initialize_LUN(toka_node *parent, toka_node *creator, toka_node *action,
                          action_param_block *params) {
    // The template is constant and shared by all LUN instances, so whatever differs between two
    // LUNs has to be written to the node later.
    return toka::schema::build_instance(toka::schema::iscsi::kLUNTemplate, parent, creator, action, params);
}
