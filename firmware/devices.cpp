/*
 * Opens and closes the drivers' device nodes, keeps the listing of NIC functions and sends driver
 * requests through ioctl. A NIC request names its function by PCI location, calls
 * refresh_toka_hierarchy to open the control device and confirm the listing, issues its ioctl on
 * slot 0 and closes the device again. iSCSI requests use descriptors that are already open. The
 * shared state is toka_glob, where nic_pci_location is indexed from 1 and nic_ifname from 0, so
 * function i has location i and name i - 1. Apart from the listing, an interface name can also be
 * checked through ethtool and lspci.
 */
#include "firmware/devices.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/files.h"
#include "engine/log.h"
#include "engine/node.h"
#include "firmware/codec.h"
#include "firmware/pci_ids.h"
#include "firmware/state.h"
#include "host/host.h"
#include "host/paths.h"

using namespace toka::devices;
using toka::codec::View;

namespace {

// A slot holding -1 is skipped and a closed slot becomes -1, so a second call on the same table
// closes nothing twice. refresh_toka_hierarchy depends on this when it closes a table that a
// request has already closed.
void close_all(int32_t *descriptors, uint32_t slots) {
    if (descriptors == nullptr) return;
    for (uint32_t i = 0; i < slots; ++i) {
        if (descriptors[i] != -1) toka::host::devices().close(descriptors[i]);
        descriptors[i] = -1;
    }
}

// NIC indexes start at 1, so 0 is refused. The second bound keeps the index within the location
// table even when nic_valid_hba is larger than TOKA_MAX_DEVICES.
bool valid_nic_index(uint32_t nic_index) {
    return nic_index >= 1 && nic_index <= static_cast<uint32_t>(toka_glob.nic_valid_hba) &&
           nic_index <= static_cast<uint32_t>(TOKA_MAX_DEVICES);
}

// An interface name as the host's configuration gives it, before it is kept: letters, digits and
// "_.:-", not starting with '-', and short enough to be kept whole, so that no name reaches a tool as
// an option and no two interfaces end up under one name.
bool acceptable_interface_name(const std::string &name) {
    if (name.empty() || name.size() >= sizeof(toka_glob.nic_ifname[0]) || name[0] == '-') return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '_' || c == '.' || c == ':' || c == '-';
        if (!ok) return false;
    }
    return true;
}

// The value of an esx.conf line: after the first run of '=' up to the next '=', the text between the
// first pair of double quotes.
std::string quoted_value(const std::string &line) {
    // A line ending in key = "vmnic4" gives vmnic4. A line with no '=' or no quote gives an empty
    // string, and when the closing quote is absent the rest of the value is taken.
    size_t start = line.find('=');
    if (start == std::string::npos) return {};
    start = line.find_first_not_of('=', start);
    if (start == std::string::npos) return {};
    size_t end = line.find('=', start);
    const std::string value = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
    size_t open = value.find('"');
    if (open == std::string::npos) return {};
    size_t close = value.find('"', open + 1);
    return value.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
}

// Opens a device of the NIC driver for one request and closes it afterwards: the NIC function's
// char_info request (4 or 7). 0 on success with dinfo copied out.
uint32_t nic_function_request(const char *function, uint32_t nic_index, unsigned long request,
                              uint8_t *dinfo_out) {
    // The index check comes before the location lookup below, which would otherwise read outside
    // the listed functions. dinfo_out must have room for kDinfoSize (976) bytes.
    if (!valid_nic_index(nic_index) || dinfo_out == nullptr) return 1;
    uint8_t info[char_info::kSize] = {};
    View record(info, sizeof(info));
    // The location can be taken before the refresh because a refresh that returns 0 has found the
    // same functions at the same indexes, so the request still names the right one.
    const nic_pci_loc location = toka_glob.nic_pci_location[nic_index];
    record.put_u8(char_info::kBus, location.bus);
    record.put_u8(char_info::kDevice, location.device);
    record.put_u8(char_info::kFunction, location.function);
    uint32_t refresh = refresh_toka_hierarchy();
    if (refresh != 0) return refresh;
    errno = 0;
    int result = toka::host::devices().ioctl(toka_glob.nic_oshandle[0], request, info, sizeof(info));
    // The device is closed before the result is examined, so success and failure both leave the
    // table closed.
    os_put_nic_port_instances(toka_glob.nic_oshandle, TOKA_MAX_DEVICES);
    if (result != 0) {
        pdebug(LOG_BACKEND, 3, "%s:status = %d Unable to process command\n", function, result);
        return 1;
    }
    record.get_bytes(char_info::kDinfo, dinfo_out, char_info::kDinfoSize);
    return 0;
}

