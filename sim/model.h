// The simulated host's state: its adapters, their ports and PCI functions, as the firmware and the two
// drivers know them. The answers read and write this state, so a write is seen by the next read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "firmware/pci_ids.h"
#include "sim/model_adapter.h"
#include "sim/model_iscsi.h"
#include "sim/model_iscsi_discovery.h"
#include "sim/model_iscsi_net.h"
#include "sim/model_iscsi_scsi.h"
#include "sim/model_maintenance.h"
#include "sim/model_port.h"

namespace toka::sim {

enum class Generation : uint32_t {
    QM2 = pci::kQmTypeQM2,
    QM3 = pci::kQmTypeQM3,
    Vondrel = pci::kQmTypeVondrel,
    Ferrox = pci::kQmTypeFerrox,
    Pyx = pci::kQmTypePyx,
};

const char *generation_name(Generation g);

enum class Kind { Iscsi, Nic };

using Mac = std::array<uint8_t, 6>;

struct Function {
    Kind kind = Kind::Nic;
    uint8_t bus = 0;
    uint8_t device = 0;
    uint8_t function = 0;   // PCI function number
    uint8_t port = 0;       // physical port
    int iscsi_device = -1;  // iSCSI port device number (0..127), iSCSI functions only
    std::string ifname;     // NIC functions: the host interface name esx.conf gives
    std::string hba_name;   // iSCSI functions: the host-bus-adapter name of driver request 1
    uint16_t device_id = 0;
    uint16_t subsys_device_id = 0;
    std::string driver_version;
    Mac mac{};
    Mac permanent_mac{};
    uint16_t mtu = 1500;
    uint8_t link_down_reason = 0;
    uint32_t vf_count = 0;
    bool virtual_function = false;  // privileged commands are refused as on an SR-IOV virtual function
    bool attributes_fail = false;   // the controller-attributes command fails for this function
    bool management_started = false;
    std::array<uint8_t, 256> pci_config{};
    IscsiNetwork net;          // the iSCSI interface, the link and the boot record
    IscsiInitiator initiator;  // the initiator's name, targets, persistent logins and sessions
    ScsiStorage scsi;          // the storage behind the sessions
    // The discovery portals the initiator reaches.
    SendTargetsService sendtargets;
    bool operator==(const Function &) const = default;
};

// The additional controller attributes: versions of the boot and option ROMs and of the PHY, the IPL
// configuration, the FCoE port name and the on-die temperature.
struct AdditionalAttributes {
    uint16_t ipl_file_number = 0;
    uint8_t ipl_suffix = 0;
    int32_t temperature = 47;  // degrees Celsius as the sensor gives them; 0 when it has no reading
    std::string fcoe_universal_version, fcoe_x86_bios_version, fcoe_efi_version, fcoe_fcode_version;
    std::string uefi_bios_version, uefi_nic_version, uefi_fcode_version, uefi_iscsi_version;
    std::array<uint8_t, 8> fcoe_wwpn{};
    std::string phy_firmware_version;  // empty: the adapter reports no PHY firmware
    std::string phy_configuration_id;  // hexadecimal digits
    std::string ipl_file_name;         // empty: the firmware gives only the number
    bool operator==(const AdditionalAttributes &) const = default;
};

struct Adapter {
    Generation generation = Generation::QM3;
    std::string manufacturer = "Trivanta";
    std::string model;
    std::string description;
    std::string serial;
    std::string firmware_version;
    std::string flash_firmware_version;
    std::string bios_version;
    std::string boot_code_version;
    uint32_t capabilities = 0;
    uint8_t firmware_status = 0;
    uint8_t iscsi_versions = 0;
    uint8_t logical_hbas = 1;
    uint8_t port_count = 2;
    uint16_t vendor_id = pci::kVendorPrimary;
    uint16_t subsys_vendor_id = pci::kVendorPrimary;
    uint32_t default_eto = 30;
    uint16_t ldto = 30;
    uint16_t max_cdb_length = 16;
    uint8_t chip_state = 0;  // 0 alive, 1 dead
    AdditionalAttributes additional;
    Mac mac_base{};  // PCI function n's addresses derive from it
    std::array<uint8_t, 44> oem_params{};
    std::array<uint8_t, 132> config_signature{};
    std::vector<Function> functions;
    // Flash components by operation type: what a completed write left, and the pieces of one under way.
    std::map<uint32_t, std::vector<uint8_t>> flash;
    std::map<uint32_t, std::vector<uint8_t>> flash_pending;
    std::vector<uint8_t> fat;
    AdapterModel settings;  // profiles, legacy lists and the adapter subsystem's records
    Maintenance maintenance;
    AdapterPorts ports;  // the firmware's per-port state
    bool operator==(const Adapter &) const = default;
};

struct Host {
    std::vector<Adapter> adapters;
    // The host's release, as its identity files give it.
    std::string esx_release = "6.0.0";
    bool operator==(const Host &) const = default;
};

// An adapter of the generation as the scenarios build it. `index` picks its PCI bus (5 + index), its
// serial number and its addresses; its two ports get NIC functions first (PCI functions 0 and 1) and
// then iSCSI functions; iSCSI port device numbers and interface names ("vmnicN") count on from the
// numbers given.
Adapter make_adapter(Generation generation, size_t index, bool iscsi, bool nic, int first_iscsi_device,
                     int first_nic_name);

// The MAC address of an adapter's PCI function n (current and permanent coincide until changed).
Mac function_mac(const Adapter &adapter, uint8_t pci_function);

}  // namespace toka::sim
