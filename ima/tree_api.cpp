/*
 * Holds one call table for the whole process; set_tree() overwrites it in place, so a reference
 * obtained earlier from tree() sees the new calls.
 */
#include "ima/tree_api.h"

#include "toka/plugin_access.h"
#include "toka/toka.h"

namespace ima {

namespace {

// Entries are matched by position: keep TreeApi's field order, since swapping two of the same
// signature, such as init and exit, still compiles.
const TreeApi kLibrary = {
    TOKA_init,
    TOKA_exit,
    TOKA_get_node_tag,
    TOKA_get_node_name,
    TOKA_get_parent_tag,
    TOKA_get_property_val,
    TOKA_set_property_val,
    TOKA_do_action,
    TOKA_refresh_group,
    TOKA_get_valid_instances,
    TOKA_get_last_status,
    toka_node_serial,
    toka_plugin_get_secret,
};

TreeApi g_current = kLibrary;

}  // namespace

const TreeApi &tree() {
    return g_current;
}

void set_tree(const TreeApi *api) {
    // The whole table is replaced, not merged: an entry left null stays null.
    g_current = api != nullptr ? *api : kLibrary;
}

}  // namespace ima
