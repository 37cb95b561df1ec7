// Property values: the client's read and write with their checks, the internal calls handlers use to
// reach sibling properties, and the stored-value handler.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/api_support.h"
#include "engine/backend_hooks.h"
#include "engine/log.h"
#include "engine/status.h"
#include "engine/tree.h"

using toka::api::copy_text;
using toka::api::follow_within;
using toka::api::is_group;
using toka::api::is_property;
using toka::api::read_value;

namespace {

constexpr uint32_t kMaxLength = TOKA_VALUE_LEN;
constexpr char kMask[] = "********";

// The property a client names, checked against the group it names: the group may be a link to a
// group, the property a link to a property, and each property on the way must be a child of that
// group. NULL when the pair is refused.
struct ClientPair {
    toka_node *group;
    toka_node *property;  // as named: a link stays a link
};

bool resolve_pair(uint32_t group_tag, int32_t property_tag, ClientPair *out) {
    const hm_hierarchy *tree = hm_current_hierarchy();
    toka_node *property = node_at(tree, property_tag);
    toka_node *group = node_at(tree, static_cast<int32_t>(group_tag));
    if (property == nullptr || group == nullptr) return false;
    if (property->kind != NODE_PROPERTY && property->kind != NODE_LINK) return false;
    if (group->kind == NODE_LINK) group = final_target(group);
    if (!is_group(group) || property->parent != group) return false;
    *out = {group, property};
    return true;
}

void store_check_failure(uint32_t code, const prop_payload *p) {
    switch (code) {
        case TOKA_ERR_WRONG_LENGTH:
            toka_set_status_fmt(toka::status::WrongLength, p->min, p->max);
            break;
        case TOKA_ERR_OUT_OF_RANGE:
            toka_set_status_fmt(toka::status::OutOfRange, p->min, p->max);
            break;
        default:
            toka_set_status(toka::status::InvalidValue);
            break;
    }
}

// The calls' own level-6 lines, tested before the call so that a line the log does not take costs
// nothing on the value paths.
bool logs_calls() {
    return toka_log_fp != nullptr && toka_debug_level >= 6 && (toka_debug_subsystem & LOG_ENGINE) != 0;
}

void enter(const char *call) {
    if (logs_calls()) pdebug(LOG_ENGINE, 6, "--- entering %s ---\n", call);
}

uint32_t leave(const char *call, uint32_t result) {
    if (logs_calls()) pdebug(LOG_ENGINE, 6, "--- leaving %s ---\n", call);
    return result;
}

// A value the tree holds and shows as it is: read without a handler's work, so no firmware is reached.
bool shows_stored_value(const prop_payload *p) {
    return (p->handler == nullptr || p->handler == handle_internal_property) && (p->flags & PROP_SECRET) == 0;
}

// A value a handler produces (or a secret's mask), for TOKA_get_property_val; kept out of line so that a
// stored value's read pays nothing for it. The value is produced in a buffer of the library's own, so
// that no handler writes more into the client's buffer than the length the client stated.
[[gnu::noinline]] uint32_t read_through_handler(toka_node *target, char *value, int32_t length) {
    // Only a handler can reach the back end (and the firmware): the call is bracketed for it.
    BackendCallScope call_scope;
    char buffer[TOKA_VALUE_LEN] = {};
    const uint32_t result = read_value(target, buffer);
    buffer[sizeof buffer - 1] = '\0';
    if ((prop_of(target)->flags & PROP_SECRET) != 0) {
        const bool set = buffer[0] != '\0';
        std::memset(buffer, 0, sizeof buffer);
        if (set) std::memcpy(buffer, kMask, sizeof kMask);
    }
    if (length > 0) copy_text(value, static_cast<size_t>(length), buffer);
    // Left before the bracket closes, as every bracketed call leaves.
    return leave("TOKA_get_property_val", result);
}

}  // namespace

uint32_t handle_internal_property(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op) {
    if (!is_property(property) || buffer == nullptr) return 0;
    prop_payload *p = prop_of(property);
    if (op == TOKA_OP_GET) {
        copy_text(buffer, TOKA_VALUE_LEN, p->value);
    } else if (op == TOKA_OP_SET) {
        if (!store_value(p, buffer)) return TOKA_ERR_NO_MEMORY;
    }
    return 0;
}

int32_t SET_CACHE_PROP_VAL(toka_node *property, const char *format, ...) {
    if (!is_property(property) || format == nullptr) return -1;
    prop_payload *p = prop_of(property);
    char text[TOKA_VALUE_LEN];
    va_list ap;
    va_start(ap, format);
    const int len = std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    if (len < 0) text[0] = '\0';
    if (!store_value(p, text)) return -1;
    return len;
}