// A read of NIC function nic_index's configuration space into `data` (at most `capacity` bytes).
uint32_t read_pci_conf(const char *function, uint32_t nic_index, uint32_t offset, uint32_t length,
                       uint8_t *data, uint32_t capacity) {
    // Besides the index, this bounds the copy at the end: length bytes go into data, which holds
    // capacity bytes.
    if (!valid_nic_index(nic_index) || length > capacity) return 1;
    // The request fields take 15 bytes (pci_conf::kSize) and the data begins at 16, just behind
    // them. With a capacity of 2400 the block is 2416 bytes, and the driver is told through
    // kDataOffset to write from byte 16 on.
    constexpr uint32_t kDataAt = 16;
    std::vector<uint8_t> block(kDataAt + capacity, 0);
    View request(block.data(), block.size());
    const nic_pci_loc location = toka_glob.nic_pci_location[nic_index];
    request.put_u8(pci_conf::kBus, location.bus);
    request.put_u8(pci_conf::kDevice, location.device);
    request.put_u8(pci_conf::kFunction, location.function);
    request.put_u32(pci_conf::kOffset, offset);
    request.put_u32(pci_conf::kLength, length);
    request.put_u32(pci_conf::kDataOffset, kDataAt);
    pdebug(LOG_BACKEND, 6,
           "\n Before sending ioctl, offset = %d,data_length = %d, pci_conf_params.pci_data = %d,%d,%d\n",
           static_cast<int>(offset), static_cast<int>(length), location.bus, location.device,
           location.function);
    uint32_t refresh = refresh_toka_hierarchy();
    if (refresh != 0) return refresh;
    errno = 0;
    int result = toka::host::devices().ioctl(toka_glob.nic_oshandle[0], kNicPciConfRequest, block.data(),
                                             block.size());
    os_put_nic_port_instances(toka_glob.nic_oshandle, TOKA_MAX_DEVICES);
    if (result != 0) {
        pdebug(LOG_BACKEND, 3, "%s:status = %d Unable to process command\n", function, result);
        return 1;
    }
    pdebug(LOG_BACKEND, 6, "After sending ioctl in response, offset = %d,data_length = %d\n",
           static_cast<int>(offset), static_cast<int>(length));
    // Only the bytes asked for are copied; the rest of the caller's buffer keeps what it held.
    request.get_bytes(kDataAt, data, length);
    return 0;
}

// What refresh_toka_hierarchy compares: the NIC functions the tree was built from.
struct NicListing {
    // The count is kept as reported, while the two vectors stop at TOKA_MAX_DEVICES entries.
    int32_t count = 0;
    std::vector<nic_pci_loc> locations;
    std::vector<std::string> names;

    // Copies the entries out of toka_glob, because a new listing overwrites those tables in place.
    static NicListing of(int32_t count) {
        NicListing l;
        l.count = count;
        for (int32_t p = 1; p <= l.count && p <= TOKA_MAX_DEVICES; ++p) {
            l.locations.push_back(toka_glob.nic_pci_location[p]);
            l.names.emplace_back(toka_glob.nic_ifname[p - 1]);
        }
        return l;
    }
    bool operator==(const NicListing &o) const {
        if (count != o.count || names != o.names) return false;
        // Equal counts mean both sides hold the same number of locations, so indexing o.locations
        // with i stays in range.
        for (size_t i = 0; i < locations.size(); ++i) {
            const nic_pci_loc &a = locations[i], &b = o.locations[i];
            if (a.bus != b.bus || a.device != b.device || a.function != b.function) return false;
        }
        return true;
    }
    // Writes back just the entries that were saved. If 2 functions were known and 4 are found,
    // entries 3 and 4 keep the new locations, but they stay out of reach because valid_nic_index
    // goes by nic_valid_hba, which the refresh does not change.
    void restore() const {
        for (size_t i = 0; i < locations.size(); ++i) {
            toka_glob.nic_pci_location[i + 1] = locations[i];
            snprintf(toka_glob.nic_ifname[i], sizeof(toka_glob.nic_ifname[i]), "%s", names[i].c_str());
        }
    }
};

}  // namespace

