// The adapter group: one instance per controller directly under ROOT, holding the controller's identity
// and versions, the adapter-wide maintenance actions and the twelve static subgroups. The physical-HBA
// and port groups the back end adds later follow these children.
#include "adapter/handlers.h"
#include "iscsi/handlers.h"
#include "maintenance/handlers.h"
#include "schema/constructors_adapter.h"
#include "schema/quilmar_subgroups.h"

using toka::schema::action_object_of;
using toka::schema::parameter;

// ---- action objects -----------------------------------------------------------------------------

constexpr action_object ROOT_Quilmar_RetrieveTrivantaCoreDump_action = action_object_of(
    do_RetrieveTrivantaCoreDump,
    {parameter("CoreDumpFileName", true, VT_STRING, "", 3, 255,
               "Path of the file the core dump is written to."),
     parameter(
         "CoreDumpString", false, VT_LIST, "live,Dead,Test,Test live,Test Dead", 4, 9,
         "Kind of dump: live, Dead, Test, Test live or Test Dead. Without a value (or with Test) the chip's state decides: live (Test live) for a running chip, Dead (Test Dead) for a dead one.")});

// The file name comes before the command string, and both are required. For texts the two numbers
// bound the length, as the FFVName row further down shows with its 4 to 32 characters; a file name
// of one or two characters falls below the lower bound of 3.
constexpr action_object ROOT_Quilmar_RetrieveFwCliData_action = action_object_of(
    do_RetrieveFwCliData,
    {parameter("CliOutputFileName", true, VT_STRING, "", 3, 255,
               "Path of the file the firmware's answer is written to."),
     parameter("FWCliString", true, VT_STRING, "", 2, 255, "Firmware command string to send.")});

// The image goes to flash and does not replace the running firmware. After an upgrade
// FirmwareVersionOnFlash and ActiveFirmwareVersion can therefore differ until the restart; the
// difference is no sign of a failed write.
constexpr action_object ROOT_Quilmar_UpgradeFlashROM_action = action_object_of(
    do_UpgradeFlashROM,
    {parameter("WBKFileName", true, VT_STRING, "", 3, 255, "Path of the firmware image file.")});

// An absent ProfileId and a ProfileId of 0 are two different requests, so the parameter has to
// stay optional and 0 has to stay in its range. With 0 the active profile's resource descriptors
// return to factory values, with 5 those of profile 5, and without a value the whole configuration
// does.
constexpr action_object ROOT_Quilmar_ResetFactoryDefaults_action = action_object_of(
    do_ResetFactoryDefaults,
    {parameter(
        "ProfileId", false, VT_INTEGER, "", 0, 256,
        "Profile whose resource descriptors return to factory values (0 = the active profile); without a value the adapter's whole configuration does.")});

// Without a parameter list the action has no way to narrow its reach. A caller who wants to reset
// one profile's descriptors alone uses ResetFactoryDefaults with a ProfileId.
constexpr action_object ROOT_Quilmar_EraseAllConfiguration_action =
    action_object_of(do_EraseAllConfiguration);

