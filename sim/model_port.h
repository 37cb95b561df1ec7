// The simulated firmware's view of an adapter's Ethernet ports: PHY, state, speed, 10GBASE-T counters
// and LLDP, per physical port. The port answers read and write it.
#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <string>

namespace toka::sim {

// One LLDP configuration as the firmware reports it (local or peer).
struct LldpConfig {
    std::array<uint8_t, 5> switches{};  // admin flags (bit 0 transmit, bit 1 receive), four TLV enables
    std::string chassis_id, port_id, system_name, system_description, port_description;
    uint32_t chassis_subtype = 0, port_subtype = 0, ttl = 0, capabilities = 0;
};

struct PortModel {
    // PHY details.
    uint16_t phy_type = 0x11;
    uint16_t interface_type = 6;  // BASET_10GB_TYPE
    uint16_t speed_signature = 0xFEEC;
    uint16_t auto_speeds = 0x0C;  // 1Gb, 10Gb
    uint16_t fixed_speeds = 0x0C;
    char name = 0;  // the character the port-name command reports for this port; 0: '1' + the port
    bool enabled = true;
    uint32_t tx_throttle = 2;
    // The speed setting: port_speed_code and DAC length, the codes the firmware refuses, and whether it
    // knows the get-link-speed command at all.
    uint16_t speed_code = 0;
    uint16_t dac_length = 0;
    std::set<uint16_t> refused_speeds;
    bool link_speed_known = true;
    // 10GBASE-T: the 28 words of the version-1 reply (the version-0 reply is its first 21), and which
    // forms the PHY answers.
    std::array<uint32_t, 28> baset{};
    bool baset_v0 = true;
    bool baset_v1 = true;
    uint32_t nvp = 72;
    bool nvp_known = true;
    // LLDP.
    LldpConfig lldp_local{{0x03, 1, 1, 1, 1},
                          "02-54-4b-03-00-10",
                          "port-0",
                          "esxhost",
                          "Trivanta CNA",
                          "Ethernet port",
                          4,
                          3,
                          120,
                          0x04};
    LldpConfig lldp_peer{
        {}, "00-1b-21-aa-bb-cc", "Ethernet1/7", "switch-7", "Top of rack switch", "Eth1/7", 4, 5, 120, 0x14};
    std::array<uint32_t, 12> lldp_stats{};
};

struct AdapterPorts {
    std::array<PortModel, 4> port{};
};

}  // namespace toka::sim