uint32_t internal_get_property(toka_node *group, const char *name, char buffer[TOKA_VALUE_LEN]) {
    if (buffer == nullptr) return 1;
    toka_node *property = child_property(group, name);
    if (property == nullptr) return 1;
    return read_value(property, buffer);
}

uint32_t internal_set_property(toka_node *group, const char *name, char *value) {
    if (value == nullptr) return 1;
    toka_node *property = child_property(group, name);
    if (property == nullptr) return 1;
    prop_payload *p = prop_of(property);
    if (p->handler == nullptr) return TOKA_ERR_NO_HANDLER;
    // The handler owns a full writable buffer whatever the caller handed in.
    char buffer[TOKA_VALUE_LEN];
    copy_text(buffer, sizeof buffer, value);
    return p->handler(property, buffer, TOKA_OP_SET);
}

extern "C" {

TOKA_EXPORT uint32_t TOKA_get_property_val(uint32_t group, int32_t property, char value[TOKA_VALUE_LEN],
                                           int32_t length) {
    enter(__func__);
    toka_reset_last_status();
    ClientPair pair;
    if (value == nullptr || !resolve_pair(group, property, &pair)) return leave(__func__, 1);
    if (length > static_cast<int32_t>(kMaxLength)) return leave(__func__, 1);
    toka_node *target = is_property(pair.property) ? pair.property : follow_within(pair.group, pair.property);
    if (target == nullptr) return leave(__func__, 1);
    // A stored value goes straight to the client: it is at most 255 characters, so the copy is the one
    // the handler and the client's length would make.
    if (const prop_payload *p = prop_of(target); shows_stored_value(p)) {
        if (p->value.text == nullptr && length >= static_cast<int32_t>(sizeof p->value.local)) {
            // A value in place is terminated within its bytes and zero after them: copied whole.
            std::memcpy(value, p->value.local, sizeof p->value.local);
        } else if (length > 0) {
            copy_text(value, static_cast<size_t>(length), p->value);
        }
        return leave(__func__, 0);
    }

    return read_through_handler(target, value, length);
}

TOKA_EXPORT uint32_t TOKA_set_property_val(uint32_t group, int32_t property, char *value, uint32_t length) {
    enter(__func__);
    toka_reset_last_status();
    ClientPair pair;
    if (value == nullptr || !resolve_pair(group, property, &pair)) return leave(__func__, 1);
    const toka_node *stands_for = final_target(pair.property);
    if (is_property(stands_for) && (prop_of(stands_for)->access & ACCESS_RO) != 0) {
        toka_set_status(toka::status::ReadOnly);
        return leave(__func__, 1);
    }
    if (length > kMaxLength) return leave(__func__, 1);
    toka_node *target = follow_within(pair.group, pair.property);
    if (target == nullptr) return leave(__func__, 1);
    prop_payload *p = prop_of(target);
    // A value must end within its 256 bytes; nothing beyond them is ever read.
    const size_t text_len = strnlen(value, TOKA_VALUE_LEN);
    if (text_len == TOKA_VALUE_LEN) return leave(__func__, 1);

    char buffer[TOKA_VALUE_LEN] = {};
    std::memcpy(buffer, value, text_len);
    const uint32_t check = toka_validate(buffer, p->valid_values, p->type, p->min, p->max);
    if (check != 0) {
        store_check_failure(check, p);
        return leave(__func__, 1);
    }
    if (p->handler == nullptr) return leave(__func__, TOKA_ERR_NO_HANDLER);

    // Validation may have given an address its full form or a number its plain decimal one; the client
    // sees it where its buffer, as far as the client vouches for it, holds the longer text.
    const size_t checked_len = std::strlen(buffer);
    const size_t room = length > text_len + 1 ? length : text_len + 1;
    if (checked_len != text_len || std::memcmp(buffer, value, text_len) != 0) {
        if (checked_len + 1 <= room) std::memcpy(value, buffer, checked_len + 1);
    }
    // As for an action: a write that failed for want of memory, with nothing else said, says so.
    const uint32_t failed_allocations = toka_failed_allocations();
    auto write = [&] {
        const uint32_t result = p->handler(target, buffer, TOKA_OP_SET);
        if (result != 0 && toka_last_status_code == 0 && toka_failed_allocations() != failed_allocations)
            toka_set_status(toka::status::NoMemory);
        return leave("TOKA_set_property_val", result);
    };
    // The stored-value handler keeps the text in the tree; any other may reach the back end, and the call
    // is bracketed for it.
    if (p->handler == handle_internal_property) return write();
    BackendCallScope call_scope;
    return write();
}

}  // extern "C"