namespace toka::schema {

namespace {

// The FCoE, UEFI and PHY version texts, stored from the additional controller attributes.
constexpr Child additional_version(const char *name, const char *def, const char *description) {
    // Eleven rows of kQuilmar come from here, among them IPLFileName and PHYConfigurationId, which
    // are no versions but share the handler and the limit of 32 characters. The starting text is a
    // parameter because it differs between the rows; a change of handler or limit reaches them
    // all.
    return prop(name, ACCESS_RO, VT_STRING, def, "", 0, 32, handle_qm_controller_additional_properties,
                description);
}

// The firmware version texts, stored from the controller attributes.
constexpr Child firmware_version(const char *name, const char *description) {
    // Makes the two firmware rows and those of the BIOS and the boot code. FirmwareStatus uses the
    // same handler but is a choice from a list with bounds of its own, so it is written out in
    // kQuilmar.
    return prop(name, ACCESS_RO, VT_STRING, "5", "", 5, 32, handle_qm_controller_properties, description);
}

// AdvancedMode and FFVName are the only writable rows directly in this table; other changes go
// through the actions or the subgroups. For the lists here the two numbers are the lengths of the
// shortest and the longest entry: Alive,Dead gives 4 and 5, and a longer entry needs the upper
// number raised. For the temperature, an integer, they bound the value itself, 45 to 125 degrees.
// The group rows refer to tables defined in quilmar_configuration.cpp and quilmar_maintenance.cpp,
// so a subgroup's own rows are changed there.
constexpr Child kQuilmar[] = {
    prop("AdvancedMode", ACCESS_RW, VT_LIST, "Enabled", "Enabled,Disabled", 7, 8, handle_AdvancedMode,
         "Native boot mode of a QM3 adapter; N/A on the other generations."),
    prop("ControllerStatus", ACCESS_RO, VT_LIST, "Alive", "Alive,Dead", 4, 5, handle_ControllerStatus,
         "Whether the controller chip is alive or dead."),
    group("LinkReconfiguration", "The link configurations the adapter can run and the one it runs.",
          quilmar_link_reconfiguration),
    group("FRUVPD", "The FRU vital product data of the adapter as hexadecimal text.", quilmar_fru_vpd),
    group("ChannelManagement", "Multi-channel operation of the adapter.", quilmar_channel_management),
    prop("Manufacturer", ACCESS_RO, VT_STRING, "0", "", 1, 32, handle_internal_property,
         "Manufacturer name from the controller attributes."),
    prop("ModelNumber", ACCESS_RO, VT_STRING, "1", "", 1, 32, handle_internal_property,
         "Model number from the controller attributes."),
    prop("Description", ACCESS_RO, VT_STRING, "0", "", 1, 64, handle_internal_property,
         "Adapter description from the controller attributes."),
    prop("SerialNumber", ACCESS_RO, VT_STRING, "1", "", 1, 32, handle_internal_property,
         "Serial number of the adapter, as a rule one of its MAC addresses."),
    prop("Capabilities", ACCESS_RO, VT_STRING, "Unknown", "", 1, 128, handle_internal_property,
         "Names of the capabilities enabled in the adapter's configuration memory, joined by \",\"."),
    firmware_version("ActiveFirmwareVersion", "Firmware version now running."),
    firmware_version("FirmwareVersionOnFlash",
                     "Firmware version in flash; it becomes the active version at the next restart."),
    firmware_version("BIOSVersion", "BIOS version now running."),
    firmware_version("BootCodeVersion", "Boot code version now running."),
    prop("FirmwareStatus", ACCESS_RO, VT_LIST, "Unknown", "Working,Degraded,Critical,Failed,Unknown", 6, 8,
         handle_qm_controller_properties, "Firmware health; Working when the firmware operates properly."),
    additional_version("FCoEUniversalVersion", "0", "FCoE universal boot image version."),
    additional_version("FCoEx86BIOSVersion", "", "FCoE x86 BIOS version."),
    additional_version("FCoEEFIVersion", "", "FCoE EFI version."),
    additional_version("FCoEFCODEVersion", "0", "FCoE FCODE version."),
    additional_version("UEFIBIOSVersion", "", "UEFI BIOS version."),
    additional_version("UEFINICVersion", "0", "UEFI NIC driver version."),
    additional_version("UEFIFCODEVersion", "0", "UEFI FCODE version."),
    additional_version("UEFISCSIVersion", "0", "UEFI SCSI driver version."),
    additional_version("PHYFirmwareVersion", "0", "PHY firmware version."),
    additional_version("PHYConfigurationId", "0", "PHY configuration identifier (its CRC)."),
    prop("QuilmarOnDieTemperature", ACCESS_RO, VT_INTEGER, "45", "", 45, 125, handle_qm_temperature,
         "On-chip temperature in degrees Celsius, to the nearest degree."),
    additional_version("IPLFileName", "0",
                       "Name of the initial program load file; N/A where the generation has none."),
    prop("PCIExpressLinkSpeed", ACCESS_RO, VT_STRING, "0", "", 0, 5, handle_PCIExpressLinkSpeed,
         "Negotiated PCI Express link speed, formatted \"%.1fGT/s\"."),
    prop("PCIExpressBusWidth", ACCESS_RO, VT_STRING, "0", "", 0, 5, handle_PCIExpressBusWidth,
         "Negotiated PCI Express link width, formatted \"x%d\"."),
    prop("FFVName", ACCESS_RW, VT_STRING, "0", "", 4, 32, handle_FFVName,
         "The adapter's FFV name, 4 to 32 characters when written."),
    group("ProfileManagement", "The profiles the adapter offers, the one it runs and the one it will run.",
          quilmar_profile_management),
    group("NICCIM", "Identity of the adapter's NIC controller.", quilmar_nic_cim),
    action("RetrieveTrivantaCoreDump", ROOT_Quilmar_RetrieveTrivantaCoreDump_action,
           "Writes the controller's core dump to the named file."),
    action("RetrieveFwCliData", ROOT_Quilmar_RetrieveFwCliData_action,
           "Sends the firmware command string and writes the firmware's answer to the named file."),
    action("UpgradeFlashROM", ROOT_Quilmar_UpgradeFlashROM_action,
           "Writes the firmware image to flash; the new firmware becomes active after a restart."),
    action(
        "ResetFactoryDefaults", ROOT_Quilmar_ResetFactoryDefaults_action,
        "Returns resource descriptors to factory values, those of the given profile or the whole configuration; takes effect at the next reset."),
    action("EraseAllConfiguration", ROOT_Quilmar_EraseAllConfiguration_action,
           "Returns all settings of the adapter to factory defaults; takes effect after a reboot."),
    group("Personality", "The personality the adapter runs and can run.", quilmar_personality),
    group("OEM", "The OEM identity of the adapter.", quilmar_oem),
    group("NCSI", "The adapter's Network Controller Sideband Interface.", quilmar_ncsi),
    group("ExtFATData", "The firmware's extended activity trace and its trace modules.",
          quilmar_ext_fat_data),
    group("EventLog", "The firmware event log.", quilmar_event_log),
    group("FATData", "Failure-analysis data the controller keeps in flash after a failure.",
          quilmar_fat_data),
    group("Diagnostics", "Host-to-DDR DMA and loopback tests with the results of the last one.",
          quilmar_diagnostics),
};
// Evaluated by the compiler, so a table that rows_complete rejects stops the build instead of
// showing up as a broken tree at run time.
static_assert(rows_complete(kQuilmar));

// The name is also the first step of the parent paths in other templates, such as
// Quilmar/ProfileManagement for a profile, so a new name here would have to be carried into those
// paths.
constexpr InstanceTemplate kQuilmarTemplate{
    "Quilmar", "One converged network adapter: its identity, versions, configuration and maintenance.",
    nullptr,   16,
    "",        kQuilmar,
};

}  // namespace

}  // namespace toka::schema

// Builds the adapter's node from the table with the static subgroups. Instance groups further
// down, such as Profile and PG, have templates and initialize functions of their own.
toka_node *initialize_Quilmar(toka_node *parent, toka_node *creator, toka_node *action,
                              action_param_block *params) {
    return toka::schema::build_instance(toka::schema::kQuilmarTemplate, parent, creator, action, params);
}
