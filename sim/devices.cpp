// The simulated drivers: the device table, request checking, the journal, faults and dispatch.
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "firmware/codec.h"
#include "host/paths.h"
#include "sim/answers.h"
#include "sim/host_commands.h"
#include "sim/sim.h"

namespace toka::sim {

namespace {

using codec::View;

constexpr char kIscsiName[] = "qm2iscsi_";
constexpr char kNicName[] = "qm_esx_nic";
// Exactly 16 characters, matching the 16 bytes compared at the start of a NIC command wrapper; the
// literal's terminator is not part of the wire format.
constexpr char kSignature[] = "PELLINGWORTHS CO";
constexpr size_t kHeaderSize = 16;
// The wrapper is the 16-byte signature, the u16 magic at 16 and the PCI bus, device and function
// at 18, 19 and 20, which makes 21. The command header follows directly, so the shortest NIC
// command is 21 + 16 = 37 bytes.
constexpr size_t kWrapperSize = 21;
constexpr uint16_t kMagic = 0x5052;
constexpr unsigned long kIscsiCommand = 0x4580;
constexpr unsigned long kIscsiHbaName = 1;
constexpr unsigned long kNicDeviceInfo = 4;
constexpr unsigned long kNicCommand = 5;
constexpr unsigned long kNicChipInfo = 6;
constexpr unsigned long kNicVfInfo = 7;
constexpr unsigned long kNicPciConf = 8;
// One count byte and eight records of 11 bytes: 1 + 8 * 11 = 89.
constexpr size_t kChipInfoSize = 89;
// A 4-byte location prefix followed by the 976-byte area the reply is written to.
constexpr size_t kCharInfoSize = 980;
// Three location bytes, then the u32 offset, count and receive position at 3, 7 and 11, ending at
// byte 15.
constexpr size_t kPciConfSize = 15;
constexpr uint8_t kStatusUnknownCommand = 3;

// Must run before the reply is written: the response puts its status at bytes 4 to 6 and its
// length at 12, over the timeout, version and function numbers read here.
Header decode_header(View h) {
    Header d;
    d.opcode = h.u8(0);
    d.subsystem = h.u8(1);
    d.port = h.u8(2);
    d.domain = h.u8(3);
    d.timeout = h.u32(4);
    d.request_length = h.u32(8);
    d.version = h.u8(12);
    d.vfnumber = h.u8(13);
    // The last word packs two numbers, the low 10 bits and the high 6. For example 0x0C05 gives
    // pfnumber 5 and vhnumber 3.
    const uint16_t word = h.u16(14);
    d.pfnumber = word & 0x03FF;
    d.vhnumber = word >> 10;
    return d;
}

// A device path as the host layer hands it: the system path, or the same path under the host root.
std::string device_name(const char *path) {
    std::string p(path ? path : "");
    const std::string dir = paths::kDeviceDir;
    // The last occurrence is taken, so whatever host root stands in front of the directory is
    // dropped. A null path, or one outside the directory, yields an empty name, which open() turns
    // into ENOENT.
    size_t at = p.rfind(dir);
    if (at == std::string::npos) return {};
    return p.substr(at + dir.size());
}

}  // namespace

// Not an owner. The C interface points it at the simulator it started and clears it before
// destroying that one; uninstall() leaves it alone.
Simulator *g_current = nullptr;
Simulator *current() {
    return g_current;
}

// The standard answers are registered first, so a later answer() for the same subsystem, opcode
// and version replaces the standard one.
Simulator::Simulator() : tools_(std::make_unique<HostCommands>(*this)) {
    install_standard_answers(*this);
}

// The host layer holds a plain pointer to this object while it is installed, so it has to be taken
// out before the object goes away.
Simulator::~Simulator() {
    if (installed_) uninstall();
}

// The root is checked before any file is written under it. Calling this again on an installed
// simulator only rewrites the host files.
bool Simulator::install() {
    if (const std::string refused = root_refusal(host::root()); !refused.empty()) {
        std::fprintf(stderr, "simulated host: %s\n", refused.c_str());
        return false;
    }
    write_host_files();
    // The previous faces are saved on the first install only; saving them again would record this
    // simulator as its own predecessor and uninstall() could not bring back the real one.
    if (!installed_) {
        previous_ = &host::devices();
        previous_commands_ = &host::commands();
        host::install({&host::files(), this, tools_.get(), &host::clock()});
        installed_ = true;
    }
    return true;
}

void Simulator::uninstall() {
    if (!installed_) return;
    // Someone may have put other faces in place since (a fixture's teardown); leave theirs alone.
    host::Devices *devices =
        &host::devices() == this ? (previous_ == this ? nullptr : previous_) : &host::devices();
    // The same rule for the command runner, decided on its own: one face may have been replaced
    // since while the other is still ours.
    host::Commands *commands = &host::commands() == tools_.get() ? previous_commands_ : &host::commands();
    host::install({&host::files(), devices, commands, &host::clock()});
    installed_ = false;
    previous_ = nullptr;
    previous_commands_ = nullptr;
}

// Replacing an answer also drops its read-only mark, so reads_only() has to be called after
// answer(), not before.
void Simulator::answer(uint8_t subsystem, uint8_t opcode, int version, Handler handler) {
    answers_[{subsystem, opcode, version}] = std::move(handler);
    reads_.erase({subsystem, opcode, version});
    // The remembered lookup may point at the handler just replaced, or remember that there was
    // none, so every change to the tables has to forget it.
    last_answer_ = {};
}

void Simulator::remove_answer(uint8_t subsystem, uint8_t opcode, int version) {
    answers_.erase({subsystem, opcode, version});
    reads_.erase({subsystem, opcode, version});
    last_answer_ = {};
}

// Marks an answer as one that leaves the kept state alone, which lets firmware_command() skip
// note_command() for it. The key must match a registered answer exactly, version included;
// otherwise nothing is marked.
void Simulator::reads_only(uint8_t subsystem, uint8_t opcode, int version) {
    if (answers_.count({subsystem, opcode, version}) != 0) reads_.insert({subsystem, opcode, version});
    last_answer_ = {};
}

// Returns null when no answer is registered. The exact version wins over kAnyVersion: a version 1
// command looks for an entry under 1 first and takes the any-version entry only if there is none.
const Handler *Simulator::find_answer(const Header &h, bool *reads) const {
    // Commands come in runs of one kind (a walk over a list reads record after record).
    const std::tuple<int, int, int> asked{h.subsystem, h.opcode, h.version};
    if (!last_answer_.known || last_answer_.asked != asked) {
        auto found = answers_.find(asked);
        if (found == answers_.end()) found = answers_.find({h.subsystem, h.opcode, kAnyVersion});
        // The mark is looked up under the key that was found, not the one asked for, so a mark on
        // the any-version answer does not carry over to a handler for one exact version. A miss is
        // remembered too.
        last_answer_ = {true, asked, found == answers_.end() ? nullptr : &found->second,
                        found != answers_.end() && reads_.count(found->first) != 0};
    }
    *reads = last_answer_.reads;
    return last_answer_.handler;
}

// Includes commands that were refused or hit by a driver fault, as their entries are flagged
// before they are journaled. A command sent to a device already removed is not included, since
// ioctl() journals it without the flag.
std::vector<JournalEntry> Simulator::commands() const {
    std::vector<JournalEntry> out;
    for (const JournalEntry &e : journal_)
        if (e.firmware) out.push_back(e);
    return out;
}

std::vector<JournalEntry> Simulator::commands(uint8_t subsystem, uint8_t opcode) const {
    std::vector<JournalEntry> out;
    for (const JournalEntry &e : journal_)
        if (e.firmware && e.header.subsystem == subsystem && e.header.opcode == opcode) out.push_back(e);
    return out;
}

std::vector<std::pair<std::string, int>> Simulator::open_devices() const {
    std::vector<std::pair<std::string, int>> out;
    for (const auto &[fd, dev] : open_) out.emplace_back(dev.path, dev.flags);
    return out;
}

// A positive count is used up one command at a time, 0 is spent, and a negative count never runs
// out. kAny matches every subsystem or opcode. When several rules match, the one armed first is
// used.
void Simulator::fail_commands(int subsystem, int opcode, int count, uint8_t status,
                              uint16_t additional_status) {
    command_faults_.push_back({subsystem, opcode, count, status, additional_status});
}

// Counts work as in fail_commands(), but the request fails with this errno before its contents are
// looked at, so no firmware answer is produced.
void Simulator::fail_driver(DeviceKind device, long request, int count, int error) {
    driver_faults_.push_back({device, request, count, error});
}

// The function stays in the model and is only hidden: opening it gives ENOENT, and requests on
// descriptors already open give ENODEV.
void Simulator::remove_iscsi_device(int number) {
    removed_iscsi_.push_back(number);
}
void Simulator::restore_iscsi_device(int number) {
    // Erases every entry of the number, so one restore undoes repeated removals.
    std::erase(removed_iscsi_, number);
}
void Simulator::remove_nic_device() {
    nic_removed_ = true;
}
void Simulator::restore_nic_device() {
    nic_removed_ = false;
}

// With n = 1 the callback runs before the next command that passes the length checks, with n = 2
// before the one after it. An n of 0 or less never runs: the countdown steps past zero and the
// entry is dropped at the next command.
void Simulator::before_command(int n, std::function<void(Simulator &)> callback) {
    callbacks_.emplace_back(n, std::move(callback));
}

void Simulator::add_nic_function(size_t adapter, Function function) {
    if (adapter >= host_.adapters.size()) return;
    function.kind = Kind::Nic;
    // Growing the list may move its elements, so Function pointers taken earlier must not be used
    // afterwards; firmware_command() looks its function up again after callbacks for this reason.
    host_.adapters[adapter].functions.push_back(std::move(function));
    if (installed_) write_host_files();
}

// The index counts all functions of the adapter, iSCSI ones included, not just the NIC functions.
void Simulator::move_nic_function(size_t adapter, size_t index, uint8_t bus, uint8_t device,
                                  uint8_t pci_function) {
    if (adapter >= host_.adapters.size() || index >= host_.adapters[adapter].functions.size()) return;
    Function &f = host_.adapters[adapter].functions[index];
    f.bus = bus;
    f.device = device;
    f.function = pci_function;
    if (installed_) write_host_files();
}

// ---- device table ------------------------------------------------------------------------------------

int Simulator::open(const char *path, int flags) {
    const std::string name = device_name(path);
    OpenDevice dev{DeviceKind::Nic, -1, path ? path : "", flags};
    if (name == kNicName) {
        // The comma expression sets errno and returns -1, the way a failing system call reports.
        if (nic_removed_) return errno = ENOENT, -1;
    } else if (name.rfind(kIscsiName, 0) == 0 && name.size() > sizeof(kIscsiName) - 1) {
        const std::string digits = name.substr(sizeof(kIscsiName) - 1);
        // The driver's nodes are named by the plain decimal number.
        if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 3 ||
            (digits.size() > 1 && digits[0] == '0'))
            return errno = ENOENT, -1;
        // Cannot throw: the name is longer than the prefix and the checks above leave one to three
        // digits. So qm2iscsi_12 gives 12, while qm2iscsi_012 and qm2iscsi_1234 were refused.
        const int number = std::stoi(digits);
        if (iscsi_function(number, nullptr) == nullptr) return errno = ENOENT, -1;
        dev.kind = DeviceKind::Iscsi;
        dev.number = number;
    } else {
        return errno = ENOENT, -1;
    }
    // Checked last, so a missing device reports ENOENT whatever the access mode. Only read-write
    // opens are accepted.
    if ((flags & O_ACCMODE) != O_RDWR) return errno = EACCES, -1;
    // Descriptors come from the simulator's own counter, not the kernel, and are not reused after
    // close(), so a stale one is answered with EBADF.
    const int fd = next_fd_++;
    open_[fd] = dev;
    ++opens_;
    return fd;
}