extern "C" {

// Tries the device numbers 0 to slots - 1 and packs those that open at the front of the table. If
// only devices 0 and 3 open, they land in slots 0 and 1 and the result is 2, so a slot number is
// not a device number.
uint32_t os_get_port_instances(int32_t *descriptors, uint32_t slots) {
    if (descriptors == nullptr) return 0;
    uint32_t opened = 0;
    for (uint32_t n = 0; n < slots; ++n) {
        char path[256];
        snprintf(path, sizeof(path), "%s%s%u", toka::paths::kDeviceDir, kIscsiDeviceName, n);
        // O_CLOEXEC keeps the descriptor from being inherited by programs started later, such as
        // the ethtool and lspci runs below.
        int fd = toka::host::devices().open(path, O_RDWR | O_CLOEXEC);
        if (fd >= 0) descriptors[opened++] = fd;
    }
    for (uint32_t i = opened; i < slots; ++i) descriptors[i] = -1;
    pdebug(LOG_BACKEND, 6, "%s:valid_hba = %u\n", __func__, opened);
    return opened;
}

void os_put_port_instances(int32_t *descriptors, uint32_t slots) {
    close_all(descriptors, slots);
}

// Opens the NIC control device into slot 0 of the table, every other slot closed. False when it does
// not open.
static bool open_nic_device(int32_t *descriptors, uint32_t slots) {
    // The old values are overwritten without being closed, so the caller must have closed the
    // table first. At least one slot is needed, since the descriptor goes into slot 0.
    for (uint32_t i = 0; i < slots; ++i) descriptors[i] = -1;
    const std::string path = std::string(toka::paths::kDeviceDir) + kNicDeviceName;
    int fd = toka::host::devices().open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        pdebug(LOG_BACKEND, 3, "could not open device node %s\n", path.c_str());
        return false;
    }
    descriptors[0] = fd;
    return true;
}

// The device has to be open before the functions are enumerated, and the locations have to be
// known before the names are looked up by them. enumerate_qm_nics asks through
// toka_glob.nic_oshandle, so descriptors has to be that table.
uint32_t os_get_nic_port_instances(int32_t *descriptors, uint32_t slots) {
    if (descriptors == nullptr || slots == 0) return 0;
    if (!open_nic_device(descriptors, slots)) {
        pdebug(LOG_BACKEND, 6, "%s:valid_hba = %d\n", __func__, 0);
        return 0;
    }
    uint32_t count = enumerate_qm_nics(0);
    if (count == 0) return 0;
    uint32_t named = TOKA_get_interface_names(count, 0);
    // TOKA_get_interface_names returns the count it was given, capped, and not how many names it
    // found. With a count above zero, a result of 0 therefore means that the configuration did not
    // open, and the functions are not reported.
    if (named == 0) {
        toka::host::devices().close(descriptors[0]);
        descriptors[0] = -1;
    }
    pdebug(LOG_BACKEND, 6, "%s:valid_hba = %u\n", __func__, named);
    return named;
}

void os_put_nic_port_instances(int32_t *descriptors, uint32_t slots) {
    close_all(descriptors, slots);
}

uint32_t ioctl_get_chipinfo(uint32_t slot, uint8_t chipinfo_out[89]) {
    // Slots are numbered from 1 here, so slot 1 is descriptor 0, where the NIC control device is
    // kept.
    if (slot < 1 || slot > static_cast<uint32_t>(TOKA_MAX_DEVICES) || chipinfo_out == nullptr) return 1;
    int result = toka::host::devices().ioctl(toka_glob.nic_oshandle[slot - 1], kNicChipInfoRequest,
                                             chipinfo_out, chipinfo::kSize);
    // A negative result becomes 1, while a positive one is passed on unchanged; enumerate_qm_nics
    // takes any value but 0 as a failure.
    if (result < 0) {
        pdebug(LOG_BACKEND, 3, "%s: ioctl_get_chipinfo failed\n", __func__);
        return 1;
    }
    return static_cast<uint32_t>(result);
}

