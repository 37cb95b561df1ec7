// One PCI function of a port in the profile the adapter runs after the next reset. Its protocol and
// SR-IOV state are editable and are kept in the comma-separated profile file until SaveProfile.
#include "adapter/handlers.h"
#include "engine/tree.h"
#include "schema/constructors_adapter.h"
#include "schema/template.h"

namespace toka::schema {
namespace {

constexpr Child kConfiguredProfileFunction[] = {
    // A list rather than free text: the value becomes one field of a comma-separated line, and only
    // these names mean anything to SaveProfile.
    prop("Protocol", ACCESS_RW, VT_LIST, "NIC", "NIC,iSCSI,FCoE,RoCE,NIC+RoCE,None", 0, 8,
         handle_ConfiguredProfile_Port_Function_Protocol,
         "Protocol configured for the function: NIC, iSCSI, FCoE, RoCE, NIC+RoCE or None."),
    prop("State", ACCESS_RO, VT_LIST, "Disabled", "Enabled,Disabled", 0, 8, handle_internal_property,
         "Whether the function is enabled in the configured profile."),
    prop("FunctionNumber", ACCESS_RO, VT_INTEGER, "0", "", 0, 64, handle_internal_property,
         "The PCI function number."),
    prop("MACAddress", ACCESS_RO, VT_STRING, "00:00:00:00:00:00", "", 17, 17,
         handle_ProfileManagement_ConfiguredProfile_Port_Function_MACAddress,
         "The function's MAC address as the adapter's MAC list gives it."),
    prop("SRIOVState", ACCESS_RW, VT_LIST, "Disabled", "Enabled,Disabled", 7, 8, handle_CProf_SRIOVState,
         "SR-IOV state configured for the function."),
    prop("AvailableProtocols", ACCESS_RO, VT_LIST, "NIC", "NIC,RoCE,FCoE,iSCSI,None", 3, 5,
         handle_AvailableProtocols, "The protocols the function may be given, joined by \",\"."),
};

constexpr InstanceTemplate kConfiguredProfileFunctionTemplate{
    "Function", "A PCI function of the port in the configured profile.", nullptr,
    64,         "Quilmar/ProfileManagement/ConfiguredProfile/Port",      kConfiguredProfileFunction,
};

}  // namespace
}  // namespace toka::schema

toka_node *initialize_ConfiguredProfile_Port_Function(toka_node *parent, toka_node *creator,
                                                      toka_node *action, action_param_block *params) {
    return toka::schema::build_instance(toka::schema::kConfiguredProfileFunctionTemplate, parent, creator,
                                        action, params);
}
