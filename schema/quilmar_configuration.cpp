// The adapter's configuration face: link reconfiguration, FRU vital product data, multi-channel
// management, the two profile views, the NIC controller's CIM identity, the personality and the OEM
// identity. Each subgroup exists once per adapter; its instance groups are made later by the fillers.
#include "adapter/handlers.h"
#include "port/handlers.h"
#include "schema/common_rows.h"
#include "schema/quilmar_subgroups.h"

using toka::schema::action_object_of;
using toka::schema::parameter;

// ---- action objects -----------------------------------------------------------------------------

constexpr action_object ROOT_Quilmar_LinkReconfiguration_SetLinkConfigFactoryDefaults_action =
    action_object_of(do_SetLinkConfigFactoryDefaults);

// The choice leaves the running configuration alone: ConfiguredLinkConfigID tells the new id,
// while ActiveLinkConfigID keeps the old one until the power cycle.
constexpr action_object ROOT_Quilmar_LinkReconfiguration_SetLinkConfigID_action = action_object_of(
    do_SetLinkConfigID,
    {parameter(
        "LinkConfigID", true, VT_INTEGER, "", 0, 32,
        "Id of the link configuration to run after the next power cycle, as LinkConfigID of a LinkConfig instance gives it.")});

// ChannelType is declared optional because turning the operation off needs no type. The dependence
// on ChannelState does not fit in one parameter's flag: Disabled alone is a complete request,
// while Enabled needs a type such as NPAR with it.
constexpr action_object ROOT_Quilmar_ChannelManagement_ConfigureChannelManagement_action =
    action_object_of(do_ConfigureChannelManagement,
                     {parameter("ChannelState", true, VT_LIST, "Enabled,Disabled", 7, 8,
                                "Enabled to turn multi-channel operation on, Disabled to turn it off."),
                      parameter("ChannelType", false, VT_LIST, "KVX,Zfab1,Zfab2,Zfp,NPAR", 3, 4,
                                "Multi-channel type to enable; required when ChannelState is Enabled.")});

// The range starts at 1, so the 0 that stands for the active profile in ResetFactoryDefaults is
// outside it; here a profile has to be named by its own id.
constexpr action_object ROOT_Quilmar_ProfileManagement_SetProfileId_action = action_object_of(
    do_SetProfileId,
    {parameter(
        "ProfileId", true, VT_INTEGER, "", 1, 256,
        "Id of the profile to run after the next reset, as ProfileId of a Profile instance gives it.")});

// Takes no parameters because it sends what has been gathered in the configured profile. Edits to
// channel types, protocols and SR-IOV states must therefore come before it.
constexpr action_object ROOT_Quilmar_ProfileManagement_SaveProfile_action = action_object_of(do_SaveProfile);

constexpr action_object ROOT_Quilmar_ProfileManagement_SetFactoryDefaults_action =
    action_object_of(do_SetFactoryDefaults);

// The range is wider than the accepted set: 8 lies between 0 and 15 but is neither 7 nor 15. The
// number is optional because leaving it out is the request for the default; a 0 does not stand for
// that.
constexpr action_object ROOT_Quilmar_ProfileManagement_ConfiguredProfile_SetMaxFunctionNumber_action =
    action_object_of(
        do_SetMaxFunctionNumber,
        {parameter(
            "FunctionNumber", false, VT_INTEGER, "", 0, 15,
            "Highest PCI function number for the next reset: 7 or 15. Without a value the default is restored.")});

// Illegal, which CurrentPersonality can report, is left out of the choices: it cannot be
// requested. The bounds 3 and 5 are the lengths of NIC and iSCSI.
constexpr action_object ROOT_Quilmar_Personality_SetPersonality_action =
    action_object_of(do_SetPersonality, {parameter("NewPersonality", true, VT_LIST, "NIC,iSCSI,FCoE", 3, 5,
                                                   "Personality the adapter runs after the next reboot.")});

