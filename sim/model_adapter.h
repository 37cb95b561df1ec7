// The adapter-wide firmware state the adapter and NIC function commands read and write: profiles and
// their views, the legacy function-configuration lists, identity records (VPD, FRU VPD, FFV, NC-SI),
// link configurations, ARI, personalities and the per-function NIC settings.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace toka::sim {

struct Adapter;

// One resource descriptor as the firmware keeps it (88 bytes, 68 for the multi-channel type).
struct ProfileDescriptor {
    std::vector<uint8_t> bytes;
    // A PCI function the profile can hold but does not configure: listed only on an include-all read.
    bool include_all_only = false;
    bool operator==(const ProfileDescriptor &) const = default;
};
using DescriptorList = std::vector<ProfileDescriptor>;

struct ProfileState {
    bool built = false;         // the views below were made (from the adapter's functions, or by a test)
    bool commands = true;       // the firmware knows the profile commands; false answers them with 213
    DescriptorList configured;  // the profile the adapter runs after its next reset
    DescriptorList current;     // the profile running now
    std::map<uint8_t, DescriptorList> profiles;          // the firmware's profiles by id
    std::vector<std::pair<uint8_t, std::string>> list;   // id and description, as command 166 lists them
    std::map<uint8_t, std::vector<uint8_t>> capacities;  // capacity descriptor types (0x90-0x94) by id
    uint16_t active_id = 1;
    uint16_t next_id = 1;
    uint8_t factory_id = 1;  // what 168 with the factory flag selects
    bool reset_needed = false;
    // When set, every profile read answers these bytes as they stand (malformed replies).
    std::optional<std::vector<uint8_t>> raw_reply;
    // When set, every capacity read answers these bytes as they stand.
    std::optional<std::vector<uint8_t>> raw_capacities;
    // The older common profile list of Vondrel (command 164 version 0), 18,436 bytes.
    std::vector<uint8_t> older_list;
    bool operator==(const ProfileState &) const = default;
};

// Identity records: VPD per function selector, the board's FRU VPD, the FFV name, NC-SI, and the probes
// start-up sends (loopback mode per port, 10GBASE-T counters).
struct IdentityState {
    std::map<uint16_t, std::vector<uint8_t>> vpd;  // 1,024 bytes by the request's function selector
    bool vondrel_vpd_v1_fails = false;             // the version-1 VPD read of Vondrel fails
    std::vector<uint8_t> fru = std::vector<uint8_t>(1280, 0);  // blocks 0 (1,024 bytes) and 1 (256)
    bool ffv_supported = true;
    std::string ffv_name = "TRV-FFV01";
    std::optional<uint8_t> ffv_length;  // the length byte of the reply; default the name's length
    // Per port: 0 to 3 the loopback mode set, 255 none, 254 loopback not supported.
    std::array<uint8_t, 4> loopback_mode{255, 255, 255, 255};
    std::array<uint8_t, 72> ncsi{};  // ncsi_attributes; 87 writes bytes 40-71
    bool operator==(const IdentityState &) const = default;
};

// A virtual function's entry in the NIC driver's table.
struct VfEntry {
    std::array<uint8_t, 6> mac{};
    uint16_t vlan = 0;
    uint16_t qos = 10;  // units of 10 Mbit/s
    uint8_t link = 1;
    bool operator==(const VfEntry &) const = default;
};

// The legacy function-configuration lists, the NIC functions' SR-IOV flags and virtual functions.
struct FunctionState {
    std::vector<uint8_t> qm_conf;                 // get_qm_conf, 836 bytes (81 and 82, version 0)
    std::vector<uint8_t> qm_conf_v1;              // get_qm_conf_V1, 1,092 bytes (version 1)
    bool legacy_lists = true;                     // false: 81 and 82 are unknown commands (213)
    std::vector<uint8_t> sriov_not_applicable;    // PCI functions whose function_caps carry bit 6
    std::map<uint8_t, std::vector<VfEntry>> vfs;  // by the physical function's PCI function number
    bool operator==(const FunctionState &) const = default;
};

