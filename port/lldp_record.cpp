/*
 * Turns the raw LLDP configuration reply into an LldpRecord and its numeric codes into display
 * texts. Decoding copies fields from fixed offsets, and the codes stay numbers in the record until
 * a caller passes them to the text functions. Those return pointers to constant strings, which the
 * caller must not free.
 */
#include "port/lldp_record.h"

#include "firmware/codec.h"

namespace toka::port {

namespace {

// Indexed by subtype minus 1, so the order is part of the meaning; the port types below differ in
// order.
constexpr const char *kChassisTypes[] = {"Chassis Component", "Interface Alias", "Port Component",
                                         "MAC Address",       "Network Address", "Interface Name",
                                         "Locally Assigned"};
constexpr const char *kPortTypes[] = {"Interface Alias", "Port Component", "MAC Address",
                                      "Network Address", "Interface Name", "Agent Circuit Id",
                                      "Locally Assigned"};
// Indexed by bit number: entry 2, "Bridge", belongs to mask 0x04.
constexpr const char *kCapabilities[] = {"Other",  "Repeater",  "Bridge", "WLAN",
                                         "Router", "Telephone", "Docsis", "Station"};

}  // namespace

bool decode_lldp(const uint8_t *data, size_t size, LldpRecord *out) {
    constexpr size_t kSize = fw::LLDP_GET_LLDP_CFG_PARAMS::kSize;
    if (data == nullptr || out == nullptr || size < kSize) return false;
    // The cast is there because View takes a writable pointer; this function only reads through
    // it.
    codec::View r(const_cast<uint8_t *>(data), kSize);
    *out = LldpRecord{};
    r.get_bytes(lldp::kSwitches, out->switches, sizeof out->switches);
    // Each text array is one byte longer than its field, 257 for 256, which leaves room for a
    // terminator after a full field.
    r.get_text(lldp::kChassisId, lldp::kChassisIdWidth, out->chassis_id, sizeof out->chassis_id);
    out->chassis_subtype = r.u32(lldp::kChassisSubtype);
    r.get_text(lldp::kPortId, lldp::kPortIdWidth, out->port_id, sizeof out->port_id);
    out->port_subtype = r.u32(lldp::kPortSubtype);
    out->ttl = r.u32(lldp::kTtl);
    r.get_text(lldp::kSystemName, lldp::kSystemNameWidth, out->system_name, sizeof out->system_name);
    r.get_text(lldp::kSystemDescription, lldp::kSystemDescriptionWidth, out->system_description,
               sizeof out->system_description);
    r.get_text(lldp::kPortDescription, lldp::kPortDescriptionWidth, out->port_description,
               sizeof out->port_description);
    out->capabilities = r.u32(lldp::kCapabilities);
    return r.ok();
}

const char *chassis_type_text(uint32_t subtype) {
    // Subtype 4 gives entry 3, "MAC Address"; 0 and 8 give "Unknown".
    return subtype >= 1 && subtype <= 7 ? kChassisTypes[subtype - 1] : "Unknown";
}

const char *port_type_text(uint32_t subtype) {
    return subtype >= 1 && subtype <= 7 ? kPortTypes[subtype - 1] : "Unknown";
}

const char *capability_text(uint32_t capabilities) {
    // 0x14 has bits 2 and 4 set and gives "Bridge", not "Router".
    for (uint32_t bit = 0; bit < 8; ++bit)
        if (capabilities & (1u << bit)) return kCapabilities[bit];
    return "Unknown";
}

}  // namespace toka::port
