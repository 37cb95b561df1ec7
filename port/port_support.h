// What the port handlers share: finding the port group and adapter above a node, the command address of
// a node, number parsing with base detection, the stored-value copy into a client buffer and the
// virtual-function refusal.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/node.h"

namespace toka::port {

constexpr const char *kVfRefusalText = "Performed operation is not supported on a SR-IOV virtual function.";
constexpr uint32_t kStatusVfRefused = 256;
constexpr uint32_t kStatusInvalidValue = 6;

// The command address of a node: device index, logical HBA, physical port and the port's transport.
struct Address {
    uint32_t qm_port_number = 0;
    uint8_t domain = 0;
    uint8_t port = 0;  // phba_port
    uint32_t transport = 4;
};

// The nearest PortDiscoveryAndConfiguration group at or above the node; NULL when there is none.
toka_node *port_group_of(toka_node *node);
// The enclosing Quilmar group; NULL when there is none.
toka_node *adapter_of(toka_node *node);
// The ASIC generation of the node's adapter; 1 when there is no adapter or it cannot be determined.
uint32_t generation_of(toka_node *node);

// The address of a node as handlers derive it: its device index, domain and physical port, and the
// transport of that port from the port map.
Address address_of(toka_node *node);
// The same with a device index given by the caller (the start-up fills run before the port group
// carries its physical function's record).
Address address_with_index(toka_node *node, uint32_t qm_port_number);

// Copies the property's stored value into the client's 256-byte buffer; 0.
uint32_t copy_stored(toka_node *property, char buffer[256]);
// The stored value of the named child property of a group, or "" when it is missing.
const char *stored_of(toka_node *group, const char *name);

// On a virtual function: "N/A" into the buffer and status 256; returns 1.
uint32_t refuse_on_vf(char buffer[256]);

// A number with base detection (decimal, 0x hexadecimal, leading-0 octal): false for an empty text, a
// negative value, trailing characters or a value beyond 32 bits.
bool parse_number(const char *text, uint32_t *out);
// A plain decimal or hexadecimal number with the same refusals.
bool parse_base(const char *text, int base, uint32_t *out);
// A 64-bit hexadecimal number (no 0x prefix needed); false as above.
bool parse_hex64(const char *text, uint64_t *out);

bool same_text(const char *a, const char *b);  // equal without regard to case

}  // namespace toka::port
