// The LLDP configuration reply (1,576 bytes) decoded into its fields and display texts. The texts are
// taken only up to the end of their fields, whether or not the firmware ended them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "firmware/records.h"

namespace toka::port {

namespace lldp {
// LLDP_GET_LLDP_CFG_PARAMS: the u32 request (0 local, 1 peer), then the reply's fields. Texts are of
// their field's width.
constexpr size_t kRequest = 0;
constexpr size_t kSwitches = 0;  // five bytes
constexpr size_t kSwitchCount = 5;
constexpr size_t kChassisId = 8, kChassisIdWidth = 256;
constexpr size_t kChassisSubtype = 264;  // u32
constexpr size_t kPortId = 268, kPortIdWidth = 256;
constexpr size_t kPortSubtype = 524;  // u32
constexpr size_t kTtl = 528;          // u32
constexpr size_t kSystemName = 532, kSystemNameWidth = 256;
constexpr size_t kSystemDescription = 788, kSystemDescriptionWidth = 512;
constexpr size_t kPortDescription = 1300, kPortDescriptionWidth = 256;
constexpr size_t kCapabilities = 1556;  // u32
// LLDP_SET_LLDP_CFG_PARAMS: the five switch bytes of a reply.
constexpr size_t kSetSwitches = 0;
// lldp_stats: u32 counters.
constexpr size_t kTxFrames = 0, kRxFrames = 4, kFramesDropped = 12, kUnrecognizedTlvs = 16,
                 kOrganizationalTlvs = 24;
}  // namespace lldp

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
