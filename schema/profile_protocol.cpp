// One protocol capacity of a profile: how many PCI functions it offers for the protocol.
#include "engine/tree.h"
#include "schema/constructors_adapter.h"
#include "schema/template.h"

namespace toka::schema {
namespace {

// Holds the two read-only rows of a protocol capacity and the template that places it below a
// profile; initialize_Profile_Protocol hands the template to build_instance.
constexpr Child kProtocol[] = {
    prop("ProtocolName", ACCESS_RO, VT_STRING, "NIC", "", 0, 8, handle_internal_property,
         "NIC, iSCSI, FCoE, RoCE, or NIC+RoCE when the profile offers RoCE on its NIC functions."),
    prop("FunctionCount", ACCESS_RO, VT_INTEGER, "", "", 1, 64, handle_internal_property,
         "How many PCI functions the profile offers for the protocol."),
};

// The last step of the path is the instance name from kProfileTemplate and the rest is that
// template's own path, so a change there has to be repeated here.
constexpr InstanceTemplate kProtocolTemplate{
    "Protocol",
    "A protocol the profile offers and its number of functions.",
    nullptr,
    8,
    "Quilmar/ProfileManagement/Profile",
    kProtocol,
};

}  // namespace
}  // namespace toka::schema

toka_node *initialize_Profile_Protocol(toka_node *parent, toka_node *creator, toka_node *action,
                                       action_param_block *params) {
    return toka::schema::build_instance(toka::schema::kProtocolTemplate, parent, creator, action, params);
}
