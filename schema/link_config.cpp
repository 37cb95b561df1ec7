// One link configuration the adapter can run, as the adapter reports it.
#include "engine/tree.h"
#include "schema/constructors_adapter.h"
#include "schema/template.h"

namespace toka::schema {
namespace {

// Both rows are read-only: they describe a configuration on offer. Choosing one goes through
// SetLinkConfigID, not through a write to LinkConfigID.
constexpr Child kLinkConfig[] = {
    prop("LinkConfigID", ACCESS_RO, VT_INTEGER, "0", "", 0, 32, handle_internal_property,
         "The maker's number of this link configuration, the value SetLinkConfigID takes."),
    prop("LinkConfigDescription", ACCESS_RO, VT_STRING, "", "", 1, 32, handle_internal_property,
         "What the configuration offers: number, speed and kind of ports."),
};

// The path places the instances below the LinkReconfiguration group; if that group is renamed,
// this string must follow.
constexpr InstanceTemplate kLinkConfigTemplate{
    "LinkConfig", "A link configuration the adapter can run.", nullptr, 32, "Quilmar/LinkReconfiguration",
    kLinkConfig,
};

}  // namespace
}  // namespace toka::schema

toka_node *initialize_LinkConfig(toka_node *parent, toka_node *creator, toka_node *action,
                                 action_param_block *params) {
    // The result is returned unchecked, so callers must handle a failure of build_instance.
    return toka::schema::build_instance(toka::schema::kLinkConfigTemplate, parent, creator, action, params);
}
