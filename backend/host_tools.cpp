#include "backend/host_tools.h"

#include <fcntl.h>
#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/host_services.h"
#include "backend/toolkit.h"
#include "engine/log.h"
#include "engine/status.h"
#include "engine/tree.h"
#include "firmware/pci_ids.h"
#include "firmware/state.h"
#include "host/host.h"
#include "host/paths.h"

namespace toka::host_tools {
namespace {

// The list is the tools' own: the back-end state has no slot for it and nothing else reads it.
char pci_addresses[kPciAddressSlots][kPciAddressSize];

}  // namespace

const char (&pci_address_list())[kPciAddressSlots][kPciAddressSize] {
    return pci_addresses;
}

}  // namespace toka::host_tools

namespace {

using toka::host::CommandResult;

constexpr uint32_t kQmTypeVondrel = toka::pci::kQmTypeVondrel;

// The firmware loader waits this long for a file while the driver flashes through sysfs.
constexpr char kFlashTimeout[] = "360\n";

// The iSCSI functions' device ids searched under each of the maker's vendor ids.
constexpr uint16_t kIscsiDeviceIds[] = {0x0A22, 0x0A32, 0x0B42, 0x0B52, 0x0C10, 0x0D72};

// A plain name that a tool takes as one operand and that stays inside the directory it is joined to.
bool safe_name(std::string_view name) {
    if (name.empty() || name.size() > 255 || name == "." || name == ".." || name.front() == '-') return false;
    for (unsigned char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '.' || c == '_' || c == '+' || c == ':' || c == '-';
        if (!plain) return false;
    }
    return true;
}

// The interface name of NIC function p (1-based), or nothing when the slot is out of range or unset.
std::optional<std::string> interface_of(uint32_t nic_index) {
    if (nic_index < 1 || nic_index > static_cast<uint32_t>(TOKA_MAX_DEVICES)) return std::nullopt;
    const char *slot = toka_glob.nic_ifname[nic_index - 1];
    const size_t length = strnlen(slot, sizeof toka_glob.nic_ifname[0]);
    if (length == 0 || length == sizeof toka_glob.nic_ifname[0]) return std::nullopt;
    return std::string(slot, length);
}

// The checked interface name of a NIC function; logs why it is refused.
std::optional<std::string> checked_interface(const char *caller, uint32_t nic_index) {
    std::optional<std::string> name = interface_of(nic_index);
    if (!name) {
        pdebug(LOG_BACKEND, 3, "%s: NIC function %u has no interface name\n", caller, nic_index);
        return std::nullopt;
    }
    if (!safe_name(*name)) {
        pdebug(LOG_BACKEND, 3, "%s: refusing the interface name \"%s\"\n", caller, name->c_str());
        return std::nullopt;
    }
    return name;
}

std::string command_text(const std::vector<std::string> &argv) {
    std::string text;
    for (const std::string &word : argv) {
        if (!text.empty()) text += ' ';
        text += word;
    }
    return text;
}

// Runs a tool; false when it could not be started.
bool run(const std::vector<std::string> &argv, CommandResult &result) {
    return toka::host::commands().run(argv, result) == 0;
}

// Runs a tool and tells whether it ran and exited with 0.
bool run_ok(const std::vector<std::string> &argv) {
    CommandResult result;
    return run(argv, result) && result.exit_code == 0;
}

// The lines of a tool's output, without their line ends.
std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        at = end + 1;
    }
    return lines;
}

bool is_hex_field(std::string_view field) {
    if (field.empty()) return false;
    for (char c : field)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

// A whole hexadecimal field that fits the bound, or nothing.
std::optional<unsigned long> hex_value(std::string_view field, unsigned long bound) {
    if (!is_hex_field(field) || field.size() > 16) return std::nullopt;
    uint64_t value = 0;
    if (!toka::backend::read_number64(std::string(field).c_str(), 16, &value) || value > bound)
        return std::nullopt;
    return static_cast<unsigned long>(value);
}

// ---- files the flash works with ---------------------------------------------------------------------

// The whole contents of a host file, or nothing when it does not open or read.
std::optional<std::string> read_host_file(const char *path) {
    FILE *file = toka::host::files().fopen(path, "r");
    if (file == nullptr) return std::nullopt;
    std::string contents;
    char chunk[256];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) contents.append(chunk, n);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) return std::nullopt;
    return contents;
}

