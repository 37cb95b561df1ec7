// One profile of the adapter's profile list; its protocol capacities are Protocol instances below it.
#include "engine/tree.h"
#include "schema/constructors_adapter.h"
#include "schema/template.h"

namespace toka::schema {
namespace {

// Holds the two read-only rows of a profile and the template that places it below
// ProfileManagement; initialize_Profile passes the template to build_instance for a new instance.
constexpr Child kProfile[] = {
    prop("ProfileId", ACCESS_RO, VT_INTEGER, "0", "", 0, 256, handle_internal_property,
         "The profile's id, the value SetProfileId takes."),
    prop("ProfileDescription", ACCESS_RO, VT_STRING, "", "", 1, 128, handle_internal_property,
         "The adapter's text describing the profile."),
};

// The Protocol instances do not appear among the rows: their own template names this path plus
// Profile as its parent.
constexpr InstanceTemplate kProfileTemplate{
    "Profile",
    "A profile the adapter offers, with its protocol capacities.",
    nullptr,
    100,
    "Quilmar/ProfileManagement",
    kProfile,
};

}  // namespace
}  // namespace toka::schema

toka_node *initialize_Profile(toka_node *parent, toka_node *creator, toka_node *action,
                              action_param_block *params) {
    return toka::schema::build_instance(toka::schema::kProfileTemplate, parent, creator, action, params);
}