int Simulator::close(int fd) {
    if (open_.erase(fd) == 0) return errno = EBADF, -1;
    return 0;
}

// Resolved anew for every request instead of being stored with the open device, so removals and
// changes to the model take effect on descriptors already open. The adapter result is optional.
Function *Simulator::iscsi_function(int number, Adapter **adapter) {
    if (std::find(removed_iscsi_.begin(), removed_iscsi_.end(), number) != removed_iscsi_.end())
        return nullptr;
    for (Adapter &a : host_.adapters)
        for (Function &f : a.functions)
            if (f.kind == Kind::Iscsi && f.iscsi_device == number) {
                if (adapter) *adapter = &a;
                return &f;
            }
    return nullptr;
}

std::vector<std::pair<Adapter *, Function *>> Simulator::nic_functions() {
    std::vector<std::pair<Adapter *, Function *>> out;
    for (Adapter &a : host_.adapters)
        for (Function &f : a.functions)
            if (f.kind == Kind::Nic) out.emplace_back(&a, &f);
    return out;
}

Function *Simulator::nic_function_at(uint8_t bus, uint8_t device, uint8_t function, Adapter **adapter) {
    for (auto [a, f] : nic_functions())
        if (f->bus == bus && f->device == device && f->function == function) {
            if (adapter) *adapter = a;
            return f;
        }
    return nullptr;
}