// Fills the location table from first_index + 1 on and returns the last index written, which
// equals the number of functions when first_index is 0. Two groups of two functions fill entries 1
// to 4 and return 4. A failed request returns 0.
uint32_t enumerate_qm_nics(uint32_t first_index) {
    uint8_t info[chipinfo::kSize] = {};
    uint32_t result = ioctl_get_chipinfo(1, info);
    if (result != 0) {
        pdebug(LOG_BACKEND, 3, "%s: ioctl_get_chipinfo failed with status = %u\n", __func__, result);
        return 0;
    }
    View chip(info, sizeof(info));
    // The record holds 8 groups of 8 functions; a driver that claims more gets what fits.
    size_t records = chip.u8(chipinfo::kRecordCount);
    // One count byte and 8 records of 11 bytes make exactly the 89 bytes of the reply, so a larger
    // count would lead past its end. The function count of a record is capped for the same reason:
    // 3 bytes and 8 functions fill its 11.
    if (records > chipinfo::kMaxRecords) records = chipinfo::kMaxRecords;
    uint32_t index = first_index;
    for (size_t k = 0; k < records; ++k) {
        View record = chip.sub(chipinfo::kRecords + k * chipinfo::kRecordSize, chipinfo::kRecordSize);
        size_t functions = record.u8(chipinfo::kFunctionCount);
        if (functions > chipinfo::kMaxFunctions) functions = chipinfo::kMaxFunctions;
        for (size_t f = 0; f < functions && index < static_cast<uint32_t>(TOKA_MAX_DEVICES); ++f) {
            // The index is raised before the write, which leaves entry 0 unused. As the loop
            // requires an index below TOKA_MAX_DEVICES, the highest entry written is
            // TOKA_MAX_DEVICES itself.
            ++index;
            toka_glob.nic_pci_location[index] = {record.u8(chipinfo::kBus), record.u8(chipinfo::kDevice),
                                                 record.u8(chipinfo::kFunctions + f)};
        }
    }
    return index;
}

uint32_t TOKA_get_interface_names(uint32_t count, uint32_t first_index) {
    // All names are cleared first, so a function without a line in the configuration, or a file
    // that does not open, leaves an empty name and not one from an earlier listing.
    for (auto &name : toka_glob.nic_ifname) name[0] = '\0';
    FILE *conf = TOKA_file_open(toka::paths::kEsxConf, "r");
    if (conf == nullptr) {
        pdebug(LOG_BACKEND, 3, "%s:Failed to open /etc/vmware/esx.conf\n", __func__);
        return 0;
    }
    std::vector<std::string> lines;
    std::string line;
    // The character is held in an int so that a 0xFF byte in the file is not mistaken for EOF.
    for (int c; (c = fgetc(conf)) != EOF;) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line.push_back(static_cast<char>(c));
        }
    }
    // Keeps a last line that has no newline at its end.
    if (!line.empty()) lines.push_back(line);
    TOKA_file_close(conf);

    if (count > static_cast<uint32_t>(TOKA_MAX_DEVICES)) count = TOKA_MAX_DEVICES;
    for (uint32_t i = first_index + 1; i <= count; ++i) {
        const nic_pci_loc &l = toka_glob.nic_pci_location[i];
        char key[32];
        // The key is the location in decimal, padded to three digits for the bus and two for the
        // device: bus 4, device 0, function 1 gives 004:00.1/vmkname.
        snprintf(key, sizeof(key), "%03d:%02d.%d/vmkname", l.bus, l.device, l.function);
        for (const std::string &text : lines) {
            if (text.find(key) == std::string::npos) continue;
            std::string name = quoted_value(text);
            if (acceptable_interface_name(name)) {
                snprintf(toka_glob.nic_ifname[i - 1], sizeof(toka_glob.nic_ifname[i - 1]), "%s",
                         name.c_str());
            } else if (!name.empty()) {
                pdebug(LOG_BACKEND, 3, "%s:interface name of %s refused\n", __func__, key);
            }
            // The first line containing the key decides. If its name is empty or refused, later
            // lines are not tried and the function stays unnamed, though it still counts in the
            // result.
            break;
        }
        pdebug(LOG_BACKEND, 6, "%s:ifname = %s bus = 0x%x dev = 0x%x fun = 0x%x and i = %u\n", __func__,
               toka_glob.nic_ifname[i - 1], l.bus, l.device, l.function, i);
    }
    return count;
}

