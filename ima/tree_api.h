// The one seam through which the plug-in reaches the library: the tag API calls it uses, the node
// serial and the unmasked secret read. By default the library's own calls; a test installs a small
// scripted tree in their place to drive the plug-in's logic through any result and last status.
#pragma once

#include <cstdint>

#include "toka/toka.h"

namespace ima {

struct TreeApi {
    uint32_t (*init)();
    uint32_t (*exit)();
    uint32_t (*get_node_tag)(int32_t parent, const char *name, uint32_t *tag, int32_t kind);
    uint32_t (*get_node_name)(int32_t tag, char name[TOKA_NAME_LEN], int32_t kind);
    uint32_t (*get_parent_tag)(int32_t tag, uint32_t *parent);
    uint32_t (*get_property_val)(uint32_t group, int32_t property, char value[TOKA_VALUE_LEN],
                                 int32_t length);
    uint32_t (*set_property_val)(uint32_t group, int32_t property, char *value, uint32_t length);
    uint32_t (*do_action)(uint32_t group, int32_t action, char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN],
                          uint32_t *new_tags);
    uint32_t (*refresh_group)(int32_t tag);
    uint32_t (*get_valid_instances)(int32_t parent, const char *class_name, uint32_t numbers[],
                                    uint32_t *count);
    uint32_t (*get_last_status)(uint32_t *code, char text[600]);
    uint32_t (*node_serial)(int32_t tag);
    uint32_t (*get_secret)(uint32_t group, int32_t property, char value[TOKA_VALUE_LEN]);
};

// The calls in force.
const TreeApi &tree();
// Replaces them (copied); NULL puts the library's own calls back.
void set_tree(const TreeApi *api);

}  // namespace ima
