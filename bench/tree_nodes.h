// What the benchmarks share of the tree they measure.
#pragma once

#include "engine/node.h"

namespace toka::bench {

// Nodes of the current tree.
inline double tree_nodes() {
    const hm_hierarchy *h = hierarchy_count > 0 ? hierarchy_table[0] : nullptr;
    if (h == nullptr || h->table == nullptr) return 0;
    double n = 0;
    for (int32_t t = 0; t < h->capacity; ++t) n += h->table[t] != nullptr;
    return n;
}

}  // namespace toka::bench
