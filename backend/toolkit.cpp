/*
 * Gives the handlers shared steps for finding groups, addressing commands, reading numbers, moving
 * values, reporting failure and owning firmware buffers. An address takes its device index,
 * logical HBA and port from a node's place in the tree, and its transport from the port map or the
 * adapter's protocol mask. The number readers all end in one strict parser. Failures meet in the
 * last status, which the steps set, keep when a lower layer has set one, or save and restore.
 */
#include "backend/toolkit.h"

#include <strings.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "backend/addressing.h"
#include "backend/tree_helpers.h"
#include "engine/tree.h"
#include "firmware/channel.h"
#include "firmware/pci_ids.h"
#include "firmware/state.h"

namespace toka::backend {

namespace {

// Upward walks stop at ROOT; the bound guards against a damaged parent chain.
constexpr int kMaxDepth = 64;

// A character that is no digit gives 99, above every base strtoull accepts (at most 36), so the
// caller's one comparison refuses it. 'f' gives 15, which passes for base 16 and fails for base
// 10.
int digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return 99;
}

bool read_unsigned(const char *text, int base, uint64_t limit, uint64_t *out) {
    if (text == nullptr || out == nullptr) return false;
    const char *p = text;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    // strtoull would skip blanks after the sign and take a second sign: a digit must follow here.
    if (digit_value(*p) >= (base == 0 ? 10 : base)) return false;
    errno = 0;
    char *end = nullptr;
    const unsigned long long value = std::strtoull(p, &end, base);
    // The end pointer must have reached the terminator: in base 0, "08" is taken as octal, stops
    // at the 8 and is refused. "-5" is parsed without its sign as 5 and refused by the negative
    // test, while "-0" passes as 0.
    if (errno != 0 || end == p || *end != '\0' || value > limit || (negative && value != 0)) return false;
    *out = value;
    return true;
}

}  // namespace

// ---- walking up ---------------------------------------------------------------------------------------

toka_node *enclosing_group(toka_node *node, const char *name) {
    int depth = 0;
    for (toka_node *n = node; n != nullptr && depth < kMaxDepth; n = n->parent, ++depth) {
        if (is_group_named(n, name)) return n;
        // A node that is its own parent ends the walk here rather than being compared again until
        // the depth bound is used up.
        if (n->parent == n) break;
    }
    return nullptr;
}

toka_node *ancestor(toka_node *node, unsigned levels) {
    for (; node != nullptr && levels > 0; --levels) node = node->parent;
    return node;
}

toka_node *adapter_of(toka_node *node) {
    return enclosing_group(node, "Quilmar");
}

uint32_t generation_of(toka_node *node) {
    toka_node *adapter = adapter_of(node);
    if (adapter != nullptr) return get_qm_type(adapter);
    toka_set_status(status::ControllerTypeUnknown);
    return pci::kQmTypeUnknown;
}

toka_node *first_function(toka_node *adapter) {
    if (adapter == nullptr) return nullptr;
    // The order matters: a NIC function is tried only when no iSCSI one is found or its instance
    // number is negative.
    for (const char *kind : {"iSCSIPhysicalHBA", "NICPhysicalHBA"}) {
        toka_node *function = get_first_instance(adapter, kind);
        if (function != nullptr && instance_number(function) >= 0) return function;
    }
    return nullptr;
}

bool function_number_text(toka_node *function, char out[TOKA_VALUE_LEN]) {
    out[0] = '\0';
    toka_node *pci = child_group(function, "PCI");
    return pci != nullptr && read_property(pci, "FunctionNumber", out);
}

// ---- command address ----------------------------------------------------------------------------------

Address address_with_index(toka_node *node, uint32_t qm_port_number) {
    Address a;
    a.qm_port_number = qm_port_number;
    a.domain = static_cast<uint8_t>(get_domain_id(node));
    const int32_t port = get_phba_port_number(node);
    a.phba_port = static_cast<uint8_t>(port);
    a.transport = get_port_bitmap(get_qm_instance(node), port);
    return a;
}

Address address_of(toka_node *device_node, toka_node *domain_node) {
    const int32_t index = get_port_number(device_node);
    // A missing index becomes 0, which a real device can also have, so has_device below is what
    // tells the two apart.
    Address a = address_with_index(domain_node, index < 0 ? 0 : static_cast<uint32_t>(index));
    a.has_device = device_node != nullptr && index >= 0;
    return a;
}

Address address_of(toka_node *node) {
    return address_of(node, node);
}

