#include "valid_values.h"

#include <cstring>

#include "engine/node.h"

namespace tokactl {

std::string property_valid_values(int32_t tag) {
    const toka_node *n = final_target(get_node(tag));
    if (n == nullptr || n->kind != NODE_PROPERTY || n->payload == nullptr) return {};
    const prop_payload *p = prop_of(n);
    return std::string(p->valid_values, strnlen(p->valid_values, sizeof p->valid_values));
}

}  // namespace tokactl
