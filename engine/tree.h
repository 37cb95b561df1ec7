// The calls handlers, constructors and the back end use to reach the tree without the client checks.
#pragma once

#include <cstdint>

#include "engine/node.h"

toka_node *internal_get_node(toka_node *group, const char *name, uint32_t kind);
uint32_t internal_get_property(toka_node *group, const char *name, char buffer[256]);
uint32_t internal_set_property(toka_node *group, const char *name, char *value);
int32_t SET_CACHE_PROP_VAL(toka_node *property, const char *format, ...) __attribute__((format(printf, 2, 3)));
uint32_t handle_internal_property(toka_node *property, char buffer[256], uint32_t op);

// The new-tag list of the running action call (collected inside the library, copied out on return).
extern uint32_t *toka_internal_new_tags;
extern uint32_t new_tag_index;
// Appends a freshly built group's tag while an action runs; false when the list is full.
bool toka_record_new_tag(const toka_node *group);

// Validation of values and action parameters: 0 valid, 6 invalid, 7 out of range, 8 wrong length.
uint32_t toka_validate(char *value, const char *valid_values, uint8_t value_type, int32_t min, int32_t max);
