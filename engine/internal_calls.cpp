/*
 * Copies a property's valid values or the host root into a caller's buffer, and sets the host
 * root; each function returns 0 on success and 1 when it refuses.
 */
#include <cstdio>
#include <cstring>

#include "engine/node.h"
#include "host/host.h"
#include "toka/internal.h"

uint32_t toka_get_valid_values(int32_t tag, char *out, uint32_t length) {
    if (out == nullptr || length == 0) return 1;
    out[0] = '\0';
    const toka_node *n = final_target(get_node(tag));
    if (n == nullptr || n->kind != NODE_PROPERTY || n->payload == nullptr) return 1;
    const prop_payload *p = prop_of(n);
    if (p->valid_values == nullptr) return 0;
    // At most 255 characters are copied, and a shorter buffer cuts the text further; the result is
    // still 0.
    std::snprintf(out, length, "%.*s", static_cast<int>(strnlen(p->valid_values, 255)), p->valid_values);
    return 0;
}

uint32_t toka_get_host_root(char *out, uint32_t length) {
    if (out == nullptr || length == 0) return 1;
    const std::string &root = toka::host::root();
    // The closing NUL must fit too: a root of 4 characters needs a length of 5.
    if (root.size() >= length) {
        out[0] = '\0';
        return 1;
    }
    std::memcpy(out, root.c_str(), root.size() + 1);
    return 0;
}

uint32_t toka_set_host_root(const char *root) {
    if (root == nullptr || root[0] == '\0') return 1;
    toka::host::set_root(root);
    return 0;
}
