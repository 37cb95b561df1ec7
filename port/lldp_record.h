// The LLDP configuration reply (1,576 bytes) decoded into its fields and display texts. The texts are
// taken only up to the end of their fields, whether or not the firmware ended them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace toka::port {

constexpr size_t kLldpConfigSize = 1576;
constexpr size_t kLldpSetSize = 8;
constexpr size_t kLldpStatsSize = 48;

struct LldpRecord {
    uint8_t switches[5] = {};  // admin flags (bit 0 transmit, bit 1 receive) and the four TLV enables
    char chassis_id[257] = {};
    uint32_t chassis_subtype = 0;
    char port_id[257] = {};
    uint32_t port_subtype = 0;
    uint32_t ttl = 0;
    char system_name[257] = {};
    char system_description[513] = {};
    char port_description[257] = {};
    uint32_t capabilities = 0;
};

// Decodes a reply; false when it is shorter than the record.
bool decode_lldp(const uint8_t *data, size_t size, LldpRecord *out);

const char *chassis_type_text(uint32_t subtype);
const char *port_type_text(uint32_t subtype);
// The name of the lowest capability among bits 0 to 7, or "Unknown".
const char *capability_text(uint32_t capabilities);

}  // namespace toka::port
