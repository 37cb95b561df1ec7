#include "iscsi/net_support.h"

#include <strings.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "backend/addressing.h"
#include "engine/tree.h"
#include "firmware/pci_ids.h"

namespace toka::iscsi {

toka_node *enclosing(toka_node *node, const char *name) {
    for (toka_node *n = node; n != nullptr; n = n->parent) {
        if (toka::backend::is_group_named(n, name)) return n;
        if (n->parent == n) break;
    }
    return nullptr;
}

toka_node *adapter_of(toka_node *node) {
    return enclosing(node, "Quilmar");
}

uint32_t generation_of(toka_node *node) {
    toka_node *adapter = adapter_of(node);
    return adapter == nullptr ? pci::kQmTypeUnknown : get_qm_type(adapter);
}

bool is_qm2_or_qm3(uint32_t generation) {
    return generation == pci::kQmTypeQM2 || generation == pci::kQmTypeQM3;
}

Address address_of(toka_node *node) {
    return address_of(node, node);
}

Address address_of(toka_node *port_node, toka_node *domain_node) {
    Address a;
    const int32_t port = get_port_number(port_node);
    a.port = port < 0 ? 0 : static_cast<uint32_t>(port);
    a.domain = static_cast<uint8_t>(get_domain_id(domain_node));
    a.phba = static_cast<uint8_t>(get_phba_port_number(domain_node));
    return a;
}

FwBuffer::FwBuffer(size_t size)
    : data_(static_cast<uint8_t *>(toka_dmalloc(static_cast<uint32_t>(size)))), size_(size) {
    if (data_ != nullptr) std::memset(data_, 0, size);
}

FwBuffer::~FwBuffer() {
    if (data_ != nullptr) toka_dfree(data_);
}

bool read_property(toka_node *group, const char *name, char out[256]) {
    out[0] = '\0';
    if (group == nullptr) return false;
    if (internal_get_property(group, name, out) != 0) {
        out[0] = '\0';
        return false;
    }
    out[255] = '\0';
    return true;
}

bool same_text(const char *a, const char *b) {
    return a != nullptr && b != nullptr && strcasecmp(a, b) == 0;
}

void copy_stored(toka_node *property, char buffer[256]) {
    if (property == nullptr || buffer == nullptr) return;
    std::strncpy(buffer, prop_of(property)->value, 255);
    buffer[255] = '\0';
}

bool parse_number(const char *text, uint32_t *out) {
    if (text == nullptr || *text == '\0' || *text == '-') return false;
    errno = 0;
    char *end = nullptr;
    const unsigned long v = std::strtoul(text, &end, 0);
    if (errno != 0 || end == text || *end != '\0' || v > 0xFFFFFFFFul) return false;
    *out = static_cast<uint32_t>(v);
    return true;
}

}  // namespace toka::iscsi
