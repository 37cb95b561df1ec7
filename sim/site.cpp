// What the scenarios' adapters meet at a real site: a storage array on the iSCSI network, the events a
// running adapter has logged, and the maker's and the OEM's serial numbers in their real shape.
#include "sim/site.h"

#include <cstdio>
#include <map>
#include <string>

#include "firmware/codec.h"

namespace toka::sim {

namespace {

struct SiteUnit {
    uint16_t number;
    uint64_t blocks;
    uint32_t block_length;
    const char *vendor;
    const char *model;
};

struct SiteTarget {
    const char *name;
    std::vector<std::pair<uint8_t, uint16_t>> portals;  // last address byte and portal group tag
    std::vector<SiteUnit> units;
};

constexpr uint64_t kGiB = 1024ull * 1024 * 1024;

const std::vector<SiteTarget> &site_targets() {
    static const std::vector<SiteTarget> targets = {
        {kSiteTargets[0],
         {{11, 1}, {12, 2}},
         {{0, 100 * kGiB / 512, 512, "EXSTOR", "ARRAY-1000"},
          {1, 500 * kGiB / 512, 512, "EXSTOR", "ARRAY-1000"}}},
        // Beyond 2 TiB of 512-byte blocks: READ CAPACITY (10) cannot say its size.
        {kSiteTargets[1], {{11, 1}}, {{0, 4096 * kGiB / 512, 512, "EXSTOR", "ARRAY-1000"}}},
        {kSiteTargets[2], {{12, 2}}, {{0, 10 * kGiB / 4096, 4096, "EXSTOR", "ARRAY-1000 SSD"}}},
    };
    return targets;
}

}  // namespace

void furnish_site(Function &f) {
    SendTargetsPortal &portal = f.sendtargets.portals.emplace_back();
    portal.address = kSitePortal;
    portal.port = kSitePort;
    for (size_t n = 0; n < site_targets().size(); ++n) {
        const SiteTarget &t = site_targets()[n];
        DiscoveredTarget &found = portal.targets.emplace_back();
        found.name = t.name;
        ScsiTarget &storage = f.scsi.by_name[t.name];
        for (const auto &[last, tag] : t.portals) {
            TargetPortal p;
            p.group_tag = tag;
            p.address = site_address(last);
            p.port = kSitePort;
            found.portals.push_back(p);
        }
        for (const SiteUnit &u : t.units) {
            LogicalUnit unit;
            unit.entry = lun_entry(u.number);
            unit.last_block = u.blocks - 1;
            unit.block_length = u.block_length;
            unit.vendor = u.vendor;
            unit.model = u.model;
            // Each host port sees the array's units under serials of its own path.
            char serial[48];
            std::snprintf(serial, sizeof serial, "EX%02X%02X-%zu-%u", f.bus, f.function, n, u.number);
            unit.serial = serial;
            storage.units.push_back(unit);
        }
    }
}

std::vector<EventEntry> standard_events() {
    struct Logged {
        uint16_t code;
        uint32_t time;
        uint16_t severity;
        uint32_t port;
    };
    // Firmware load and initialisation, both links coming up, then port 1 losing its link for a few
    // seconds an hour later.
    const Logged logged[] = {{0, 2, 0, 0},  {16, 3, 0, 0},    {21, 5, 0, 0},   {41, 9, 0, 0},
                             {41, 9, 0, 1}, {40, 3605, 1, 1}, {41, 3611, 0, 1}};
    std::vector<EventEntry> events;
    for (const Logged &l : logged) {
        EventEntry e;
        e.code = l.code;
        e.time_stamp = l.time;
        e.sequence = static_cast<uint32_t>(events.size() + 1);
        e.severity = l.severity;
        e.args[0] = l.port;
        events.push_back(e);
    }
    return events;
}

void furnish_command_line(Adapter &a) {
    std::map<std::string, std::string> &cli = a.maintenance.coredump.cli;
    cli["help"] =
        "Commands:\n  help      this list\n  version   firmware and boot code versions\n"
        "  uptime    time since the firmware started\n  ps        firmware tasks\n"
        "  link      state of the ports' links\n";
    cli["version"] = "Firmware   " + a.firmware_version + "\nBoot code  " + a.boot_code_version +
                     "\nBIOS       " + a.bios_version + "\nASIC       " + generation_name(a.generation) +
                     "\nSerial     " + a.serial + "\n";
    cli["uptime"] = "up 3 days, 04:17:09, 2 ports, load 0.12 0.08 0.05\n";
    cli["ps"] =
        "  PID  PRI  STATE   CPU%  NAME\n    1    0  run      0.4  idle\n    2   10  wait     1.2  mbox\n"
        "    3   12  wait     2.9  iscsi-rx\n    4   12  wait     2.1  iscsi-tx\n"
        "    5   20  sleep    0.1  dcbx\n    6   30  sleep    0.0  eventlog\n";
    std::string link;
    for (size_t port = 0; port < a.port_count; ++port)
        link += "port " + std::to_string(port) + ": up, 10 Gb/s full duplex, pause rx/tx\n";
    cli["link"] = link;
}

void put_serial_numbers(Adapter &a, size_t index) {
    std::array<uint8_t, 44> &oem = a.oem_params;
    oem.fill(0);
    // The maker's serial: two characters, then ten bytes (Vondrel: four) shown in hexadecimal.
    const char *letters = "QX";
    switch (a.generation) {
        case Generation::QM2:
            letters = "Q2";
            break;
        case Generation::QM3:
            letters = "Q3";
            break;
        case Generation::Vondrel:
            letters = "VN";
            break;
        case Generation::Ferrox:
            letters = "FX";
            break;
        case Generation::Pyx:
            letters = "PX";
            break;
    }
    oem[0] = static_cast<uint8_t>(letters[0]);
    oem[1] = static_cast<uint8_t>(letters[1]);
    const uint8_t raw[10] = {
        0x15, 0x42, static_cast<uint8_t>(a.generation), static_cast<uint8_t>(index), 0x00, 0x10, 0x23,
        0x1A, 0x5C, static_cast<uint8_t>(0x70 + index)};
    for (size_t i = 0; i < 10; ++i) oem[2 + i] = raw[i];
    // The OEM's serial, ended by a zero byte.
    std::snprintf(reinterpret_cast<char *>(oem.data() + 12), 24, "OEM%s", a.serial.c_str());
    // Personality management: NIC, iSCSI and FCoE may be configured.
    codec::View(oem.data(), oem.size()).put_u32(36, 0x7);
}

}  // namespace toka::sim