// Uses up one count of the first matching rule and hands back its errno; later rules that also
// match are left untouched.
bool Simulator::driver_fault(DeviceKind device, unsigned long request, int &error) {
    for (DriverFault &f : driver_faults_) {
        if (f.count == 0 || f.device != device) continue;
        if (f.request != kAny && static_cast<unsigned long>(f.request) != request) continue;
        if (f.count > 0) --f.count;
        error = f.error;
        return true;
    }
    return false;
}

void Simulator::journal(const JournalEntry &entry) {
    if (journaling_) journal_.push_back(entry);
}

void Simulator::journal(JournalEntry &&entry) {
    if (journaling_) journal_.push_back(std::move(entry));
}

// Skips the copy when the journal is off, as the entry would be thrown away anyway.
void Simulator::keep_bytes(std::vector<uint8_t> &field, const uint8_t *begin, const uint8_t *end) const {
    if (journaling_) field.assign(begin, end);
}

// For requests the driver itself rejects as malformed or misdirected. The complaint is kept even
// with the journal off, and strict mode also prints it.
int Simulator::refuse(JournalEntry &entry, int error, const std::string &why) {
    entry.error = error;
    journal(entry);
    char line[256];
    snprintf(line, sizeof(line), "simulated driver refused request %lu on %s: %s", entry.request,
             entry.device == DeviceKind::Nic ? kNicName : "an iSCSI port device", why.c_str());
    complaints_.emplace_back(line);
    if (strict_) fprintf(stderr, "%s\n", line);
    // Set last, because the printing and allocation above may change errno.
    errno = error;
    return -1;
}

