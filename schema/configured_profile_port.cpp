// One port of the profile the adapter runs after the next reset; its multi-channel type is editable.
#include "adapter/handlers.h"
#include "schema/constructors_adapter.h"
#include "schema/template.h"

namespace toka::schema {
namespace {

// Describes one Port group as constant data and leaves the making of it to build_instance. The
// template below ties the rows to a name, a limit and a place in the tree. The Function groups of
// a port are not rows here: their own constructor adds them later.
constexpr Child kConfiguredProfilePort[] = {
    prop(
        "MCType", ACCESS_RW, VT_LIST, "None", "KVX,Zfab1,Zfab2,Zfp,NPAR,ZqKVX,ZqWeave,ZqWeaveQBG,None", 3, 7,
        handle_ConfiguredProfile_Port_MCType,
        "Multi-channel type configured for the port; a new value is kept for every function of the port until the profile is saved."),
};

// The limit of 4 and the parent path are both binding: a fifth port, or a parent elsewhere in the
// tree, makes the constructor return NULL.
constexpr InstanceTemplate kConfiguredProfilePortTemplate{
    "Port", "A port of the configured profile, with its functions.", nullptr,
    4,      "Quilmar/ProfileManagement/ConfiguredProfile",           kConfiguredProfilePort,
};

}  // namespace
}  // namespace toka::schema

toka_node *initialize_ConfiguredProfile_Port(toka_node *parent, toka_node *creator, toka_node *action,
                                             action_param_block *params) {
    return toka::schema::build_instance(toka::schema::kConfiguredProfilePortTemplate, parent, creator, action,
                                        params);
}
