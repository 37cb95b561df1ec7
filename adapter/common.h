// Helpers the adapter subsystem's handlers share: the function adapter-wide commands go through, a
// node's firmware addressing, number parsing with base detection, and the statuses many handlers set.
#pragma once

#include <cstdint>

#include "engine/node.h"

namespace toka::adapter {

// The adapter's lowest iSCSI function, else its lowest NIC function; NULL when it has neither.
toka_node *first_function(toka_node *adapter);

// The group `levels` steps above the node (0: the node itself); NULL where the chain ends sooner.
toka_node *ancestor(toka_node *node, unsigned levels);

// The enclosing group named so (the node itself first, compared without regard to case); NULL at ROOT.
toka_node *enclosing_group(toka_node *node, const char *name);

// The firmware addressing of a command.
struct Address {
    uint32_t port = 0;  // qm_port_number, the device index
    uint8_t domain = 0;
    uint8_t phba_port = 0;
    uint32_t transport = 0;
};

// Device index, domain and physical port of the node itself; false when no enclosing group carries a
// device index. The transport is left to the caller.
bool address_of(toka_node *node, Address *out);
// Device index of the adapter's first function, domain and physical port of `node` (the property or
// action the command serves) and the transport of the adapter's protocol mask; false without a
// function.
bool adapter_address(toka_node *adapter, toka_node *node, Address *out);
// As adapter_address, but domain and physical port of the first function too.
bool first_function_address(toka_node *adapter, Address *out);

// Reads a whole number with base detection (decimal, 0x hexadecimal, leading-0 octal) or in the given
// base: false for an empty or negative text, trailing characters or a value above 0xFFFFFFFF.
bool parse_number(const char *text, int base, uint32_t *out);

// Reads a sibling property through its handler into the 256-byte buffer; false when it is missing or
// its handler fails.
bool read_property(toka_node *group, const char *name, char out[256]);

// The PCI FunctionNumber text of a physical function group, read through its handler; false without
// the PCI group or when the read fails.
bool function_number_text(toka_node *function, char out[256]);

// Copies the property's stored value into the caller's buffer; 0.
uint32_t answer_stored(toka_node *property, char buffer[256]);
// Stores the text as the property's value and copies it into the buffer; 1 when the store fails.
uint32_t store_and_answer(toka_node *property, char buffer[256], const char *text);

// Status 256 for an operation on an SR-IOV virtual function; returns 1.
uint32_t refuse_on_virtual_function();
// As above, with "N/A" written into the caller's buffer first, as a get on a virtual function shows.
uint32_t refuse_on_virtual_function(char buffer[256]);
// Status 16 for a failed allocation; returns 1.
uint32_t allocation_failed();

// Whether the adapter generation has profiles (Ferrox and later): false for QM2, QM3 and Vondrel.
bool has_profiles(uint32_t qm_type);

// A buffer from toka_dmalloc, released when it goes out of scope.
class Block {
  public:
    explicit Block(uint32_t size);
    explicit Block(uint8_t *adopted) : data_(adopted) {}
    ~Block();
    Block(const Block &) = delete;
    Block &operator=(const Block &) = delete;
    uint8_t *get() const { return data_; }
    explicit operator bool() const { return data_ != nullptr; }

  private:
    uint8_t *data_;
};

}  // namespace toka::adapter