// Writes a text into an existing host file (a sysfs attribute); false when the open, the write or the
// close fails, which is where the driver reports a rejected value.
bool write_host_file(const char *path, const std::string &text) {
    FILE *file = toka::host::files().fopen(path, "w");
    if (file == nullptr) return false;
    const bool written =
        std::fwrite(text.data(), 1, text.size(), file) == text.size() && std::fflush(file) == 0;
    const bool closed = std::fclose(file) == 0;
    return written && closed;
}

// Copies the user's firmware file into a new file of the library's own; false on any failure, with
// nothing left behind.
bool copy_firmware(const char *source, const std::string &destination) {
    FILE *in = toka::host::files().fopen(source, "rb");
    if (in == nullptr) {
        pdebug(LOG_BACKEND, 3, "%s: cannot open %s: %s\n", __func__, source, std::strerror(errno));
        return false;
    }
    toka::host::files().unlink(destination.c_str());
    FILE *out = toka::host::fopen_nofollow(destination.c_str(), "wx", 0644);
    if (out == nullptr) {
        pdebug(LOG_BACKEND, 3, "%s: cannot create %s: %s\n", __func__, destination.c_str(),
               std::strerror(errno));
        std::fclose(in);
        return false;
    }
    bool ok = true;
    std::vector<char> chunk(64 * 1024);
    size_t n;
    while (ok && (n = std::fread(chunk.data(), 1, chunk.size(), in)) > 0)
        ok = std::fwrite(chunk.data(), 1, n, out) == n;
    ok = ok && std::ferror(in) == 0 && std::fflush(out) == 0;
    ok = std::fclose(out) == 0 && ok;
    std::fclose(in);
    if (!ok) {
        pdebug(LOG_BACKEND, 3, "%s: copying %s to %s failed\n", __func__, source, destination.c_str());
        toka::host::files().unlink(destination.c_str());
    }
    return ok;
}

// The name the firmware file gets in the firmware directory: the library's own, unique to the process,
// keeping a short extension of the user's name for drivers that look at it.
std::string own_firmware_name(const std::string &user_name) {
    std::string name = "toka_flash_" + std::to_string(toka::host::clock().pid());
    const size_t dot = user_name.rfind('.');
    if (dot != std::string::npos && dot != 0 && user_name.size() - dot <= 16) name += user_name.substr(dot);
    return name;
}

// One flash in progress: everything it changed on the host, put back by finish() (or at the latest
// when it goes out of scope), whichever way the flash ended.
class FlashSession {
  public:
    explicit FlashSession(std::string interface) : interface_(std::move(interface)) {}
    FlashSession(const FlashSession &) = delete;
    FlashSession &operator=(const FlashSession &) = delete;
    ~FlashSession() { finish(); }

    const std::string &interface() const { return interface_; }

    // Brings the interface up when its listing does not show it up; false when that fails.
    bool bring_up() {
        CommandResult listing;
        if (run({"ifconfig", interface_}, listing) && listing.exit_code == 0 &&
            listing.output.find("UP") != std::string::npos)
            return true;
        if (!run_ok({"ifconfig", interface_, "up"})) return false;
        brought_up_ = true;
        return true;
    }

    // Copies the firmware file under `name` into the firmware directory.
    bool place_firmware(const char *source, const std::string &name) {
        const std::string destination = std::string(toka::paths::kFirmwareDir) + name;
        pdebug(LOG_BACKEND, 5, "%s:copying %s to %s\n", __func__, source, destination.c_str());
        if (!copy_firmware(source, destination)) return false;
        placed_ = destination;
        return true;
    }

    // Raises the firmware loader's timeout for a sysfs flash, keeping the value to restore.
    void raise_timeout() {
        std::optional<std::string> old = read_host_file(toka::paths::kFirmwareTimeout);
        if (!old) {
            pdebug(LOG_BACKEND, 5, "%s:%s cannot be read; the timeout stays as it is\n", __func__,
                   toka::paths::kFirmwareTimeout);
            return;
        }
        old_timeout_ = *old;
        if (!write_host_file(toka::paths::kFirmwareTimeout, kFlashTimeout))
            pdebug(LOG_BACKEND, 3, "%s:raising the firmware timeout failed\n", __func__);
    }

