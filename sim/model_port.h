// The simulated firmware's view of an adapter's Ethernet ports: PHY, state, speed, 10GBASE-T counters
// and LLDP, per physical port. The port answers read and write it.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace toka::sim {

// One LLDP configuration as the firmware reports it (local or peer).
struct LldpConfig {
    std::array<uint8_t, 5> switches{};  // admin flags (bit 0 transmit, bit 1 receive), four TLV enables
    std::string chassis_id, port_id, system_name, system_description, port_description;
    uint32_t chassis_subtype = 0, port_subtype = 0, ttl = 0, capabilities = 0;
    bool operator==(const LldpConfig &) const = default;
};

// One application TLV entry of a DCBX record.
struct DcbxTlv {
    uint16_t protocol_id = 0;
    uint8_t selector = 0;
    bool valid = false;
    uint32_t oui = 0;
    uint8_t priorities = 0;  // bit i: priority i
    bool operator==(const DcbxTlv &) const = default;
};

// One DCBX configuration record in the version-1 layout (version 0 is its first 312 bytes).
struct DcbxRecord {
    std::array<uint8_t, 368> bytes{};

    DcbxTlv tlv(size_t entry) const;
    void set_tlv(size_t entry, const DcbxTlv &t);
    uint8_t u8(size_t at) const { return bytes[at]; }
    uint32_t u32(size_t at) const;
    void put_u32(size_t at, uint32_t v);
    bool operator==(const DcbxRecord &) const = default;
};

// The records a factory-fresh port reports: the administrator configures iSCSI on priority 4 and FCoE
// on priority 3 (PFC on both, two priority groups), the switch agreed, and the peer announces iSCSI.
DcbxRecord default_dcbx(uint8_t kind);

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
    // DCBX: the administrator, operational and peer records; with `negotiated` a write of the
    // administrator record is copied into the operational one, as a willing switch would agree.
    std::array<DcbxRecord, 3> dcbx{default_dcbx(0), default_dcbx(1), default_dcbx(2)};
    bool negotiated = false;
    uint8_t dcbx_mode = 0;                // 0 CEE, 1 CIN, 2 Auto-CEE, 3 Auto-IEEE
    std::array<uint8_t, 108> dcbx_mib{};  // the DCBX counters (Vondrel answers its first 60 bytes)
    // Diagnostics: the beacon, the transceiver pages, loopback refusals and test replies, the PHY tests.
    bool beaconing = false;
    uint8_t beacon_duration = 0, status_duration = 0;
    bool transceiver = true;  // false: the firmware has no transceiver read for the port
    std::array<uint8_t, 256> page_a0{}, page_a2{};
    std::set<uint8_t> refused_loopback;  // loopback types the firmware refuses (153)
    bool module_inserted = true;         // false: a loopback test answers 198
    struct LoopbackReply {
        uint32_t status, sent, received, time;
        bool operator==(const LoopbackReply &) const = default;
    };
    std::vector<LoopbackReply> loopback_replies;  // the next tests' replies, first first
    uint32_t selftest_result = 0;
    uint32_t tdr_pairs = 0;  // pair A in bits 0-3 ... pair D in bits 12-15
    std::array<uint32_t, 4> tdr_lengths{};
    uint32_t tdr_nvp = 72;
    bool operator==(const PortModel &) const = default;
};

// A physical function's vNIC as the firmware reports it.
struct VnicModel {
    bool enabled = true;
    std::string name;
    uint32_t outer_vlan = 0, min_bandwidth = 0, max_bandwidth = 0;
    bool operator==(const VnicModel &) const = default;
};

struct AdapterPorts {
    std::array<PortModel, 4> port{};
    std::map<uint8_t, VnicModel> vnics;  // by PCI function number; a function without one answers 213
    uint32_t mc_capabilities = 0x19;     // ioctl_get_capabilities: KVX, NPAR and Zfab1
    bool dcbx_v1 = true;                 // false: the firmware refuses the version-1 DCBX record
    bool beacon = true;                  // false: the adapter cannot beacon
    bool phy_loopback = true;            // the PHY-loopback bit of the controller attributes (byte 417)
    // The operating-parameter descriptors of command 0x6C: type, length, link byte, mode.
    std::vector<std::array<uint8_t, 6>> opg_descriptors;
    std::optional<uint16_t> opg_count;  // the count the reply gives; default the list's size
    bool operator==(const AdapterPorts &) const = default;
};

}  // namespace toka::sim