uint32_t ioctl_get_vmhba_name(uint32_t qm_port_number, char name[32]) {
    if (name == nullptr || !toka_valid_device_index(TRANSPORT_ISCSI, qm_port_number)) return 1;
    // Unlike the NIC requests, this one opens nothing: it uses the descriptor already held for the
    // port, whose number starts at 1.
    int result = toka::host::devices().ioctl(toka_glob.iscsi_oshandle[qm_port_number - 1],
                                             kIscsiHbaNameRequest, name, kHbaNameSize);
    // The last byte is set whatever the result, so the buffer ends in a terminator even if the
    // driver filled all 32 bytes.
    name[kHbaNameSize - 1] = '\0';
    if (result != 0) {
        pdebug(LOG_BACKEND, 3, "%s:ioctl failed with status = %d\n", __func__, result);
        return 1;
    }
    return 0;
}

// Hands back the whole 976-byte record; the caller picks the value out of it at dinfo::kMtu.
uint32_t ioctl_get_mtu(uint32_t nic_index, uint8_t dinfo_out[976]) {
    return nic_function_request(__func__, nic_index, kNicDeviceInfoRequest, dinfo_out);
}

uint32_t ioctl_get_virt_f_info(uint32_t nic_index, uint8_t dinfo_out[976], uint32_t *vf_count) {
    uint32_t result = nic_function_request(__func__, nic_index, kNicVfInfoRequest, dinfo_out);
    if (result != 0) return result;
    uint32_t count = dinfo_out[dinfo::kVfCount];
    // The table behind the count holds what fits in the record and no more.
    if (count > dinfo::kMaxVfs) count = dinfo::kMaxVfs;
    pdebug(LOG_BACKEND, 6, "%s:char_info.dinfo.vf_table.number_vfs = %u\n", __func__, count);
    if (vf_count != nullptr) *vf_count = count;
    return 0;
}

// The two unnamed arguments are ignored: the read is always 4 bytes at offset 164. On failure
// *result is left alone.
uint32_t ioctl_vondrel_read_pci_conf(uint32_t nic_index, uint32_t, uint32_t, uint32_t *result) {
    constexpr uint32_t kLinkStatusOffset = 164;
    constexpr uint32_t kArea = 2400;
    std::vector<uint8_t> data(kArea, 0);
    uint32_t status = read_pci_conf(__func__, nic_index, kLinkStatusOffset, 4, data.data(), kArea);
    if (status != 0) return status;
    // The area read starts with the dword asked for.
    constexpr size_t kDword = 0;
    if (result != nullptr) *result = View(data.data(), data.size()).u32(kDword);
    return 0;
}

uint32_t TOKA_get_vondrel_pci_data(uint32_t nic_index, uint32_t offset, uint32_t length, char text[600]) {
    constexpr uint32_t kArea = 979;
    constexpr uint32_t kShown = 256;
    if (text == nullptr) return 1;
    // A length above 979 is refused by read_pci_conf, and text is then left unwritten.
    std::vector<uint8_t> data(kArea, 0);
    uint32_t status = read_pci_conf(__func__, nic_index, offset, length, data.data(), kArea);
    if (status != 0) return status;
    std::string dump;
    const uint32_t shown = length < kShown ? length : kShown;
    for (uint32_t i = 0; i < shown; ++i) {
        // The line break goes before every 16th byte except the first, so a length of 20 gives a
        // row of 16 bytes and a row of 4, with no newline at the end.
        if (i != 0 && i % 16 == 0) dump += '\n';
        char byte[4];
        snprintf(byte, sizeof(byte), "%02x ", data[i]);
        dump += byte;
    }
    snprintf(text, 600, "%s", dump.c_str());
    return 0;
}