// Returns -1 with errno for a driver failure. A command the firmware refuses still returns 0, with
// the refusal in its response header, so callers have to check both.
int Simulator::ioctl(int fd, unsigned long request, void *buffer, size_t length) {
    auto it = open_.find(fd);
    if (it == open_.end()) return errno = EBADF, -1;
    ++request_count_;
    // What the request needs of its device, copied: a callback the command runs may close it.
    const struct {
        DeviceKind kind;
        int number;
    } dev{it->second.kind, it->second.number};
    JournalEntry entry;
    entry.device = dev.kind;
    entry.device_number = dev.number;
    entry.request = request;
    entry.length = length;
    auto *bytes = static_cast<uint8_t *>(buffer);
    if (bytes == nullptr) return refuse(entry, EFAULT, "no buffer");
    Adapter *adapter = nullptr;
    Function *function = dev.kind == DeviceKind::Nic ? nullptr : iscsi_function(dev.number, &adapter);
    const bool gone = dev.kind == DeviceKind::Nic ? nic_removed_ : function == nullptr;
    // Tested before the armed faults, so a request to a removed device does not use up a fault.
    if (gone) {
        entry.error = ENODEV;
        journal(entry);
        return errno = ENODEV, -1;
    }
    int error = 0;
    if (driver_fault(dev.kind, request, error)) {
        // The entry is flagged as a command so that commands() lists it, but its header has not
        // been decoded at this point.
        entry.firmware = request == (dev.kind == DeviceKind::Nic ? kNicCommand : kIscsiCommand);
        entry.error = error;
        journal(entry);
        return errno = error, -1;
    }
    return dev.kind == DeviceKind::Nic ? nic_request(request, bytes, length, entry)
                                       : iscsi_request(adapter, function, request, bytes, length, entry);
}