    void finish() {
        if (old_timeout_) {
            if (!write_host_file(toka::paths::kFirmwareTimeout, *old_timeout_))
                pdebug(LOG_BACKEND, 3, "%s:restoring the firmware timeout failed\n", __func__);
            old_timeout_.reset();
        }
        if (!placed_.empty()) {
            toka::host::files().unlink(placed_.c_str());
            placed_.clear();
        }
        if (brought_up_) {
            if (!run_ok({"ifconfig", interface_, "down"}))
                pdebug(LOG_BACKEND, 3, "%s:bringing %s down again failed\n", __func__, interface_.c_str());
            brought_up_ = false;
        }
    }

  private:
    std::string interface_;
    bool brought_up_ = false;
    std::string placed_;
    std::optional<std::string> old_timeout_;
};

// Whether the host's ethtool can flash firmware.
bool ethtool_can_flash() {
    CommandResult help;
    if (!run({"ethtool", "-h"}, help)) return false;
    return help.output.find("ethtool -f") != std::string::npos ||
           help.errors.find("ethtool -f") != std::string::npos;
}

uint32_t flash_with_ethtool(FlashSession &session, const char *path, const std::string &name) {
    if (!session.place_firmware(path, name)) return toka::backend::fail(toka::status::FirmwareUpdateFailed);

    CommandResult flash;
    const int rc = toka::host::commands().run({"ethtool", "-f", session.interface(), name}, flash);
    pdebug(LOG_BACKEND, 5, "%s:status = %d ret_status = %d\n", __func__, rc, flash.exit_code);
    if (rc != 0 || (flash.exit_code != 0 && flash.exit_code != 255))
        return toka::backend::fail(toka::status::FirmwareUpdateFailed);
    if (flash.exit_code == 0) return 0;

    // Exit code 255: the driver's reason is on the first line of the error output; no output at all
    // means the flash went through.
    if (flash.errors.empty()) return 0;
    std::string line = flash.errors.substr(0, flash.errors.find('\n'));
    if (line.size() > 255) line.resize(255);
    pdebug(LOG_BACKEND, 6, "%s:buf = %s\n", __func__, line.c_str());
    static const struct {
        const char *reason;
        const toka::status::Entry *status;
    } kReasons[] = {
        {"Resource temporarily unavailable", &toka::status::DownloadTwice},
        {"Required key not available", &toka::status::MissingSignature},
        {"Key was rejected by service", &toka::status::InvalidSignature},
    };
    for (const auto &known : kReasons) {
        if (line.find(known.reason) == std::string::npos) continue;
        toka_set_status(*known.status);
        return known.status->code;
    }
    return toka::backend::fail(toka::status::FirmwareUpdateFailed);
}

uint32_t flash_through_sysfs(FlashSession &session, const char *path, const std::string &name) {
    const std::string flash_fw =
        std::string(toka::paths::kNetClassDir) + session.interface() + "/" + toka::paths::kFlashFwFile;
    struct stat st = {};
    if (toka::host::files().stat(flash_fw.c_str(), &st) != 0) {
        pdebug(LOG_BACKEND, 3, "%s:%s does not exist\n", __func__, flash_fw.c_str());
        return toka::backend::fail(toka::status::FirmwareUpdateFailed);
    }
    session.raise_timeout();
    if (!session.place_firmware(path, name)) return toka::backend::fail(toka::status::FirmwareUpdateFailed);
    // The driver flashes while the write is in progress and reports a refusal as its failure.
    return write_host_file(flash_fw.c_str(), name + "\n")
               ? 0
               : toka::backend::fail(toka::status::FirmwareUpdateFailed);
}