// Returns 0 for an accepted interface and 1 otherwise. ethtool turns the name into a PCI address,
// and lspci then dumps the configuration space at that address for the vendor comparison.
uint32_t TOKA_check_valid_interface(const char *interface_name) {
    if (interface_name == nullptr) return 1;
    const std::string name(interface_name);
    // One argument for the tools, never an option, and never a path outside a plain name.
    if (name.empty() || name[0] == '-' || name.find('/') != std::string::npos) return 1;
    // The unsigned type matters where char is signed: bytes from 0x80 up would be negative there
    // and be refused as control characters.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f) return 1;

    toka::host::CommandResult ethtool;
    const std::vector<std::string> ethtool_argv = {"ethtool", "-i", name};
    pdebug(LOG_BACKEND, 6, "%s:cmd = ethtool -i %s\n", __func__, name.c_str());
    if (toka::host::commands().run(ethtool_argv, ethtool) != 0 || ethtool.exit_code != 0) {
        pdebug(LOG_BACKEND, 3, "%s:Failed to Open file\n", __func__);
        return 1;
    }
    std::string address;
    size_t at = 0;
    while (at < ethtool.output.size()) {
        size_t end = ethtool.output.find('\n', at);
        std::string line = ethtool.output.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? ethtool.output.size() : end + 1;
        if (line.rfind("bus-info:", 0) != 0) continue;
        size_t value = line.find_first_not_of(' ', sizeof("bus-info:") - 1);
        // When no space follows the address, find returns npos and the difference is a very large
        // length, which substr cuts to the end of the line. The line "bus-info: 0000:04:00.0"
        // gives 0000:04:00.0.
        if (value != std::string::npos) address = line.substr(value, line.find(' ', value) - value);
    }
    if (address.empty()) {
        pdebug(LOG_BACKEND, 5, "%s:strlen(buf) is zero\n", __func__);
        return 1;
    }
    // The address comes from another program's output and becomes an argument of lspci, so only
    // hex digits, ':' and '.' pass. That also rules out a leading '-', which lspci could read as
    // an option.
    for (char c : address)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' ||
              c == '.'))
            return 1;

    toka::host::CommandResult lspci;
    const std::vector<std::string> lspci_argv = {"lspci", "-x", "-s", address};
    if (toka::host::commands().run(lspci_argv, lspci) != 0 || lspci.exit_code != 0) return 1;
    std::string first_row;
    at = 0;
    while (at < lspci.output.size()) {
        size_t end = lspci.output.find('\n', at);
        std::string line = lspci.output.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? lspci.output.size() : end + 1;
        if (line.rfind("00:", 0) == 0) {
            first_row = line;
            break;
        }
    }
    for (uint16_t vendor : {toka::pci::kVendorPrimary, toka::pci::kVendorSecondary}) {
        char bytes[8];
        // Configuration space stores the vendor ID low byte first, so an ID of 0x1234 is looked
        // for as "34 12".
        snprintf(bytes, sizeof(bytes), "%02x %02x", vendor & 0xFF, vendor >> 8);
        if (!first_row.empty() && first_row.find(bytes) != std::string::npos) return 0;
    }
    pdebug(LOG_BACKEND, 5, "%s:Given Interface name is not valid or not PF.\n", __func__);
    return 1;
}

// Does nothing and always reports success.
uint32_t os_prepare_device_for_removal(void) {
    return 0;
}

uint32_t refresh_toka_hierarchy(void) {
    // Once a change has been seen, NIC requests stop here before the device is opened, because the
    // indexes callers hold belong to the tree that is due for a rebuild.
    if (toka_glob.nic_change_pending) return 1;
    os_put_nic_port_instances(toka_glob.nic_oshandle, TOKA_MAX_DEVICES);
    // Within one library call the listing stands: the device is opened again for the request, but the
    // functions and their names are not read again.
    if (toka_glob.nic_listing_current) {
        if (open_nic_device(toka_glob.nic_oshandle, TOKA_MAX_DEVICES)) return 0;
        // The device did not open, so the listing can no longer be relied on; the full listing
        // below is tried instead.
        toka_glob.nic_listing_current = 0;
    }
    // This has to be taken before the next call, which overwrites the locations and names in
    // toka_glob.
    const NicListing before = NicListing::of(toka_glob.nic_valid_hba);
    const int32_t count =
        static_cast<int32_t>(os_get_nic_port_instances(toka_glob.nic_oshandle, TOKA_MAX_DEVICES));
    if (NicListing::of(count) == before) {
        // The quick path above is enabled only while nic_listing_scope is set; when it is 0, the
        // next request lists the functions again.
        toka_glob.nic_listing_current = toka_glob.nic_listing_scope;
        return 0;
    }
    pdebug(LOG_BACKEND, 5, "%s:the NIC functions changed (%d before, %d now); the tree is rebuilt\n",
           __func__, before.count, count);
    // A listing that fails also arrives here when functions were known before, since its count of
    // 0 differs from theirs. The old entries are put back so that the existing tree and the tables
    // still agree until the rebuild.
    os_put_nic_port_instances(toka_glob.nic_oshandle, TOKA_MAX_DEVICES);
    before.restore();
    toka_glob.nic_change_pending = 1;
    return 1;
}

}  // extern "C"