int Simulator::iscsi_request(Adapter *adapter, Function *function, unsigned long request, uint8_t *buffer,
                             size_t length, JournalEntry &entry) {
    if (request == kIscsiHbaName) {
        if (length < 32) return refuse(entry, EINVAL, "host-bus-adapter name buffer under 32 bytes");
        // The driver copies the name as it has it: a name of 32 characters or more fills the buffer
        // without a terminator.
        std::memset(buffer, 0, 32);
        // Only the first 32 bytes are written, even when the caller's buffer is larger.
        std::memcpy(buffer, function->hba_name.data(), std::min<size_t>(function->hba_name.size(), 32));
        keep_bytes(entry.payload, buffer, buffer + 32);
        journal(entry);
        return 0;
    }
    if (request != kIscsiCommand) return refuse(entry, ENOTTY, "unknown request");
    entry.firmware = true;
    return firmware_command(adapter, function, buffer, length, entry);
}

int Simulator::nic_request(unsigned long request, uint8_t *buffer, size_t length, JournalEntry &entry) {
    View record(buffer, length);
    switch (request) {
        case kNicChipInfo: {
            if (length != kChipInfoSize) return refuse(entry, EINVAL, "chipinfo of the wrong size");
            std::memset(buffer, 0, length);
            // Functions on one bus and device form one record, in the order the host lists them.
            std::vector<std::pair<std::pair<uint8_t, uint8_t>, std::vector<uint8_t>>> groups;
            // With functions 3:0.0, 3:0.1 and 4:0.0 the reply starts 2, then 3, 0, 2, 0, 1 for the
            // first record, and the second record at byte 12 reads 4, 0, 1, 0.
            for (auto [a, f] : nic_functions()) {
                const auto location = std::make_pair(f->bus, f->device);
                auto g = std::find_if(groups.begin(), groups.end(),
                                      [&](const auto &x) { return x.first == location; });
                if (g == groups.end()) {
                    groups.push_back({{f->bus, f->device}, {}});
                    // Appending may have moved the groups, so the iterator is taken again.
                    g = groups.end() - 1;
                }
                g->second.push_back(f->function);
            }
            // The reply has room for eight records of eight functions each; anything beyond that
            // is left out and the counts say what was written.
            size_t records = std::min<size_t>(groups.size(), 8);
            record.put_u8(0, static_cast<uint8_t>(records));
            for (size_t k = 0; k < records; ++k) {
                // Each record is bus, device, function count and eight function numbers. The
                // eighth starts at 1 + 11 * 7 = 78 and ends at 88, the last byte of the buffer.
                const size_t at = 1 + 11 * k;
                record.put_u8(at, groups[k].first.first);
                record.put_u8(at + 1, groups[k].first.second);
                const size_t n = std::min<size_t>(groups[k].second.size(), 8);
                record.put_u8(at + 2, static_cast<uint8_t>(n));
                for (size_t i = 0; i < n; ++i) record.put_u8(at + 3 + i, groups[k].second[i]);
            }
            keep_bytes(entry.payload, buffer, buffer + length);
            journal(entry);
            return 0;
        }
        case kNicDeviceInfo:
        case kNicVfInfo: {
            if (length != kCharInfoSize) return refuse(entry, EINVAL, "char_info of the wrong size");
            // Kept before the reply overwrites the buffer, so the journal shows the request here,
            // whereas for chip info it shows the reply.
            keep_bytes(entry.payload, buffer, buffer + length);
            Adapter *owner = nullptr;
            Function *f = nic_function_at(record.u8(0), record.u8(1), record.u8(2), &owner);
            if (f == nullptr) return refuse(entry, ENODEV, "no NIC function at that PCI location");
            // The reply area starts after the location prefix, which the caller gets back
            // unchanged.
            View dinfo = record.sub(4, 976);
            dinfo.fill(0, 0, 976);
            if (request == kNicDeviceInfo) {
                dinfo.put_u8(5, f->link_down_reason);
                dinfo.put_u32(8, f->mtu);
            } else {
                put_vf_table(*owner, *f, dinfo.data(), dinfo.size());
            }
            journal(entry);
            return 0;
        }
        case kNicPciConf: {
            if (length < kPciConfSize) return refuse(entry, EINVAL, "pci_conf_params too short");
            keep_bytes(entry.payload, buffer, buffer + length);
            Function *f = nic_function_at(record.u8(0), record.u8(1), record.u8(2), nullptr);
            if (f == nullptr) return refuse(entry, ENODEV, "no NIC function at that PCI location");
            const uint32_t offset = record.u32(3), count = record.u32(7), at = record.u32(11);
            // The receive area lies in the same buffer behind the parameters; a position below 15
            // would overwrite them.
            if (at < kPciConfSize || !record.fits(at, count))
                return refuse(entry, EFAULT, "receive area outside the buffer");
            // Configuration space beyond the standard header reads as zero.
            for (uint32_t i = 0; i < count; ++i) {
                // Added in 64 bits so that an offset near the top does not wrap: 0xFFFFFFFF plus 1
                // must read as beyond the configuration space, not as its first byte.
                const uint64_t where = uint64_t{offset} + i;
                record.put_u8(at + i, where < f->pci_config.size() ? f->pci_config[where] : 0);
            }
            journal(entry);
            return 0;
        }
        case kNicCommand: {
            entry.firmware = true;
            if (length < kWrapperSize + kHeaderSize)
                return refuse(entry, EINVAL, "wrapper shorter than 37 bytes");
            keep_bytes(entry.wrapper, buffer, buffer + kWrapperSize);
            if (std::memcmp(buffer, kSignature, 16) != 0)
                return refuse(entry, EINVAL, "wrong wrapper signature");
            if (record.u16(16) != kMagic) return refuse(entry, EINVAL, "wrong wrapper word");
            entry.pci_bus = record.u8(18);
            entry.pci_device = record.u8(19);
            entry.pci_function = record.u8(20);
            Adapter *adapter = nullptr;
            Function *f = nic_function_at(entry.pci_bus, entry.pci_device, entry.pci_function, &adapter);
            if (f == nullptr) {
                // Decoded only for the journal, so that the refused entry still shows which
                // command was sent. The length check above guarantees the header is there.
                entry.header = decode_header(View(buffer + kWrapperSize, kHeaderSize));
                return refuse(entry, ENODEV, "no NIC function at the wrapper's PCI location");
            }
            // The firmware part works in place behind the wrapper, so the reply lands in the
            // caller's buffer and the wrapper stays as sent.
            return firmware_command(adapter, f, buffer + kWrapperSize, length - kWrapperSize, entry);
        }
        default:
            return refuse(entry, ENOTTY, "unknown request");
    }
}