bool adapter_address(toka_node *adapter, toka_node *node, Address *out) {
    toka_node *function = first_function(adapter);
    const int32_t index = get_port_number(function);
    if (function == nullptr || index < 0) return false;
    // Filled only after both tests, so a false result leaves the output untouched.
    out->qm_port_number = static_cast<uint32_t>(index);
    out->domain = static_cast<uint8_t>(get_domain_id(node));
    out->phba_port = static_cast<uint8_t>(get_phba_port_number(node));
    out->transport = get_the_protocol(get_qm_instance(adapter));
    out->has_device = true;
    return true;
}

bool first_function_address(toka_node *adapter, Address *out) {
    // Without a function the node passed is null too, but adapter_address looks up the same
    // function itself and returns false before it uses the node.
    return adapter_address(adapter, first_function(adapter), out);
}

// ---- numbers ------------------------------------------------------------------------------------------

bool read_number(const char *text, uint32_t *out) {
    // Base 0 lets the prefix choose: "10" reads as 10, "010" as 8 and "0x10" as 16.
    return read_number(text, 0, out);
}

bool read_number(const char *text, int base, uint32_t *out) {
    uint64_t value = 0;
    // The limit is applied before narrowing, so the cast below cannot drop bits: "4294967296" is
    // refused rather than read as 0.
    if (out == nullptr || !read_unsigned(text, base, 0xFFFFFFFFull, &value)) return false;
    *out = static_cast<uint32_t>(value);
    return true;
}

bool read_number64(const char *text, int base, uint64_t *out) {
    return read_unsigned(text, base, ~0ull, out);
}

bool read_number_in_place(char text[TOKA_VALUE_LEN], uint32_t min, uint32_t max, uint32_t *out) {
    uint32_t number = 0;
    if (text == nullptr || out == nullptr || !read_number(text, &number) || number < min || number > max)
        return false;
    // "0x10" with the range 1 to 32 leaves "16" in the buffer and 16 in the output.
    std::snprintf(text, TOKA_VALUE_LEN, "%u", number);
    *out = number;
    return true;
}

toka_node *numbered_instance(toka_node *group, const char *class_name, const char *text) {
    uint32_t number = 0;
    if (!read_number(text, &number)) return nullptr;
    return get_selected_group_node(group, class_name, std::to_string(number).c_str());
}

// ---- values -------------------------------------------------------------------------------------------

bool read_property(toka_node *group, const char *name, char out[TOKA_VALUE_LEN], uint32_t *result) {
    // Emptied first, so that a handler which succeeds without writing leaves no old text behind.
    out[0] = '\0';
    const uint32_t read = group != nullptr ? internal_get_property(group, name, out) : 1;
    if (result != nullptr) *result = read;
    if (read != 0) {
        out[0] = '\0';
        return false;
    }
    out[TOKA_VALUE_LEN - 1] = '\0';
    return true;
}

bool read_property(toka_node *group, const char *name, std::string &out) {
    char buffer[TOKA_VALUE_LEN];
    const bool ok = read_property(group, name, buffer);
    out.assign(buffer);
    return ok;
}

bool stored_value(toka_node *group, const char *name, std::string &out) {
    toka_node *property = child_property(group, name);
    out.assign(property == nullptr ? "" : prop_of(property)->value.c_str());
    return property != nullptr;
}

bool store_text(toka_node *group, const char *name, std::string_view text) {
    if (group == nullptr) return false;
    // A string_view need not end in a null character, so the text is cut and terminated here
    // before it serves as a %s argument.
    char copy[TOKA_VALUE_LEN];
    copy_value(copy, text);
    return set_prop_val(group, name, "%s", copy) == 0;
}

uint32_t copy_stored(toka_node *property, char buffer[TOKA_VALUE_LEN]) {
    if (buffer == nullptr) return 0;
    toka_node *p = final_target(property);
    if (p == nullptr || p->kind != NODE_PROPERTY || p->payload == nullptr) {
        buffer[0] = '\0';
        return 0;
    }
    copy_value(buffer, prop_of(p)->value.c_str());
    return 0;
}

uint32_t store_and_answer(toka_node *property, char buffer[TOKA_VALUE_LEN], const char *text) {
    if (property == nullptr || set_prop_val(property->parent, property->name, "%s", text) != 0) return 1;
    return copy_stored(property, buffer);
}

void copy_value(char out[TOKA_VALUE_LEN], std::string_view text) {
    if (out == nullptr) return;
    // One byte is kept for the terminator: 300 characters are cut to 255, with the null at index
    // 255.
    const size_t n = text.size() < TOKA_VALUE_LEN - 1 ? text.size() : TOKA_VALUE_LEN - 1;
    std::memmove(out, text.data(), n);
    out[n] = '\0';
}