// A port's pause settings and the embedded switch's forwarding type for it.
struct PortSettings {
    uint8_t tx_pause = 1;
    uint8_t rx_pause = 1;
    uint16_t forwarding = 2;  // 3 VEPA, 2 VEB
    bool hsw_supported = true;
    uint8_t last_write_operation = 0;
    bool operator==(const PortSettings &) const = default;
};

// NIC function settings: pause flow control and forwarding per port, the older QoS rate and the OEM
// execution configuration per PCI function, and the personality texts.
struct NicSettings {
    std::array<PortSettings, 4> ports{};
    std::map<uint8_t, uint32_t> qos_max;                  // default 100
    std::map<uint8_t, std::array<uint8_t, 48>> oem_exec;  // volatile MAC at 4, VLAN at 12, priority at 14
    std::string available_personalities = "NIC,iSCSI,FCoE";
    std::string configured_personality = "iSCSI";
    std::optional<uint32_t> configured_length;  // the reply length 114 reports; default the text's
    bool operator==(const NicSettings &) const = default;
};

// Link configurations (201, 202), ARI settings (94, 95) and the factory profile request (169).
struct LinkConfigurations {
    uint8_t active = 2, next = 0, factory = 1;
    std::vector<std::pair<uint8_t, std::string>> offered = {
        {1, "2x25G SFP28"}, {2, "4x10G SFP+"}, {3, "1x100G"}};
    std::optional<int32_t> claimed_count;  // a reply that counts more descriptors than it carries
    bool operator==(const LinkConfigurations &) const = default;
};
struct AriSettings {
    uint8_t next = 7, ipl = 7, active = 7, default_max = 7;
    bool changeable = true;
    bool supported = true;  // false: the firmware does not know the commands (213)
    bool operator==(const AriSettings &) const = default;
};
struct FactoryState {
    LinkConfigurations links;
    AriSettings ari;
    bool reboot_at_once = true;  // 169 answers "done, reboot now" (55), else plain success
    std::vector<std::array<uint8_t, 4>> factory_requests;
    bool operator==(const FactoryState &) const = default;
};

struct AdapterModel {
    ProfileState profile;
    IdentityState identity;
    FunctionState functions;
    NicSettings nic;
    FactoryState factory;
    bool operator==(const AdapterModel &) const = default;
};

// The adapter's model, its profile views and identity records made from its functions on first use.
AdapterModel &adapter_model(Adapter &adapter);
// Makes the default profile views when they were not made yet: per port a port descriptor; per
// function its PCI function descriptor and its NIC or iSCSI descriptor on its port; eight PCI function
// descriptors in the include-all list. Profiles 1 to 3 are listed; 1 is active and next.
void ensure_profile(Adapter &adapter);

// Descriptor builders for tests and the default views.
ProfileDescriptor pcie_descriptor(uint16_t pf, uint8_t pf_type, uint8_t pf_state, uint8_t mission_roles,
                                  bool sriov_chg, uint8_t sriov_state);
ProfileDescriptor channel_descriptor(uint8_t type, uint16_t pf, uint8_t link,
                                     const std::array<uint8_t, 6> &mac, uint32_t bw_min, uint32_t bw_max);
ProfileDescriptor port_descriptor(uint8_t link, uint8_t mc_type, uint16_t max_pf, uint16_t nic,
                                  uint16_t iscsi, uint16_t fcoe, uint16_t roce);

struct Function;
// The older QoS maximum rate of the function (the first u32 of the QoS reply); 100 unless set.
uint32_t nic_qos_max(Adapter &adapter, const Function &function);
// The function_caps word of fw_config for the function (bit 6: no SR-IOV state).
uint32_t function_caps(Adapter &adapter, const Function &function);
// The virtual-function table of the NIC function into the 976-byte device information block: the
// count at 12, the entries from 16 (made from the function's VF count on first use).
void put_vf_table(Adapter &adapter, Function &function, uint8_t *dinfo, size_t size);

}  // namespace toka::sim