// The common path of both drivers: checks lengths, runs due callbacks, then takes the answer from
// an armed fault or a handler and writes the response header over the request's.
int Simulator::firmware_command(Adapter *adapter, Function *function, uint8_t *command, size_t length,
                                JournalEntry &entry) {
    if (length < kHeaderSize) return refuse(entry, EINVAL, "command shorter than its header");
    View header(command, kHeaderSize);
    keep_bytes(entry.raw_header, command, command + kHeaderSize);
    entry.header = decode_header(header);
    const Header &h = entry.header;
    // The subtraction cannot wrap, as length is at least 16 here. A 20-byte buffer leaves room for
    // 4 payload bytes, so a request length of 5 is refused.
    if (h.request_length > length - kHeaderSize) {
        keep_bytes(entry.payload, command + kHeaderSize, command + length);
        return refuse(entry, EINVAL, "request length beyond the buffer");
    }
    // Copied before callbacks and handlers run, because the handler writes its reply over these
    // same bytes.
    keep_bytes(entry.payload, command + kHeaderSize, command + kHeaderSize + h.request_length);

    ++command_count_;
    // Callbacks may arm further faults and callbacks: take the due ones out before running them.
    std::vector<std::function<void(Simulator &)>> due;
    for (auto &cb : callbacks_)
        if (--cb.first == 0) due.push_back(std::move(cb.second));
    // Removes the entries just taken out, whose functions were moved from, before any callback can
    // add to the list.
    std::erase_if(callbacks_, [](const auto &cb) { return cb.first <= 0; });
    for (auto &callback : due)
        if (callback) callback(*this);
    if (!due.empty()) {
        // A callback may have added functions (moving the records the command held) or taken this one
        // away: find it again where the command came from.
        adapter = nullptr;
        function = entry.device == DeviceKind::Nic
                       ? nic_function_at(entry.pci_bus, entry.pci_device, entry.pci_function, &adapter)
                       : iscsi_function(entry.device_number, &adapter);
        // A callback removed or moved the function, so the command fails as it would on a device
        // that has gone.
        if (function == nullptr) {
            entry.error = ENODEV;
            journal(std::move(entry));
            return errno = ENODEV, -1;
        }
    }

    Command cmd;
    cmd.sim = this;
    cmd.header = h;
    cmd.adapter = adapter;
    cmd.function = function;
    // A window on the caller's buffer, exactly as long as the header declares. Handlers read the
    // request and write the reply through it, so each must take what it needs from the request
    // before overwriting it.
    cmd.payload = std::span<uint8_t>(command + kHeaderSize, h.request_length);

    // Left as built when no fault matches, no handler exists and strict mode is off: the command
    // is then answered as by a handler returning {}, with no reply data written.
    Answer answer;
    bool faulted = false;
    // A matching fault replaces the handler entirely, so the failed command neither changes the
    // model nor touches the payload.
    for (CommandFault &f : command_faults_) {
        if (f.count == 0) continue;
        if ((f.subsystem != kAny && f.subsystem != h.subsystem) || (f.opcode != kAny && f.opcode != h.opcode))
            continue;
        if (f.count > 0) --f.count;
        answer.status = f.status;
        answer.additional_status = f.additional;
        faulted = true;
        break;
    }
    if (!faulted) {
        bool reads = false;
        if (const Handler *handler = find_answer(h, &reads)) {
            // A read costs the state file nothing; with the journal on, what a read changed is reported
            // (and kept all the same).
            const bool check = reads && persist_ && journaling_ && cmd.adapter != nullptr;
            // Fingerprinting is limited to marked reads with both persistence and the journal on;
            // otherwise the mark is taken at its word.
            const uint64_t before = check ? state_fingerprint(*cmd.adapter) : 0;
            answer = (*handler)(cmd);
            if (check && state_fingerprint(*cmd.adapter) != before) {
                char line[120];
                snprintf(line, sizeof(line),
                         "simulated firmware changed what flash keeps in a read: subsystem %u opcode 0x%02X",
                         h.subsystem, h.opcode);
                complaints_.emplace_back(line);
                fprintf(stderr, "%s\n", line);
                // Clearing the flag makes the command count as a write below, so the change is not
                // lost.
                reads = false;
            }
            if (!reads) note_command(cmd.adapter);
        } else if (strict_) {
            char line[160];
            snprintf(line, sizeof(line),
                     "simulated firmware has no answer to subsystem %u opcode 0x%02X version %u; refused",
                     h.subsystem, h.opcode, h.version);
            complaints_.emplace_back(line);
            fprintf(stderr, "%s\n", line);
            answer.status = kStatusUnknownCommand;
        }
    }
    // The response header replaces the status bytes of the request header.
    header.put_u8(4, answer.status);
    // The two status fields cover bytes 4 to 6, the start of the request's timeout; the journal's
    // header was decoded earlier and keeps the original values.
    header.put_u16(5, answer.additional_status);
    // A handler that gives no length reports the request's own: a loopback command sent with 4
    // payload bytes gets 4 back, even when refused with status 1.
    const uint32_t response_length = answer.response_length.value_or(h.request_length);
    header.put_u32(12, response_length);
    entry.status = answer.status;
    entry.additional_status = answer.additional_status;
    entry.response_length = response_length;
    journal(std::move(entry));
    return 0;
}

}  // namespace toka::sim