bool same_text(const char *a, const char *b) {
    return a != nullptr && b != nullptr && strcasecmp(a, b) == 0;
}

bool same_text(std::string_view a, std::string_view b) {
    // strncasecmp looks at no more than a.size() characters, so without the length test "ab" would
    // equal "abc".
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Keeps the pointer, not a copy, so the wanted text must outlive this object.
SameTextAs::SameTextAs(const char *wanted) : wanted_(wanted), length_(wanted ? std::strlen(wanted) : 0) {
    if (length_ > 0) last_ = std::tolower(static_cast<unsigned char>(wanted_[length_ - 1]));
}

// Whether the text, of the wanted text's length, ends in the same character without regard to case.
bool SameTextAs::same_end(const char *text) const {
    // An empty text has no last character to index. Callers must have matched the lengths before
    // this runs.
    if (length_ == 0) return true;
    const auto c = static_cast<unsigned char>(text[length_ - 1]);
    return c == static_cast<unsigned char>(wanted_[length_ - 1]) || std::tolower(c) == last_;
}

bool SameTextAs::operator()(const char *text) const {
    if (text == nullptr || wanted_ == nullptr || std::strlen(text) != length_) return false;
    return same_end(text) && strcasecmp(text, wanted_) == 0;
}

bool SameTextAs::operator()(std::string_view text) const {
    if (wanted_ == nullptr || text.size() != length_) return false;
    return same_end(text.data()) && strncasecmp(text.data(), wanted_, length_) == 0;
}

// ---- refusals -----------------------------------------------------------------------------------------

uint32_t refuse_on_virtual_function(char buffer[TOKA_VALUE_LEN]) {
    if (buffer != nullptr) copy_value(buffer, "N/A");
    toka_set_status(status::VfRefused);
    return 1;
}

uint32_t refuse_on_vondrel(uint32_t qm_type) {
    if (qm_type == pci::kQmTypeUnknown) return 1;
    if (qm_type == pci::kQmTypeVondrel) return fail(status::NotOnThisController);
    return 0;
}

uint32_t fail(const status::Entry &status, uint32_t result) {
    toka_set_status(status);
    return result;
}

uint32_t name_failure(uint32_t result, const status::Entry &status) {
    // A status already standing is kept, even one left by an earlier call.
    if (result != 0 && toka_last_status_code == 0) toka_set_status(status);
    return result;
}

uint32_t allocation_failed() {
    return fail(status::NoMemory);
}

// ---- firmware buffers ---------------------------------------------------------------------------------

FwBuffer::FwBuffer(size_t size, Fill fill) {
    // The cast below would cut a larger size and give a block too small. The buffer stays empty
    // instead, and ok() tells the caller.
    if (size > UINT32_MAX) return;
    data_ = channel::payload_buffer(static_cast<uint32_t>(size));
    if (data_ == nullptr) return;
    size_ = size;
    payload_ = true;
    if (fill == kZeroed) std::memset(data_, 0, size);
}

FwBuffer::~FwBuffer() {
    release();
}

void FwBuffer::release() {
    if (data_ == nullptr) return;
    if (payload_) {
        channel::release_payload_buffer(data_);
    } else {
        toka_dfree(data_);
    }
    data_ = nullptr;
}

FwBuffer &FwBuffer::operator=(FwBuffer &&other) noexcept {
    if (this != &other) {
        // The block held so far must go back before its pointer is overwritten, or it would leak.
        // The payload flag then moves with the new pointer, because it decides which function
        // releases the block.
        release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        payload_ = other.payload_;
    }
    return *this;
}

// ---- steps of an action -------------------------------------------------------------------------------

uint32_t Step::failed(const status::Entry &fallback) const {
    uint32_t code = 0;
    char text[sizeof toka_last_status_string];
    toka_get_last_status(&code, text);
    if (code != 0) return 1;
    // The count is compared with the one taken when the step began: 4 then and 5 now means an
    // allocation failed in between, which is reported instead of the fallback.
    if (toka_failed_allocations() != failed_allocations_) return allocation_failed();
    toka_set_status(fallback);
    return 1;
}

SavedStatus::SavedStatus() {
    // Must be made before the tolerated step runs, as it copies the status of this moment.
    toka_get_last_status(&code_, text_);
}

void SavedStatus::restore() const {
    toka_set_last_status(code_, text_);
}

}  // namespace toka::backend