namespace toka::schema {

namespace {

// FRUVPDData1 to FRUVPDData10 are stored by the reader of FRUVPDData0 and only hand back their text.
constexpr Child fru_segment(const char *name) {
    // Leaves the rest of the row to vpd_segment, so the ten further segments differ in nothing but
    // their names. Their texts are as fresh as the last read of FRUVPDData0, so that one has to be
    // read first.
    return vpd_segment(name, "A further hexadecimal segment of the FRU vital product data.");
}

// ProfileId is read-only here, while the row of the same name in kConfiguredProfile is writable;
// the two can differ until the next reset.
constexpr Child kActiveProfile[] = {
    prop("ProfileId", ACCESS_RO, VT_INTEGER, "0", "", 0, 32, handle_internal_property,
         "Id of the profile the adapter runs now."),
};

// MaxFunctionNumber is read-only and is changed through SetMaxFunctionNumber, which depends on
// SettableMaxFunctionNumber, so a client reads that row first. ProfileId is written directly
// instead, and the value waits in the configured profile until SaveProfile sends it.
constexpr Child kConfiguredProfile[] = {
    prop("IPLMaxFunctionNumber", ACCESS_RO, VT_INTEGER, "0", "", 0, 15, handle_IPLMaxFunctionNumber,
         "Highest PCI function number the initial program load supports."),
    prop("SettableMaxFunctionNumber", ACCESS_RO, VT_LIST, "No", "Yes,No", 2, 3,
         handle_SettableMaxFunctionNumber, "Whether the highest PCI function number can be changed."),
    prop("MaxFunctionNumber", ACCESS_RO, VT_INTEGER, "0", "", 0, 15, handle_MaxFunctionNumber,
         "Highest PCI function number configured for the next reset."),
    prop("ProfileId", ACCESS_RW, VT_INTEGER, "0", "", 0, 32, handle_ConfiguredProfile_ProfileId,
         "Id of the configured profile; a new value is kept with the configured profile until it is saved."),
    action(
        "SetMaxFunctionNumber", ROOT_Quilmar_ProfileManagement_ConfiguredProfile_SetMaxFunctionNumber_action,
        "Sets the highest PCI function number for the next reset, where SettableMaxFunctionNumber allows it; only 7 and 15 are accepted, and without a value the default is restored."),
};

}  // namespace

// Stands outside the unnamed namespace, as do the other subgroup tables below, because kQuilmar
// refers to it from another source.
constexpr Child quilmar_link_reconfiguration[] = {
    prop("ActiveLinkConfigID", ACCESS_RO, VT_INTEGER, "0", "", 0, 32, handle_internal_property,
         "Id of the link configuration the adapter runs now."),
    prop("ConfiguredLinkConfigID", ACCESS_RO, VT_INTEGER, "0", "", 0, 32, handle_ConfiguredLinkConfigID,
         "Id of the link configuration that becomes active at the next physical device reset."),
    action("SetLinkConfigFactoryDefaults",
           ROOT_Quilmar_LinkReconfiguration_SetLinkConfigFactoryDefaults_action,
           "Returns the adapter to its factory link configuration."),
    action(
        "SetLinkConfigID", ROOT_Quilmar_LinkReconfiguration_SetLinkConfigID_action,
        "Selects the link configuration (number and type of ports) that becomes active at the next power cycle or PCI fundamental reset."),
};
static_assert(rows_complete(quilmar_link_reconfiguration));

// Reading the first segment renews the whole set, so a client that wants one consistent copy
// starts with FRUVPDData0 and does not return to it before it has taken the other ten.
constexpr Child quilmar_fru_vpd[] = {
    prop(
        "FRUVPDData0", ACCESS_RO, VT_STRING, "", "", 0, 256, handle_fru_vpd_data,
        "First hexadecimal segment of the FRU vital product data; reading it reads the whole FRU VPD again."),
    fru_segment("FRUVPDData1"),
    fru_segment("FRUVPDData2"),
    fru_segment("FRUVPDData3"),
    fru_segment("FRUVPDData4"),
    fru_segment("FRUVPDData5"),
    fru_segment("FRUVPDData6"),
    fru_segment("FRUVPDData7"),
    fru_segment("FRUVPDData8"),
    fru_segment("FRUVPDData9"),
    fru_segment("FRUVPDData10"),
};
static_assert(rows_complete(quilmar_fru_vpd));

// SupportedMCTypes may name ZqWeave, ZqKVX and ZqWeaveQBG, which ConfigureChannelManagement does
// not list, so a supported type is not always one that the action offers. The current and the
// configured type share one handler and can differ until the reset after a change.
constexpr Child quilmar_channel_management[] = {
    prop("SupportedMCTypes", ACCESS_RO, VT_LIST, "N/A", "KVX,Zfab1,Zfab2,Zfp,NPAR,ZqWeave,ZqKVX,ZqWeaveQBG",
         3, 7, handle_SupportedMCTypes, "Multi-channel types the adapter supports, joined by \",\"."),
    prop("CurrentManagementType", ACCESS_RO, VT_LIST, "N/A", "KVX,Zfab1,Zfab2,Zfp,NPAR", 3, 4,
         handle_ChannelManagement_details, "Multi-channel type the adapter runs now."),
    prop("ConfiguredManagementType", ACCESS_RO, VT_LIST, "N/A", "KVX,Zfab1,Zfab2,Zfp,NPAR", 3, 4,
         handle_ChannelManagement_details, "Multi-channel type configured for the next reset."),
    action("ConfigureChannelManagement", ROOT_Quilmar_ChannelManagement_ConfigureChannelManagement_action,
           "Enables or disables multi-channel operation of the given type."),
};
static_assert(rows_complete(quilmar_channel_management));

// Two ways lead to a new profile: SetProfileId picks one by its id, and edits below
// ConfiguredProfile are sent with SaveProfile. Profile instances join these rows later, since
// their template names Quilmar/ProfileManagement as the parent.
constexpr Child quilmar_profile_management[] = {
    prop("RebootRequired", ACCESS_RO, VT_LIST, "No", "Yes,No", 0, 3, handle_RebootRequired,
         "Whether the adapter needs a reset for a configuration change to take effect."),
    prop("MaxFunctionsPerPort", ACCESS_RO, VT_INTEGER, "2", "", 2, 8, handle_MaxFunctionsPerPort,
         "Most PCI functions a port may carry in the configured profile."),
    group("ActiveProfile", "The profile the adapter runs now, with its ports and functions.", kActiveProfile),
    group("ConfiguredProfile",
          "The profile the adapter runs after the next reset; its editable values are sent with SaveProfile.",
          kConfiguredProfile),
    action("SetProfileId", ROOT_Quilmar_ProfileManagement_SetProfileId_action,
           "Selects the profile that becomes active at the next reset."),
    action(
        "SaveProfile", ROOT_Quilmar_ProfileManagement_SaveProfile_action,
        "Sends the configured profile (the ports' multi-channel types, the functions' protocols and SR-IOV states) to the adapter."),
    action("SetFactoryDefaults", ROOT_Quilmar_ProfileManagement_SetFactoryDefaults_action,
           "Returns the adapter to its factory default profile and port configuration."),
};
static_assert(rows_complete(quilmar_profile_management));

// A report only: no row is writable and there is no action. MaxSupportedController counts NIC
// physical functions, whatever its name suggests, up to 8.
constexpr Child quilmar_nic_cim[] = {
    prop(
        "PortControllerName", ACCESS_RO, VT_STRING, "", "", 0, 128, handle_PortControllerName,
        "Label of the NIC controller with the PCI bus and device number of the adapter's first NIC function."),
    prop("ControllerType", ACCESS_RO, VT_STRING, "", "", 0, 32, handle_ControllerType,
         "Type of the port controller."),
    prop("ProtocolSupported", ACCESS_RO, VT_STRING, "", "", 0, 32, handle_ProtocolSupported,
         "Protocol through which the controller reaches its devices."),
    prop("MaxSupportedController", ACCESS_RO, VT_INTEGER, "0", "", 0, 8, handle_MaxSupportedController,
         "Number of NIC physical functions of the adapter."),
};
static_assert(rows_complete(quilmar_nic_cim));

// The 14 of AvailablePersonalities is the length of the full list NIC,iSCSI,FCoE: 3 + 5 + 4
// letters and two commas. A further personality needs that limit raised and its name added to the
// lists of the other rows and of SetPersonality.
constexpr Child quilmar_personality[] = {
    prop(
        "CurrentPersonality", ACCESS_RO, VT_LIST, "iSCSI", "NIC,iSCSI,FCoE,Illegal", 3, 7,
        handle_internal_property,
        "Personality the adapter runs now: NIC when every enabled function is a NIC function, iSCSI or FCoE when each port carries one storage function and NIC functions on the others."),
    prop("AvailablePersonalities", ACCESS_RO, VT_STRING, "NIC", "", 3, 14, handle_internal_property,
         "Personalities the adapter can run, as the adapter reports them."),
    prop("ConfiguredPersonality", ACCESS_RO, VT_LIST, "NIC", "NIC,iSCSI,FCoE", 3, 6,
         handle_ConfiguredPersonality, "Personality the adapter runs after the next reboot."),
    action("SetPersonality", ROOT_Quilmar_Personality_SetPersonality_action,
           "Changes the personality for the next reboot, where the adapter's OEM configuration permits it."),
};
static_assert(rows_complete(quilmar_personality));

// PersonalityManagementWord is an integer shown in hexadecimal: 10 appears as 0x0000000a. The 12
// characters of TarvekSerialNumber leave ten after the first two, enough for five bytes of two
// digits each.
constexpr Child quilmar_oem[] = {
    prop("TarvekSerialNumber", ACCESS_RO, VT_STRING, "Unknown", "", 1, 12, handle_internal_property,
         "The maker's serial number of the adapter: two characters followed by hexadecimal bytes."),
    prop("OEMSerialNumber", ACCESS_RO, VT_STRING, "Unknown", "", 1, 24, handle_internal_property,
         "The OEM's serial number of the adapter."),
    prop("PersonalityManagementWord", ACCESS_RO, VT_INTEGER, "0", "", 0, 2147483647, handle_internal_property,
         "OEM word that governs which protocols may be configured on the adapter, shown as \"0x%08x\"."),
};
static_assert(rows_complete(quilmar_oem));

}  // namespace toka::schema
