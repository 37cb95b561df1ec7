// The calls handlers, constructors and the back end use to reach the tree without the client checks.
#pragma once

#include <cstdint>

#include "engine/node.h"
#include "toka/engine.h"

// The child of the group (a link is followed first) whose display name equals the name without regard
// to case and whose kind is the given one (a link child counts as its final target's kind), or any
// kind for 0; for kind 3 also ROOT's global actions. A link child is returned as the link itself.
toka_node *internal_get_node(toka_node *group, const char *name, uint32_t kind);

// The group's child property of that name, a link child followed to the property it stands for; NULL
// when there is none.
toka_node *child_property(toka_node *group, const char *name);

// Run the handler of the named child property (a link child stands for its property) with operation 0
// or 1, without the client's checks and without resetting the last status: 1 when there is no such
// property, else the handler's result. A secret comes back in the clear: these calls serve handlers
// that must send it to the firmware. A property without handler is read from its stored value and
// refuses a write with 3.
uint32_t internal_get_property(toka_node *group, const char *name, char buffer[TOKA_VALUE_LEN]);
uint32_t internal_set_property(toka_node *group, const char *name, char *value);

// Formats into the property's stored value (at most 255 characters) without its handler; returns the
// length the whole text would have had, or -1 for a node that is not a property.
int32_t SET_CACHE_PROP_VAL(toka_node *property, const char *format, ...)
    __attribute__((format(printf, 2, 3)));

// The stored-value handler: op 0 copies the stored value out, op 1 stores the buffer (cut to 255).
uint32_t handle_internal_property(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);

// The new-tag list of the running action call. Tags are collected inside the library and copied to the
// client's array when the action call returns; outside an action call the pointer is NULL.
extern uint32_t *toka_internal_new_tags;
extern uint32_t new_tag_index;
// Appends a freshly built group's tag while an action runs (nothing happens outside one); false when
// the list is full, which the constructor treats as a failure.
bool toka_record_new_tag(const toka_node *group);
// Drops what the running action call collected and records nothing more until it returns. Whoever
// deletes and rebuilds the whole tree inside a client call calls it first, so that the client is never
// told tags of the rebuilt tree as groups its action made.
void toka_discard_new_tags();

// Validation of values and action parameters: 0 valid, 6 invalid, 7 out of range, 8 wrong length.
// A valid text of type 2 is rewritten in place into its one form (an IPv6 address in full, an IPv4
// address as a plain dotted quad), a valid integer into plain decimal (the buffer holds 256 bytes).
uint32_t toka_validate(char *value, const char *valid_values, uint8_t value_type, int32_t min, int32_t max);