// The status a successful flash leaves.
void report_success(toka_node *phba, uint32_t qm_type) {
    if (qm_type != kQmTypeVondrel) {
        toka_set_status(toka::status::FirmwareUpdated);
        return;
    }
    // This generation may keep running the old image after a flash; only then is a reboot needed.
    char active[TOKA_VALUE_LEN] = {};
    char flashed[TOKA_VALUE_LEN] = {};
    uint32_t active_status = 0, flashed_status = 0;
    toka::backend::read_property(phba, "ActiveFirmwareVersion", active, &active_status);
    toka::backend::read_property(phba, "FirmwareVersionOnFlash", flashed, &flashed_status);
    if (active_status != 0 || flashed_status != 0) {
        pdebug(LOG_BACKEND, 3, "Flash Succeeded but failed to get the Firmware Versions and status = %d\n",
               static_cast<int>(active_status != 0 ? active_status : flashed_status));
        toka_set_status(toka::status::FirmwareVersionsUnread);
        return;
    }
    if (strcasecmp(active, flashed) != 0) toka_set_status(toka::status::FirmwareUpdated);
}

// The release text's distribution codes, tried in order: a longer text stands before its prefix.
struct Release {
    const char *text;
    int32_t code;
};
constexpr Release kReleases[] = {
    {"2.6.16.60-0.54.5", 5}, {"2.6.32.12-0.7.1.xs5", 9}, {"2.6.27.42-0.1", 9},     {"2.6.16.60-0.21", 7},
    {"2.6.32.12-0.7", 4},    {"2.6.16.60-0.81.1", 8},    {"2.6.16.60-0.85.1", 8},  {"2.6.18-164", 1},
    {"2.6.18-194", 2},       {"2.6.18-235", 6},          {"2.6.18-238", 6},        {"2.6.18-348", 12},
    {"2.6.32-71", 3},        {"2.6.32-125", 3},          {"2.6.32-131.0.5", 3},    {"2.6.32-131.0.15", 3},
    {"2.6.9-100", 11},       {"2.6.18-262", 10},         {"2.6.18-266", 10},       {"3.0.76-0", 13},
    {"2.6.18-371", 14},      {"3.0.13-0.27", 15},        {"2.6.39-400.206.0", 16}, {"3.8.13-58", 21},
    {"3.8.13-91", 22},       {"3.10.0+0", 18},           {"3.10.0", 17},           {"2.6.32-358", 19},
    {"3.12.28", 20},
};
static_assert(sizeof kReleases / sizeof kReleases[0] == 29);

}  // namespace

