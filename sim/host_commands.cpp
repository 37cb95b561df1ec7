/*
 * Answers host tool command lines from the simulator's adapters. run records the argument list,
 * applies scripted refusals and failures, then picks a handler by program name. Each handler first
 * sets a failing status and replaces it only once the answer is complete, so an early return needs
 * no more than its error text. Settings and flashes are written into the adapters that later
 * commands read, while the up or down state of an interface is kept here by name.
 */
#include "sim/host_commands.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "host/paths.h"
#include "sim/firmware_image.h"
#include "sim/model_adapter.h"
#include "sim/sim.h"

namespace toka::sim {

namespace {

constexpr int kNoSuchDevice = 71;  // ethtool's exit status when the interface is not there

// Accepts plain decimal digits only, so signs, blanks and hex are refused. The limit of nine
// digits keeps strtoul from overflowing, as 999999999 fits even in 32 bits. A number above max is
// still stored in *out, so use it only after true.
bool number(const std::string &text, unsigned long max, unsigned long *out) {
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    *out = std::strtoul(text.c_str(), nullptr, 10);
    return *out <= max;
}

// The trailing %c catches text after the sixth byte: "02:00:00:00:00:01" converts 6 fields,
// "02:00:00:00:00:01x" converts 7 and is refused. *out is untouched on failure.
bool mac(const std::string &text, std::array<uint8_t, 6> *out) {
    unsigned v[6];
    char tail;
    if (std::sscanf(text.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x%c", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                    &tail) != 6)
        return false;
    for (int i = 0; i < 6; ++i) (*out)[i] = static_cast<uint8_t>(v[i]);
    return true;
}

// With domain the result reads like "0000:05:00.1", without it "05:00.1".
std::string pci_address(const Function &f, bool domain) {
    char text[24];
    std::snprintf(text, sizeof text, "%s%02x:%02x.%x", domain ? "0000:" : "", f.bus, f.device, f.function);
    return text;
}

std::string mac_text(const Mac &m) {
    char text[24];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
    return text;
}

// The whole of a host file, at most `limit` bytes; nothing when it cannot be read.
std::optional<std::vector<uint8_t>> read_whole(const std::string &path, size_t limit) {
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link.
    const int fd = host::files().open(path.c_str(), O_RDONLY | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    ssize_t n;
    // The size is tested after each read, so an oversized file stops the loop soon after passing
    // the limit instead of being read to its end. A file of exactly limit bytes still goes on to
    // the read that returns 0.
    while ((n = ::read(fd, chunk, sizeof chunk)) > 0 && bytes.size() <= limit)
        bytes.insert(bytes.end(), chunk, chunk + n);
    ::close(fd);
    // A read error drops the bytes gathered so far, so a caller never gets part of a file.
    if (n < 0 || bytes.size() > limit) return std::nullopt;
    return bytes;
}

// The version a firmware file for the generation installs: a WBK image's firmware component begins at
// a 16-byte boundary with its version record; an object file names its revision in its header.
std::optional<std::string> image_version(Generation g, const std::vector<uint8_t> &image) {
    if (g == Generation::Vondrel) return object_file_version(image);
    // 48 is the whole record, 16 marker bytes and 32 of version text. Steps of 16 reach it because
    // the offsets used are multiples of 16: a QM2 component starts at 96 + 0x100000 = 0x100060.
    // The first record found wins, and an image under 48 bytes has none.
    for (size_t at = 0; at + 48 <= image.size(); at += 16)
        if (std::optional<std::string> v = component_version(std::span<const uint8_t>(image).subspan(at)))
            return v;
    return std::nullopt;
}

}  // namespace

// Returns -1 when the program could not be started, and 0 when it ran, whatever its status; a
// tool's own failure is in result.exit_code.
int HostCommands::run(const std::vector<std::string> &argv, host::CommandResult &result) {
    // Recorded before any test, so refused and failed runs show up in runs() too.
    runs_.push_back(argv);
    result = {};
    // Tested ahead of the scripted failures, so a refused start uses none of them up.
    if (refuse_start_ || argv.empty()) return -1;
    if (failures_ > 0) {
        --failures_;
        result.exit_code = exit_code_;
        return 0;
    }
    const std::string &program = argv[0];
    if (program == "ip") {
        ip_link(argv, result);
    } else if (program == "ifconfig") {
        ifconfig(argv, result);
    } else if (program == "ethtool") {
        ethtool(argv, result);
    } else if (program == "lspci") {
        lspci(argv, result);
    } else if (program == "modinfo" && argv.size() == 2 && argv[1] == "qm2net") {
        // This version stands only when no NIC function names a driver version; otherwise the last
        // one named is reported.
        std::string version = "11.4.1231.0";
        for (const Adapter &a : sim_.host().adapters)
            for (const Function &f : a.functions)
                if (f.kind == Kind::Nic && !f.driver_version.empty()) version = f.driver_version;
        result.output = "filename:       /usr/lib/vmware/vmkmod/qm2net\nversion:        " + version +
                        "\nlicense:        GPLv2\ndescription:    Trivanta 10/40 Gb network driver\n"
                        "supported:      external\n";
        result.exit_code = 0;
    } else if (program == "modinfo") {
        result.errors = "modinfo: ERROR: Module " + (argv.size() > 1 ? argv.back() : "") + " not found.\n";
        result.exit_code = 1;
    } else if (program == "uname" && argv.size() == 2 && argv[1] == "-r") {
        result.output = sim_.host().esx_release + "\n";
        result.exit_code = 0;
    } else {
        // Not a tool of this host: as a spawn of a program that is not there.
        return -1;
    }
    return 0;
}

// The pointer leads into the simulator's own adapter list, not to a copy. Null means that no NIC
// function has the name; functions of other kinds are passed over.
Function *HostCommands::interface(const std::string &name) {
    for (Adapter &a : sim_.host().adapters)
        for (Function &f : a.functions)
            if (f.kind == Kind::Nic && f.ifname == name) return &f;
    return nullptr;
}

void HostCommands::ip_link(const std::vector<std::string> &argv, host::CommandResult &result) {
    result.exit_code = 1;
    // The shortest full command has eight words: ip link set IF vf N and one keyword with its
    // value.
    if (argv.size() < 8 || argv[1] != "link" || argv[2] != "set" || argv[4] != "vf") {
        result.errors = "Command line is not complete. Try option \"help\"\n";
        return;
    }
    unsigned long vf = 0;
    if (!number(argv[5], 63, &vf)) {
        result.errors = "Invalid \"vf\" value\n";
        return;
    }
    for (Adapter &a : sim_.host().adapters) {
        for (Function &f : a.functions) {
            if (f.kind != Kind::Nic || f.ifname != argv[3]) continue;
            std::vector<VfEntry> &vfs = adapter_model(a).functions.vfs[f.function];
            uint8_t table[976] = {};
            // Called for the entries it makes; the table bytes are not used. The test of vf
            // against vfs.size() must follow it, or a first command could find no entries yet.
            put_vf_table(a, f, table, sizeof table);  // makes the entries on first use
            if (vf >= vfs.size()) {
                result.errors = "RTNETLINK answers: Invalid argument\n";
                return;
            }
            // The pairs are applied to a copy, so a wrong argument late in the command leaves the
            // table as it was.
            VfEntry next = vfs[vf];
            // Takes keyword and value pairs from the seventh word on; a repeated keyword keeps its
            // last value. A keyword without a value ends the loop unread: with 9 words, i reaches
            // 8 and 8 + 1 is not below 9. The odd word count is then refused below.
            for (size_t i = 6; i + 1 < argv.size(); i += 2) {
                unsigned long n = 0;
                if (argv[i] == "mac" && mac(argv[i + 1], &next.mac)) continue;
                if (argv[i] == "vlan" && number(argv[i + 1], 4094, &n)) {
                    next.vlan = static_cast<uint16_t>(n);
                    continue;
                }
                if (argv[i] == "rate" && number(argv[i + 1], 100000, &n)) {
                    // Stored in tenths of the given number, so 2500 becomes 250 and 15 becomes 1.
                    // The maximum of 100000 gives 10000, which fits in 16 bits.
                    next.qos = static_cast<uint16_t>(n / 10);
                    continue;
                }
                result.errors = "Error: argument \"" + argv[i + 1] + "\" is wrong\n";
                return;
            }
            if (argv.size() % 2 != 0) {
                result.errors = "Command line is not complete. Try option \"help\"\n";
                return;
            }
            vfs[vf] = next;
            result.exit_code = 0;
            return;
        }
    }
    result.errors = "Cannot find device \"" + argv[3] + "\"\n";
}

void HostCommands::ifconfig(const std::vector<std::string> &argv, host::CommandResult &result) {
    result.exit_code = 1;
    // A wrong number of arguments fails with status 1 and no text.
    if (argv.size() < 2 || argv.size() > 3) return;
    const Function *f = interface(argv[1]);
    if (f == nullptr) {
        result.errors = argv[1] + ": error fetching interface information: Device not found\n";
        return;
    }
    // The interface was looked up first, so only names that exist get into down_. Repeating up or
    // down changes nothing and still succeeds.
    if (argv.size() == 3) {
        if (argv[2] == "up") {
            down_.erase(argv[1]);
        } else if (argv[2] == "down") {
            down_.insert(argv[1]);
        } else {
            result.errors = argv[2] + ": Unknown host\n";
            return;
        }
        result.exit_code = 0;
        return;
    }
    const bool up = down_.count(argv[1]) == 0;
    result.output = argv[1] + "    Link encap:Ethernet  HWaddr " + mac_text(f->mac) + "\n          " +
                    (up ? "UP BROADCAST RUNNING MULTICAST" : "BROADCAST MULTICAST") +
                    "  MTU:" + std::to_string(f->mtu) + "  Metric:1\n";
    result.exit_code = 0;
}

void HostCommands::ethtool(const std::vector<std::string> &argv, host::CommandResult &result) {
    result.exit_code = 1;
    if (argv.size() == 2 && argv[1] == "-h") {
        result.output =
            "ethtool version 3.16\nUsage:\n        ethtool DEVNAME\tDisplay standard information about device\n"
            "        ethtool -i|--driver DEVNAME\tShow driver information\n"
            "        ethtool -f|--flash DEVNAME\tFlash firmware image from the specified file to a region on "
            "the device\n                FILENAME\n                [ REGION-NUMBER-TO-FLASH ]\n";
        result.exit_code = 0;
        return;
    }
    if (argv.size() == 3 && argv[1] == "-i") {
        const Function *f = interface(argv[2]);
        if (f == nullptr) {
            result.errors = "Cannot get driver information: No such device\n";
            result.exit_code = kNoSuchDevice;
            return;
        }
        // The firmware version belongs to the adapter, so the owner is found by comparing the
        // function's address. Both loops must go by reference, since a copy would never match f.
        std::string firmware;
        for (const Adapter &a : sim_.host().adapters)
            for (const Function &g : a.functions)
                if (&g == f) firmware = a.firmware_version;
        result.output = "driver: qm2net\nversion: " + f->driver_version + "\nfirmware-version: " + firmware +
                        "\nbus-info: " + pci_address(*f, true) +
                        "\nsupports-statistics: yes\nsupports-test: yes\nsupports-eeprom-access: yes\n"
                        "supports-register-dump: yes\n";
        result.exit_code = 0;
        return;
    }
    if (argv.size() == 4 && argv[1] == "-f") {
        flash(argv[2], argv[3], result);
        return;
    }
    result.errors = "ethtool: bad command line argument(s)\nFor more information run ethtool -h\n";
}

// The driver reads the file from the host's firmware directory and writes its image to the adapter's
// flash: the adapter reports the new version on flash at once and runs it after the next power cycle.
// A refusal comes as the driver's reason on the error output with exit status 255.
void HostCommands::flash(const std::string &ifname, const std::string &file, host::CommandResult &result) {
    result.exit_code = 255;
    // Searched here rather than through interface(), because the flash changes the adapter and not
    // the function.
    Adapter *owner = nullptr;
    for (Adapter &a : sim_.host().adapters)
        for (Function &f : a.functions)
            if (f.kind == Kind::Nic && f.ifname == ifname) owner = &a;
    if (owner == nullptr) {
        result.errors = "Cannot get control socket: No such device\n";
        result.exit_code = kNoSuchDevice;
        return;
    }
    // Without a slash, the name can only stand for an entry directly in the firmware directory.
    if (file.empty() || file.find('/') != std::string::npos) {
        result.errors = "Flashing failed: Invalid argument\n";
        return;
    }
    // The name is appended as it is, so kFirmwareDir has to end with a slash. The limit is 64 MiB;
    // a made QM2 file has 96 + 0x7C0000 = 8126560 bytes. A larger or unreadable file gets the same
    // answer as an absent one.
    const std::optional<std::vector<uint8_t>> image = read_whole(paths::kFirmwareDir + file, 64u << 20);
    if (!image) {
        result.errors = "Flashing failed: No such file or directory\n";
        return;
    }
    // The adapter's generation, not the file, decides where the version is looked for.
    const std::optional<std::string> version = image_version(owner->generation, *image);
    if (!version || version->size() > 31) {
        result.errors = "Flashing failed: Invalid argument\n";
        return;
    }
    // Only the version on flash changes here; ethtool -i reads firmware_version and goes on
    // showing the running one.
    owner->flash_firmware_version = *version;
    // Must follow the assignment, so that the simulator is told once the new version is in place.
    sim_.flash_changed(*owner);
    result.exit_code = 0;
}

void HostCommands::lspci(const std::vector<std::string> &argv, host::CommandResult &result) {
    result.exit_code = 1;
    const auto name_of = [](const Adapter &a) { return std::string("Ethernet controller: ") + a.model; };
    if (argv.size() == 4 && argv[1] == "-D" && argv[2] == "-d") {
        unsigned vendor = 0, device = 0;
        char tail;
        // As in mac(), %c detects trailing text: "12ab:34cd" converts 2 fields and anything after
        // it makes 3.
        if (std::sscanf(argv[3].c_str(), "%4x:%4x%c", &vendor, &device, &tail) != 2) {
            result.errors = "lspci: -d: Invalid vendor ID\n";
            return;
        }
        // Virtual functions are left out. No match is a success with empty output.
        for (const Adapter &a : sim_.host().adapters)
            for (const Function &f : a.functions)
                if (a.vendor_id == vendor && f.device_id == device && !f.virtual_function)
                    result.output += pci_address(f, true) + " " + name_of(a) + "\n";
        result.exit_code = 0;
        return;
    }
    if (argv.size() == 4 && argv[1] == "-x" && argv[2] == "-s") {
        for (const Adapter &a : sim_.host().adapters) {
            for (const Function &f : a.functions) {
                // The address is accepted with or without the domain, but compared as text, so it
                // needs the same lower-case digits and leading zeros as pci_address writes.
                if (argv[3] != pci_address(f, true) && argv[3] != pci_address(f, false)) continue;
                result.output = pci_address(f, false) + " " + name_of(a) + "\n";
                // Prints the first 64 configuration bytes as four rows labelled 00, 10, 20 and 30,
                // so pci_config must hold at least that many.
                for (size_t row = 0; row < 64; row += 16) {
                    char line[8];
                    std::snprintf(line, sizeof line, "%02zx:", row);
                    result.output += line;
                    for (size_t i = row; i < row + 16; ++i) {
                        std::snprintf(line, sizeof line, " %02x", f.pci_config[i]);
                        result.output += line;
                    }
                    result.output += "\n";
                }
                result.exit_code = 0;
                return;
            }
        }
        result.exit_code = 0;  // lspci lists nothing for an address without a device
        return;
    }
    result.errors = "lspci: Unknown option\n";
}

}  // namespace toka::sim
