// What the network, statistics, boot and erase handlers of this subsystem share: walking up to the
// enclosing groups, the command addressing of a node, counted firmware buffers, reads of sibling
// properties through their handlers, and the status texts several of them set.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/node.h"

namespace toka::iscsi {

constexpr const char kNoMemory[] = "Memory allocation failed. Please check for low memory conditions.";
constexpr const char kInvalidValue[] = "Invalid value. Please use valid value.";
constexpr const char kInvalidInstance[] = "Invalid instance number. Please use valid instance number.";
constexpr const char kInsufficientBuffer[] =
    "Insufficient buffer space obtained for the operation. Application internal error occurred. Please "
    "check toka2d.log file for more information.";
constexpr const char kNotOnVirtualFunction[] =
    "Performed operation is not supported on a SR-IOV virtual function.";

// The nearest group at or above the node whose name is `name` (without regard to case); NULL at ROOT.
toka_node *enclosing(toka_node *node, const char *name);
// The adapter group ("Quilmar<n>") above the node.
toka_node *adapter_of(toka_node *node);
// The adapter's generation (qm_type), 1 when it cannot be read.
uint32_t generation_of(toka_node *node);
// QM2 and QM3 have no IPv6 and no flash regions.
bool is_qm2_or_qm3(uint32_t generation);

// Command addressing of a node: its device index, logical HBA and physical port.
struct Address {
    uint32_t port = 0;
    uint8_t domain = 0;
    uint8_t phba = 0;
};
Address address_of(toka_node *node);
// The port from the node and the domain and physical port from another node (an action's).
Address address_of(toka_node *port_node, toka_node *domain_node);

// A zeroed firmware buffer from the counted allocator, released when it goes out of scope.
class FwBuffer {
  public:
    explicit FwBuffer(size_t size);
    ~FwBuffer();
    FwBuffer(const FwBuffer &) = delete;
    FwBuffer &operator=(const FwBuffer &) = delete;
    bool ok() const { return data_ != nullptr; }
    uint8_t *data() const { return data_; }
    size_t size() const { return size_; }

  private:
    uint8_t *data_;
    size_t size_;
};

// A sibling's value read through its handler: true on success (the text is empty on failure).
bool read_property(toka_node *group, const char *name, char out[256]);
// Whether the text equals the other without regard to case.
bool same_text(const char *a, const char *b);
// Copies the property's stored value into a handler's buffer.
void copy_stored(toka_node *property, char buffer[256]);
// Reads a number the way the engine's integer check accepts it (decimal, 0x hexadecimal, leading-0
// octal); false for a text with anything left over or a negative number.
bool parse_number(const char *text, uint32_t *out);

}  // namespace toka::iscsi
