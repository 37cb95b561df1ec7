#include "adapter/common.h"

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
#include "firmware/pci_ids.h"
#include "firmware/state.h"

namespace toka::adapter {

toka_node *first_function(toka_node *adapter) {
    if (adapter == nullptr) return nullptr;
    toka_node *function = get_first_instance(adapter, "iSCSIPhysicalHBA");
    if (function != nullptr && backend::instance_number(function) >= 0) return function;
    function = get_first_instance(adapter, "NICPhysicalHBA");
    if (function != nullptr && backend::instance_number(function) >= 0) return function;
    return nullptr;
}

toka_node *ancestor(toka_node *node, unsigned levels) {
    for (; node != nullptr && levels > 0; --levels) node = node->parent;
    return node;
}

toka_node *enclosing_group(toka_node *node, const char *name) {
    for (toka_node *n = node; n != nullptr; n = n->parent) {
        if (backend::is_group_named(n, name)) return n;
        if (n->parent == n) break;
    }
    return nullptr;
}

bool address_of(toka_node *node, Address *out) {
    const int32_t port = get_port_number(node);
    if (node == nullptr || port < 0) return false;
    out->port = static_cast<uint32_t>(port);
    out->domain = static_cast<uint8_t>(get_domain_id(node));
    out->phba_port = static_cast<uint8_t>(get_phba_port_number(node));
    return true;
}

bool adapter_address(toka_node *adapter, toka_node *node, Address *out) {
    toka_node *function = first_function(adapter);
    const int32_t port = get_port_number(function);
    if (function == nullptr || port < 0) return false;
    out->port = static_cast<uint32_t>(port);
    out->domain = static_cast<uint8_t>(get_domain_id(node));
    out->phba_port = static_cast<uint8_t>(get_phba_port_number(node));
    out->transport = get_the_protocol(get_qm_instance(adapter));
    return true;
}

bool first_function_address(toka_node *adapter, Address *out) {
    toka_node *function = first_function(adapter);
    if (!address_of(function, out)) return false;
    out->transport = get_the_protocol(get_qm_instance(adapter));
    return true;
}

bool parse_number(const char *text, int base, uint32_t *out) {
    if (text == nullptr) return false;
    while (*text == ' ' || *text == '\t') ++text;
    if (*text == '\0' || *text == '-' || *text == '+') return false;
    errno = 0;
    char *end = nullptr;
    const unsigned long long value = strtoull(text, &end, base);
    if (end == text || *end != '\0' || errno != 0 || value > 0xFFFFFFFFull) return false;
    *out = static_cast<uint32_t>(value);
    return true;
}

bool read_property(toka_node *group, const char *name, char out[256]) {
    out[0] = '\0';
    if (group == nullptr) return false;
    if (internal_get_property(group, name, out) != 0) return false;
    out[255] = '\0';
    return true;
}

bool function_number_text(toka_node *function, char out[256]) {
    out[0] = '\0';
    toka_node *pci = backend::child_group(function, "PCI");
    return pci != nullptr && read_property(pci, "FunctionNumber", out);
}

uint32_t answer_stored(toka_node *property, char buffer[256]) {
    handle_internal_property(property, buffer, 0);
    return 0;
}

uint32_t store_and_answer(toka_node *property, char buffer[256], const char *text) {
    if (property == nullptr || set_prop_val(property->parent, property->name, "%s", text) != 0) return 1;
    return answer_stored(property, buffer);
}

uint32_t refuse_on_virtual_function() {
    toka_set_last_status(256, "Performed operation is not supported on a SR-IOV virtual function.");
    return 1;
}

uint32_t refuse_on_virtual_function(char buffer[256]) {
    snprintf(buffer, 256, "N/A");
    return refuse_on_virtual_function();
}

uint32_t allocation_failed() {
    toka_set_last_status(16, "Memory allocation failed. Please check for low memory conditions.");
    return 1;
}

bool has_profiles(uint32_t qm_type) {
    return qm_type != pci::kQmTypeQM2 && qm_type != pci::kQmTypeQM3 && qm_type != pci::kQmTypeVondrel &&
           qm_type != pci::kQmTypeUnknown;
}

Block::Block(uint32_t size) : data_(static_cast<uint8_t *>(toka_dmalloc(size))) {
    if (data_ != nullptr) std::memset(data_, 0, size);
}

Block::~Block() {
    if (data_ != nullptr) toka_dfree(data_);
}

}  // namespace toka::adapter
