// Named scenarios, the adapters they hold, and the host files they write.
#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <string>
#include <utility>

#include "host/paths.h"
#include "sim/sim.h"
#include "sim/site.h"

namespace toka::sim {

// The result also forms the start of the serial number in make_adapter, so changing a spelling
// here changes the serials of simulated adapters.
const char *generation_name(Generation g) {
    switch (g) {
        case Generation::QM2:
            return "QM2";
        case Generation::QM3:
            return "QM3";
        case Generation::Vondrel:
            return "Vondrel";
        case Generation::Ferrox:
            return "Ferrox";
        case Generation::Pyx:
            return "pyx";
    }
    return "?";
}

// Adds the function number to the last byte only, with no carry into the byte before. With the
// base ending in 0x10, function 3 gets 0x13, and functions 0 to 15 stay inside the adapter's block
// of 16.
Mac function_mac(const Adapter &adapter, uint8_t pci_function) {
    Mac mac = adapter.mac_base;
    mac[5] = static_cast<uint8_t>(mac[5] + pci_function);
    return mac;
}

namespace {

struct Release {
    const char *model;
    const char *description;
    const char *firmware;
    const char *bios;
    const char *boot;
    uint32_t capabilities;
};

Release release_of(Generation g) {
    switch (g) {
        case Generation::QM2:
            return {"QM2-D2",    "Trivanta QM2 dual-port 10Gb converged network adapter",
                    "4.9.416.0", "4.9.416.0",
                    "4.9.416.0", 0x1 | 0x2 | 0x10 | 0x200};
        case Generation::QM3:
            return {"QM3-D2",      "Trivanta QM3 dual-port 10Gb converged network adapter",
                    "10.6.144.21", "10.6.144.21",
                    "10.6.144.0",  0x1 | 0x2 | 0x10 | 0x40 | 0x200};
        case Generation::Vondrel:
            return {"VN-1002", "Trivanta Vondrel dual-port 10Gb controller", "2.1.4.0", "2.1.4.0", "2.1.0.0",
                    0x2 | 0x10};
        case Generation::Ferrox:
            return {"FX-4004",    "Trivanta Ferrox quad-function 25Gb converged network adapter",
                    "12.0.261.2", "12.0.261.2",
                    "12.0.250.0", 0x1 | 0x2 | 0x4 | 0x10 | 0x40 | 0x200};
        case Generation::Pyx:
            return {"PX-1", "Trivanta pyx engineering board", "0.1.0.0", "0.1.0.0", "0.1.0.0", 0x2};
    }
    return {};
}

// The device ids of a generation's functions: an iSCSI function carries the id the host's drivers and
// tools know as the generation's iSCSI function (one of those the library's listing of iSCSI functions
// searches), a NIC function the generation's first other id.
constexpr std::pair<Generation, uint16_t> kIscsiFunctionIds[] = {{Generation::QM2, 0x0A22},
                                                                 {Generation::QM3, 0x0B42},
                                                                 {Generation::Vondrel, 0x0C10},
                                                                 {Generation::Ferrox, 0x0D72}};

// Pyx has no row in kIscsiFunctionIds, so its iscsi stays 0xFFFF and either kind takes the first
// table id of the generation. For the other generations a NIC request skips the iSCSI id, which
// keeps the two kinds distinguishable by device id. 0xFFFF comes back when the table has no
// suitable id.
uint16_t device_id_of(Generation g, Kind kind) {
    uint16_t iscsi = 0xFFFF;
    for (const auto &[generation, id] : kIscsiFunctionIds)
        if (generation == g) iscsi = id;
    if (kind == Kind::Iscsi && iscsi != 0xFFFF) return iscsi;
    for (const pci::DeviceId &d : pci::kDeviceIds)
        if (d.qm_type == static_cast<uint32_t>(g) && d.id != iscsi) return d.id;
    return 0xFFFF;
}

// Copies the ids out of the adapter and the function, so both must have their vendor, device and
// subsystem ids set before this runs; a later change to those fields does not reach the
// configuration bytes. Values are stored little-endian, as PCI configuration space has them.
void fill_pci_config(const Adapter &a, Function &f) {
    auto put16 = [&](size_t at, uint16_t v) {
        f.pci_config[at] = static_cast<uint8_t>(v);
        f.pci_config[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) f.pci_config[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    f.pci_config.fill(0);
    put16(0x00, a.vendor_id);
    put16(0x02, f.device_id);
    put16(0x2C, a.subsys_vendor_id);
    put16(0x2E, f.subsys_device_id);
    f.pci_config[0x0B] = 0x02;  // network controller
    f.pci_config[0x0E] = 0x80;  // multi-function device
    // PCI Express link status as the two readers find it: 8 GT/s (code 3), width x8.
    const uint32_t link_status = (3u << 16) | (8u << 20);
    // The link status is the upper half of this 32-bit word: speed from bit 16, width from bit 20.
    // The value is 0x00830000, so byte 166 holds 0x83, and the same word is repeated at 208 for
    // the other reader.
    put32(164, link_status);
    put32(208, link_status);
}

}  // namespace

// Builds one adapter with its functions numbered without gaps, NIC functions first. With both
// kinds, ports 0 and 1 have NIC functions 0 and 1 and iSCSI functions 2 and 3; without NICs the
// iSCSI functions are 0 and 1. The index sets the bus, serial, MAC block and subsystem ids, while
// the last two arguments carry on the host-wide numbering of iSCSI devices and vmnic names.
Adapter make_adapter(Generation generation, size_t index, bool iscsi, bool nic, int first_iscsi_device,
                     int first_nic_name) {
    Adapter a;
    const Release r = release_of(generation);
    a.generation = generation;
    a.model = r.model;
    a.description = r.description;
    char serial[33];
    // The step of 17 keeps the serials of one host distinct: a QM3 at index 0 gets QM3T100231 and
    // at index 1 QM3T100248.
    snprintf(serial, sizeof(serial), "%s%c%06zu", generation_name(generation), 'T', 100231 + index * 17);
    a.serial = serial;
    a.firmware_version = r.firmware;
    // Running and flash versions start equal, so a power_on without a flash update in between
    // leaves the reported version as it was.
    a.flash_firmware_version = r.firmware;
    a.bios_version = r.bios;
    a.boot_code_version = r.boot;
    a.capabilities = r.capabilities;
    a.port_count = 2;
    // Locally administered addresses, one block of 16 per adapter.
    a.mac_base = {0x02,
                  0x54,
                  0x4B,
                  static_cast<uint8_t>(generation),
                  static_cast<uint8_t>(index),
                  static_cast<uint8_t>(0x10)};
    put_serial_numbers(a, index);
    a.maintenance.logs.events = standard_events();
    // Each adapter has a bus of its own, counted from 5; the sixteenth adapter of the largest
    // scenario sits on bus 20.
    const uint8_t bus = static_cast<uint8_t>(5 + index);
    // Shared by both loops below, so the iSCSI functions continue where the NIC functions stopped.
    uint8_t pci_function = 0;
    int nic_name = first_nic_name;
    if (nic) {
        for (uint8_t p = 0; p < a.port_count; ++p) {
            Function f;
            f.kind = Kind::Nic;
            f.bus = bus;
            f.function = pci_function++;
            f.port = p;
            f.ifname = "vmnic" + std::to_string(nic_name++);
            f.device_id = device_id_of(generation, Kind::Nic);
            f.subsys_device_id = static_cast<uint16_t>(0x1000 + index);
            f.driver_version = "11.2.1263.5";
            a.functions.push_back(f);
        }
    }
    int iscsi_device = first_iscsi_device;
    if (iscsi) {
        for (uint8_t p = 0; p < a.port_count; ++p) {
            Function f;
            f.kind = Kind::Iscsi;
            f.bus = bus;
            f.function = pci_function++;
            f.port = p;
            f.iscsi_device = iscsi_device;
            // Host adapter names start at 32: iSCSI device 0 is vmhba32, and device 3 is vmhba35.
            f.hba_name = "vmhba" + std::to_string(32 + iscsi_device);
            ++iscsi_device;
            f.device_id = device_id_of(generation, Kind::Iscsi);
            f.subsys_device_id = static_cast<uint16_t>(0x1100 + index);
            f.driver_version = "11.2.1263.3";
            a.functions.push_back(f);
        }
    }
    // Runs over the stored functions once all ids are assigned, because push_back copied each one
    // and fill_pci_config reads the device and subsystem ids from it.
    for (Function &f : a.functions) {
        f.mac = f.permanent_mac = function_mac(a, f.function);
        fill_pci_config(a, f);
        if (f.kind == Kind::Iscsi) furnish_site(f);
    }
    if (generation == Generation::Ferrox && iscsi) seed_iscsi_regions(a);
    furnish_command_line(a);
    return a;
}

namespace {

// Scenarios fill this by position: generation, iSCSI, NIC, then optionally the virtual functions,
// which stay 0 when left out.
struct AdapterSpec {
    Generation generation;
    bool iscsi;
    bool nic;
    uint32_t virtual_functions = 0;  // per NIC function, with SR-IOV enabled on it
};

// Assembles a host from its specs in order; the position in the list becomes the adapter's index
// and so its bus and serial.
Host build(const std::vector<AdapterSpec> &specs) {
    Host host;
    int iscsi_device = 0, nic_name = 0;
    for (size_t i = 0; i < specs.size(); ++i) {
        Adapter a =
            make_adapter(specs[i].generation, i, specs[i].iscsi, specs[i].nic, iscsi_device, nic_name);
        // Advances the counters by the functions actually made, so device numbers and names stay
        // unique across the host even when an adapter lacks one kind. In two-qm3 the second
        // adapter starts at vmhba34 and vmnic2.
        for (Function &f : a.functions) {
            if (f.kind == Kind::Iscsi) ++iscsi_device;
            if (f.kind == Kind::Nic) {
                ++nic_name;
                f.vf_count = specs[i].virtual_functions;
            }
        }
        host.adapters.push_back(std::move(a));
    }
    return host;
}

// Holds a maker instead of a finished host, so each load starts from a newly built one, untouched
// by changes made to an earlier host.
struct Scenario {
    const char *name;
    const char *description;
    std::function<Host()> make;
};

// The table is built on the first call and kept for the life of the process. Its order is the
// order scenario_names returns, and load takes the first entry whose name matches, so names must
// be unique.
const std::vector<Scenario> &scenarios() {
    static const std::vector<Scenario> all = {
        {"none", "a host with neither driver's devices", [] { return Host{}; }},
        {"qm2", "one QM2 adapter: two ports, each with an iSCSI and a NIC function",
         [] {
             return build({{Generation::QM2, true, true}});
         }},
        {"qm3", "one QM3 adapter: two ports, each with an iSCSI and a NIC function",
         [] {
             return build({{Generation::QM3, true, true}});
         }},
        {"vondrel", "one Vondrel adapter: two ports, each with an iSCSI and a NIC function",
         [] {
             return build({{Generation::Vondrel, true, true}});
         }},
        {"ferrox", "one Ferrox adapter: two ports, each with an iSCSI and a NIC function",
         [] {
             return build({{Generation::Ferrox, true, true}});
         }},
        {"ferrox-sriov",
         "one Ferrox adapter with SR-IOV enabled on its two NIC functions, each carrying 4 virtual functions",
         [] {
             // The 4 applies to each NIC function, which makes 8 virtual functions on the adapter.
             return build({{Generation::Ferrox, true, true, 4}});
         }},
        {"pyx", "one adapter of the generation only the core-dump templates know, NIC functions only",
         [] {
             return build({{Generation::Pyx, false, true}});
         }},
        {"nic-only", "one QM3 adapter with two NIC functions and no iSCSI function",
         [] {
             return build({{Generation::QM3, false, true}});
         }},
        {"iscsi-only", "one QM3 adapter with two iSCSI functions and no NIC function",
         [] {
             return build({{Generation::QM3, true, false}});
         }},
        {"two-qm3", "two QM3 adapters on different buses, each with iSCSI and NIC functions",
         [] {
             return build({{Generation::QM3, true, true}, {Generation::QM3, true, true}});
         }},
        {"mixed", "a QM2, a QM3, a Ferrox and a Vondrel adapter, each with iSCSI and NIC functions",
         [] {
             // The order fixes the numbering: the Vondrel adapter, being last, is on bus 8 with
             // vmhba38, vmhba39, vmnic6 and vmnic7.
             return build({{Generation::QM2, true, true},
                           {Generation::QM3, true, true},
                           {Generation::Ferrox, true, true},
                           {Generation::Vondrel, true, true}});
         }},
        {"max",
         "16 QM3 adapters with two iSCSI functions each; the first 8 also have two NIC functions (the NIC driver lists at most 8 buses)",
         [] {
             std::vector<AdapterSpec> specs;
             // Adapters 0 to 7 get NIC functions, giving vmnic0 to vmnic15. On adapters 8 to 15
             // the iSCSI functions are therefore PCI functions 0 and 1 instead of 2 and 3.
             for (int i = 0; i < 16; ++i) specs.push_back({Generation::QM3, true, i < 8});
             return build(specs);
         }},
    };
    return all;
}

// Writes a host file unless it holds the text already, as a host that was not reconfigured keeps its
// files untouched.
void write_file(const char *path, const std::string &text) {
    // A file that cannot be opened for reading counts as absent and goes straight to the write
    // below.
    if (FILE *existing = host::files().fopen(path, "r")) {
        std::string held;
        char chunk[4096];
        for (size_t n; (n = fread(chunk, 1, sizeof chunk, existing)) > 0;) held.append(chunk, n);
        fclose(existing);
        if (held == text) return;
    }
    // Opening for writing truncates, so the old text is replaced whole. A failed open is passed
    // over silently and the caller gets no sign of it.
    FILE *f = host::files().fopen(path, "w");
    if (f == nullptr) return;
    fputs(text.c_str(), f);
    fclose(f);
}

}  // namespace

// Replaces the current host with a new one of the named scenario. An unknown name returns false
// and leaves the host and scenario name unchanged.
bool Simulator::load(const std::string &scenario) {
    for (const Scenario &s : scenarios()) {
        if (scenario != s.name) continue;
        host_ = s.make();
        scenario_ = scenario;
        // Restoring comes after the host and scenario name are set, since it works on the new
        // host, and before the host files, so that these describe the restored host.
        if (persist_) restore_state();
        if (installed_) write_host_files();
        return true;
    }
    return false;
}

std::vector<std::string> Simulator::scenario_names() {
    std::vector<std::string> names;
    for (const Scenario &s : scenarios()) names.emplace_back(s.name);
    return names;
}

// Gives an empty string for an unknown name, not an error.
std::string Simulator::scenario_description(const std::string &scenario) {
    for (const Scenario &s : scenarios())
        if (scenario == s.name) return s.description;
    return {};
}

// Derives the host's configuration files from host_, so it must run after the scenario's host is
// in place. Parent directories are made before their children, and the results of mkdir are not
// checked.
void Simulator::write_host_files() {
    host::Files &files = host::files();
    // The platform's own directories, and the one the library keeps its configuration in as its
    // installation leaves it: the first start already finds where its files go.
    files.mkdir("/scratch", 0755);
    files.mkdir("/scratch/Tarvek", 0755);
    files.mkdir("/tmp", 01777);
    files.mkdir("/etc", 0755);
    files.mkdir("/etc/vmware", 0755);
    std::string conf =
        "/adv/Misc/HostName = \"esxhost\"\n/resourceGroups/version = \"" + host_.esx_release + "\"\n";
    for (const Adapter &a : host_.adapters) {
        for (const Function &f : a.functions) {
            // Only NIC functions have a vmnic name to map, so iSCSI functions leave no device
            // line.
            if (f.kind != Kind::Nic) continue;
            char line[160];
            // The bus is padded to three digits and the device to two, so function 1 on bus 5
            // gives a key starting /device/000:005: and ending .1/vmkname. A line over 159
            // characters would be cut and lose its newline.
            snprintf(line, sizeof(line), "/device/000:%03d:%02d.%d/vmkname = \"%s\"\n", f.bus, f.device,
                     f.function, f.ifname.c_str());
            conf += line;
        }
    }
    conf += "/net/vswitch/child[0000]/name = \"vSwitch0\"\n";
    // The text is complete before this call because write_file compares it whole with what the
    // file holds; an unchanged host thus leaves the file alone.
    write_file(paths::kEsxConf, conf);
    write_file(paths::kVmwareRelease, "VMware ESX " + host_.esx_release + " build-3620759\n");
    write_file(paths::kIssueNet, "VMware ESXi " + host_.esx_release + "\n");
    write_file(paths::kBanner, "VMware ESXi " + host_.esx_release + "\n");
}

}  // namespace toka::sim
