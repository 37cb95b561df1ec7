// Running actions: the parameter checks against the action's description, the handler call with the
// new-tag list, and the parameter descriptions clients read.
#include <strings.h>

#include <cstring>

#include "engine/api_support.h"
#include "engine/backend_hooks.h"
#include "engine/log.h"
#include "engine/newtags.h"
#include "engine/status.h"
#include "engine/tree.h"

using toka::api::is_action;
using toka::api::is_global_action;
using toka::api::is_group;

namespace {

constexpr uint8_t kNotGiven = 0xFF;

int32_t parameter_count(const action_object *object) {
    const int32_t n = object->param_count;
    return n < 0 ? 0 : (n > TOKA_PARAM_COUNT ? TOKA_PARAM_COUNT : n);
}

// Checks one slot against its description; false with the reason stored (or, for a slot that does not
// end within its 256 bytes, without one) when the action must not run.
bool check_parameter(const action_param &param, char slot[TOKA_VALUE_LEN]) {
    if (static_cast<uint8_t>(slot[0]) == kNotGiven) {
        if (param.mandatory != 0) {
            toka_set_status_fmt(toka::status::ParamMissing, param.name);
            return false;
        }
        // The handler sees an optional parameter that was not given as an empty text.
        std::memset(slot, 0, TOKA_VALUE_LEN);
        return true;
    }
    if (std::memchr(slot, '\0', TOKA_VALUE_LEN) == nullptr) return false;

    // Checked on a copy: a refused text reaches the client as written, a valid address in full form
    // and a valid number in plain decimal.
    char value[TOKA_VALUE_LEN];
    std::memcpy(value, slot, sizeof value);
    const uint32_t code = toka_validate(value, param.valid_values, param.value_type, param.min, param.max);
    switch (code) {
        case 0:
            std::memcpy(slot, value, sizeof value);
            return true;
        case TOKA_ERR_WRONG_LENGTH:
            toka_set_status_fmt(toka::status::ParamWrongLength, param.name, param.min, param.max);
            return false;
        case TOKA_ERR_OUT_OF_RANGE:
            toka_set_status_fmt(toka::status::ParamOutOfRange, param.name, param.min, param.max);
            return false;
        default:
            toka_set_status_fmt(toka::status::ParamInvalid, param.name);
            return false;
    }
}

uint32_t run_action(toka_node *named_group, toka_node *named_action,
                    char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    toka_node *group = final_target(named_group);
    toka_node *action = final_target(named_action);
    if (!is_group(group) || !is_action(action)) return 1;
    // Only the group's own actions (or a link among its children standing for one) and ROOT's global
    // actions run on it: a handler finds its device, port and domain from the group it is given.
    if (named_action->parent != group && action->parent != group && !is_global_action(action)) return 1;

    const action_object *object = action_of(action);
    const int32_t count = parameter_count(object);
    for (int32_t i = 0; i < count; ++i) {
        if (!check_parameter(object->params[i], params[i])) return 1;
    }
    if (object->handler == nullptr) {
        pdebug(LOG_ENGINE, 3, "Not Implimented\n");
        return 1;
    }
    return object->handler(group, action, params);
}

}  // namespace

extern "C" {

TOKA_EXPORT uint32_t TOKA_do_action(uint32_t group_tag, int32_t action_tag,
                                    char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN], uint32_t *new_tags) {
    BackendCallScope call_scope;
    pdebug(LOG_ENGINE, 6, "--- entering %s ---\n", __func__);
    toka_reset_last_status();
    toka_node *action = get_node(action_tag);
    toka_node *group = get_node(static_cast<int32_t>(group_tag));
    if (action == nullptr || group == nullptr || params == nullptr) return 1;
    if (group->kind != NODE_GROUP && group->kind != NODE_LINK) return 1;
    if (action->kind != NODE_ACTION && action->kind != NODE_LINK) return 1;

    toka_new_tags_begin(new_tags);
    const uint32_t failed_allocations = toka_failed_allocations();
    const uint32_t result = run_action(group, action, params);
    toka_new_tags_end(new_tags);
    // A client must learn why its action failed: when nothing below said it and an allocation failed on
    // the way, that was the reason.
    if (result != 0 && toka_last_status_code == 0 && toka_failed_allocations() != failed_allocations)
        toka_set_status(toka::status::NoMemory);
    pdebug(LOG_ENGINE, 6, "--- leaving %s ---\n", __func__);
    return result;
}

TOKA_EXPORT uint32_t TOKA_get_param_info(int32_t action_tag, param_info *out) {
    toka_reset_last_status();
    const toka_node *n = get_node(action_tag);
    if (out == nullptr) return 1;
    for (int hops = 0; n != nullptr && n->kind == NODE_LINK && n->payload != nullptr && hops < 64; ++hops) {
        toka_reset_last_status();
        n = link_of(n)->target;
    }
    if (!is_action(n)) return 1;
    const action_object *object = action_of(n);
    out->count = object->param_count;
    std::memcpy(out->params, object->params, sizeof out->params);
    return 0;
}

TOKA_EXPORT action_param *toka_internal_get_param(toka_node *action, const char *name) {
    if (action == nullptr || name == nullptr || !is_action(action)) return nullptr;
    const action_object *object = action_of(action);
    const int32_t count = parameter_count(object);
    for (int32_t i = 0; i < count; ++i) {
        char param_name[sizeof object->params[i].name + 1] = {};
        std::memcpy(param_name, object->params[i].name, sizeof object->params[i].name);
        if (strcasecmp(param_name, name) == 0) return const_cast<action_param *>(&object->params[i]);
    }
    return nullptr;
}

}  // extern "C"