extern "C" {

uint32_t get_flash_name(const char *path, char *name) {
    if (path == nullptr || name == nullptr) return 1;
    const std::string_view p(path, strnlen(path, 256));
    if (p.size() > 255) return 1;
    const size_t slash = p.rfind('/');
    if (slash == std::string_view::npos || slash + 1 == p.size() || p.find("//") != std::string_view::npos)
        return 1;
    const std::string_view last = p.substr(slash + 1);
    std::snprintf(name, TOKA_VALUE_LEN, "%.*s", static_cast<int>(last.size()), last.data());
    return 0;
}

void TOKA_get_nic_driver_type(void) {
    CommandResult info;
    if (!run({"modinfo", "qm2net"}, info)) {
        pdebug(LOG_BACKEND, 5, "%s:modinfo cannot be run\n", __func__);
        return;
    }
    for (const std::string &line : lines_of(info.output))
        if (line.find("supported:") != std::string::npos && line.find("external") != std::string::npos)
            return;
    TOKA_NIC_INBOX_DRIVER_LOADED = 1;
}

uint32_t TOKA_get_all_iscsi_devices(void) {
    auto &list = toka::host_tools::pci_addresses;
    uint32_t stored = 0;
    for (uint16_t vendor : {toka::pci::kVendorPrimary, toka::pci::kVendorSecondary}) {
        for (uint16_t device : kIscsiDeviceIds) {
            char ids[16];
            std::snprintf(ids, sizeof ids, "%04x:%04x", vendor, device);
            const std::vector<std::string> argv = {"lspci", "-D", "-d", ids};
            pdebug(LOG_BACKEND, 6, "%s: cmd = %s\n", __func__, command_text(argv).c_str());
            CommandResult listing;
            if (!run(argv, listing) || listing.exit_code != 0) continue;
            for (const std::string &line : lines_of(listing.output)) {
                const std::string address = line.substr(0, line.find(' '));
                if (address.empty() || stored >= static_cast<uint32_t>(toka::host_tools::kPciAddressSlots))
                    continue;
                std::snprintf(list[stored], sizeof list[stored], "%s", address.c_str());
                ++stored;
            }
        }
    }
    return stored;
}

uint32_t TOKA_firmware_download(toka_node *phba, uint32_t nic_index, uint32_t qm_type, const char *path) {
    if (path == nullptr || phba == nullptr) return 1;
    // Every name is checked before anything runs on the host.
    std::optional<std::string> interface = checked_interface(__func__, nic_index);
    if (!interface) return 1;
    char user_name[TOKA_VALUE_LEN] = {};
    if (get_flash_name(path, user_name) != 0) {
        pdebug(LOG_BACKEND, 3, "%s:Failed to get the name of the flash file\n", __func__);
        return 1;
    }
    if (!safe_name(user_name)) {
        pdebug(LOG_BACKEND, 3, "%s: refusing the firmware file name \"%s\"\n", __func__, user_name);
        return 1;
    }

    FlashSession session(*interface);
    if (!session.bring_up()) {
        pdebug(LOG_BACKEND, 3, "%s: There is no such interface to bring up.\n", __func__);
        return 1;
    }
    const std::string name = own_firmware_name(user_name);
    const uint32_t result = ethtool_can_flash() ? flash_with_ethtool(session, path, name)
                                                : flash_through_sysfs(session, path, name);
    session.finish();
    if (result != 0) return result;
    report_success(phba, qm_type);
    return 0;
}

uint32_t TOKA_backend_client_nic_bdf(uint32_t nic_index, char *bus, char *function, uint32_t *domain) {
    std::optional<std::string> interface = checked_interface(__func__, nic_index);
    if (!interface) return 0;
    const std::vector<std::string> argv = {"ethtool", "-i", *interface};
    pdebug(LOG_BACKEND, 6, "%s:cmd = %s\n", __func__, command_text(argv).c_str());
    CommandResult info;
    if (!run(argv, info)) return 0;

    for (const std::string &line : lines_of(info.output)) {
        if (line.find("bus-info") == std::string::npos) continue;
        // The second blank-separated field: [domain:]bus:device.function
        const size_t first = line.find_first_not_of(" \t");
        const size_t gap = line.find_first_of(" \t", first);
        const size_t second = gap == std::string::npos ? gap : line.find_first_not_of(" \t", gap);
        if (second == std::string::npos) continue;
        const std::string field = line.substr(second, line.find_first_of(" \t", second) - second);

        std::vector<std::string_view> parts;
        std::string_view rest(field);
        for (size_t colon; (colon = rest.find(':')) != std::string_view::npos; rest.remove_prefix(colon + 1))
            parts.push_back(rest.substr(0, colon));
        if (parts.empty() || parts.size() > 2) continue;
        const size_t dot = rest.find('.');
        if (dot == std::string_view::npos || !is_hex_field(rest.substr(0, dot))) continue;
        const std::optional<unsigned long> pci_domain =
            parts.size() == 2 ? hex_value(parts[0], UINT32_MAX) : std::optional<unsigned long>(0);
        const std::optional<unsigned long> pci_bus = hex_value(parts.back(), UINT32_MAX);
        const std::optional<unsigned long> pci_function = hex_value(rest.substr(dot + 1), UINT32_MAX);
        if (!pci_domain || !pci_bus || !pci_function) continue;

        if (parts.size() == 2 && domain != nullptr) *domain = static_cast<uint32_t>(*pci_domain);
        if (bus != nullptr) std::snprintf(bus, TOKA_VALUE_LEN, "0x%lx", *pci_bus);
        if (function != nullptr) std::snprintf(function, TOKA_VALUE_LEN, "0x%lx", *pci_function);
    }
    return 0;
}

int32_t find_os_distribution(void) {
    CommandResult uname;
    if (!run({"uname", "-r"}, uname) || uname.exit_code != 0) {
        pdebug(LOG_BACKEND, 5, "%s: %s not found\n", __func__, "the kernel release");
        return -1;
    }
    std::string release;
    for (const std::string &line : lines_of(uname.output)) release = line.substr(0, 255);
    pdebug(LOG_BACKEND, 5, "%s: str = %s\n", __func__, release.c_str());
    for (const Release &row : kReleases)
        if (release.find(row.text) != std::string::npos) return row.code;
    return -1;
}

}  // extern "C"
