#include "port/port_support.h"

#include <strings.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "backend/addressing.h"
#include "backend/tree_helpers.h"
#include "engine/status.h"
#include "engine/tree.h"

namespace toka::port {

namespace {

// Upward walks stop at ROOT; the bound guards against a damaged parent chain.
constexpr int kMaxDepth = 64;

toka_node *enclosing_named(toka_node *node, const char *name) {
    int depth = 0;
    for (toka_node *n = node; n != nullptr && depth < kMaxDepth; n = n->parent, ++depth) {
        if (toka::backend::is_group_named(n, name)) return n;
        if (n->parent == n) break;
    }
    return nullptr;
}

bool parse_unsigned(const char *text, int base, uint64_t limit, uint64_t *out) {
    if (text == nullptr || out == nullptr) return false;
    const char *p = text;
    while (isspace(static_cast<unsigned char>(*p))) ++p;
    if (*p == '\0' || *p == '-' || *p == '+') return false;
    char *end = nullptr;
    errno = 0;
    const unsigned long long v = strtoull(p, &end, base);
    if (errno != 0 || end == p || *end != '\0' || v > limit) return false;
    *out = v;
    return true;
}

}  // namespace

toka_node *port_group_of(toka_node *node) {
    return enclosing_named(node, "PortDiscoveryAndConfiguration");
}

toka_node *adapter_of(toka_node *node) {
    return enclosing_named(node, "Quilmar");
}

uint32_t generation_of(toka_node *node) {
    toka_node *adapter = adapter_of(node);
    return adapter == nullptr ? 1 : get_qm_type(adapter);
}

Address address_with_index(toka_node *node, uint32_t qm_port_number) {
    Address a;
    a.qm_port_number = qm_port_number;
    a.domain = static_cast<uint8_t>(get_domain_id(node));
    const int32_t port = get_phba_port_number(node);
    a.port = static_cast<uint8_t>(port);
    a.transport = get_port_bitmap(get_qm_instance(node), port);
    return a;
}

Address address_of(toka_node *node) {
    const int32_t index = get_port_number(node);
    return address_with_index(node, index < 0 ? 0 : static_cast<uint32_t>(index));
}

uint32_t copy_stored(toka_node *property, char buffer[256]) {
    if (buffer == nullptr) return 0;
    toka_node *p = final_target(property);
    if (p == nullptr || p->kind != NODE_PROPERTY || p->payload == nullptr) {
        buffer[0] = '\0';
        return 0;
    }
    snprintf(buffer, TOKA_VALUE_LEN, "%s", prop_of(p)->value.c_str());
    return 0;
}

const char *stored_of(toka_node *group, const char *name) {
    toka_node *p = final_target(internal_get_node(group, name, NODE_PROPERTY));
    if (p == nullptr || p->kind != NODE_PROPERTY || p->payload == nullptr) return "";
    return prop_of(p)->value;
}

uint32_t refuse_on_vf(char buffer[256]) {
    if (buffer != nullptr) snprintf(buffer, TOKA_VALUE_LEN, "N/A");
    toka_set_last_status(kStatusVfRefused, kVfRefusalText);
    return 1;
}

bool parse_number(const char *text, uint32_t *out) {
    uint64_t v = 0;
    if (!parse_unsigned(text, 0, 0xFFFFFFFFull, &v)) return false;
    *out = static_cast<uint32_t>(v);
    return true;
}

bool parse_base(const char *text, int base, uint32_t *out) {
    uint64_t v = 0;
    if (!parse_unsigned(text, base, 0xFFFFFFFFull, &v)) return false;
    *out = static_cast<uint32_t>(v);
    return true;
}

bool parse_hex64(const char *text, uint64_t *out) {
    return parse_unsigned(text, 16, ~0ull, out);
}

bool same_text(const char *a, const char *b) {
    return a != nullptr && b != nullptr && strcasecmp(a, b) == 0;
}

}  // namespace toka::port
