// A hierarchy save read back as text, for tests that look at what a save writes (or leaves out).
#pragma once

#include <cstdint>
#include <string>

#include "engine/node.h"

namespace toka::test {

// What save_node writes for the subtree with the access mask; empty when no stream can be had.
std::string saved_text(toka_node *start, uint32_t access_mask);

}  // namespace toka::test
