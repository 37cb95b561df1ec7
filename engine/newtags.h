// The action call's side of the new-tag list (constructors append through toka_record_new_tag).
#pragma once

#include <cstdint>

// Starts collecting for an action call whose client passed `client` (NULL: nothing is collected) and
// zeroes the client's position 0.
void toka_new_tags_begin(uint32_t *client);
// Copies what was collected to the client's array from position 0 on and detaches the list.
void toka_new_tags_end(uint32_t *client);
