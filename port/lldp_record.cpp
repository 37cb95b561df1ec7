#include "port/lldp_record.h"

#include "firmware/codec.h"

namespace toka::port {

namespace {

constexpr const char *kChassisTypes[] = {"Chassis Component", "Interface Alias", "Port Component",
                                         "MAC Address",       "Network Address", "Interface Name",
                                         "Locally Assigned"};
constexpr const char *kPortTypes[] = {"Interface Alias", "Port Component", "MAC Address",
                                      "Network Address", "Interface Name", "Agent Circuit Id",
                                      "Locally Assigned"};
constexpr const char *kCapabilities[] = {"Other",  "Repeater",  "Bridge", "WLAN",
                                         "Router", "Telephone", "Docsis", "Station"};

}  // namespace

bool decode_lldp(const uint8_t *data, size_t size, LldpRecord *out) {
    if (data == nullptr || out == nullptr || size < kLldpConfigSize) return false;
    codec::View r(const_cast<uint8_t *>(data), kLldpConfigSize);
    *out = LldpRecord{};
    r.get_bytes(0, out->switches, sizeof out->switches);
    r.get_text(8, 256, out->chassis_id, sizeof out->chassis_id);
    out->chassis_subtype = r.u32(264);
    r.get_text(268, 256, out->port_id, sizeof out->port_id);
    out->port_subtype = r.u32(524);
    out->ttl = r.u32(528);
    r.get_text(532, 256, out->system_name, sizeof out->system_name);
    r.get_text(788, 512, out->system_description, sizeof out->system_description);
    r.get_text(1300, 256, out->port_description, sizeof out->port_description);
    out->capabilities = r.u32(1556);
    return r.ok();
}

const char *chassis_type_text(uint32_t subtype) {
    return subtype >= 1 && subtype <= 7 ? kChassisTypes[subtype - 1] : "Unknown";
}

const char *port_type_text(uint32_t subtype) {
    return subtype >= 1 && subtype <= 7 ? kPortTypes[subtype - 1] : "Unknown";
}

const char *capability_text(uint32_t capabilities) {
    for (uint32_t bit = 0; bit < 8; ++bit)
        if (capabilities & (1u << bit)) return kCapabilities[bit];
    return "Unknown";
}

}  // namespace toka::port
