// One firmware module the extended trace can follow; its two trace modes are ExtFATMode instances.
#include "engine/tree.h"
#include "schema/constructors_adapter.h"
#include "schema/template.h"

namespace toka::schema {
namespace {

// Defines the name and id of a firmware module and builds the group from them. The modes are not
// part of this fixed subtree: a caller adds them with initialize_ExtFATMode, passing the node
// returned here as the parent.
constexpr Child kExtFATModule[] = {
    prop("ModuleString", ACCESS_RO, VT_STRING, "N/A", "", 1, 32, handle_internal_property,
         "Name of the firmware module."),
    prop("ModuleId", ACCESS_RO, VT_INTEGER, "1", "", 1, 32, handle_internal_property,
         "The module's id, which identifies the module in retrieved trace records."),
};

// The 64 modules share one parent, Quilmar/ExtFATData; any other parent yields NULL.
constexpr InstanceTemplate kExtFATModuleTemplate{
    "ExtFATModule", "A firmware module the extended trace can follow.", nullptr, 64, "Quilmar/ExtFATData",
    kExtFATModule,
};

}  // namespace
}  // namespace toka::schema

toka_node *initialize_ExtFATModule(toka_node *parent, toka_node *creator, toka_node *action,
                                   action_param_block *params) {
    return toka::schema::build_instance(toka::schema::kExtFATModuleTemplate, parent, creator, action, params);
}
