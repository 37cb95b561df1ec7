// The simulated adapter: a model of the adapters' firmware behind the two driver device kinds, installed
// as the host layer's Devices face.
//
// It answers the iSCSI port devices ("/vmfs/devices/char/vmkdriver/qm2iscsi_N") and the NIC control
// device (".../qm_esx_nic") as the drivers would: it checks the request header, the lengths and the NIC
// wrapper, answers the drivers' own information requests, and dispatches each firmware command on
// (subsystem, opcode, header version) to an answer that reads and writes the host model. Every request
// goes into a journal for tests to assert on; faults can be injected; in strict mode (the default) a
// command without an answer is refused loudly, naming its subsystem and opcode.
//
//   toka::sim::Simulator sim;
//   sim.load("qm3");      // a scenario by name, or build sim.host() by hand
//   sim.install();        // writes the host files under the host root and becomes the Devices face
//   ... TOKA_init(), commands ...
//   EXPECT_EQ(sim.open_descriptors(), 0);
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "host/host.h"
#include "sim/model.h"
#include "sim/state.h"

namespace toka::sim {
class HostCommands;
}

namespace toka::sim {

enum class DeviceKind { Iscsi, Nic };

// The request header as the simulated driver decoded it.
struct Header {
    uint8_t opcode = 0;
    uint8_t subsystem = 0;
    uint8_t port = 0;
    uint8_t domain = 0;
    uint32_t timeout = 0;
    uint32_t request_length = 0;
    uint8_t version = 0;
    uint8_t vfnumber = 0;
    uint16_t pfnumber = 0;  // bits 0-9 of the word at 14
    uint16_t vhnumber = 0;  // bits 10-15
};

struct JournalEntry {
    DeviceKind device = DeviceKind::Iscsi;
    int device_number = -1;  // the iSCSI port device's number; -1 for the NIC device
    unsigned long request = 0;
    bool firmware = false;  // a firmware command (0x4580 or 5); otherwise a driver information request
    Header header;          // firmware commands
    uint8_t pci_bus = 0, pci_device = 0, pci_function = 0;  // the NIC wrapper's PCI location
    std::vector<uint8_t> wrapper;     // NIC commands: the 21 wrapper bytes in front of the header
    std::vector<uint8_t> raw_header;  // the 16 header bytes as received
    std::vector<uint8_t> payload;     // the payload as received (information requests: the whole record)
    size_t length = 0;                // the buffer length the driver was given
    int error = 0;                    // errno when the driver refused the request
    uint8_t status = 0;               // the firmware's answer
    uint16_t additional_status = 0;
    uint32_t response_length = 0;
};

// One firmware command as an answer sees it: the reply replaces the payload in place.
class Simulator;
struct Command {
    Simulator *sim = nullptr;
    Header header;
    Adapter *adapter = nullptr;
    Function *function = nullptr;  // the function whose device (or NIC PCI location) carried it
    std::span<uint8_t> payload;
};

struct Answer {
    uint8_t status = 0;
    uint16_t additional_status = 0;
    std::optional<uint32_t> response_length;  // default: the request length
};

using Handler = std::function<Answer(Command &)>;

constexpr int kAnyVersion = -1;
constexpr int kAny = -1;

class Simulator final : public host::Devices {
  public:
    Simulator();
    ~Simulator() override;
    Simulator(const Simulator &) = delete;
    Simulator &operator=(const Simulator &) = delete;

    // ---- the host model and scenarios ----------------------------------------------------------
    Host &host() { return host_; }
    // Replaces the model with a named scenario; false (model unchanged) for an unknown name.
    bool load(const std::string &scenario);
    static std::vector<std::string> scenario_names();
    static std::string scenario_description(const std::string &scenario);

    // Why a simulated host cannot stand on this root ("" when it can): the root must be a directory
    // and must not be, or resolve to, the real host's "/".
    static std::string root_refusal(const std::string &root);

    // Writes the files the driver environment has (esx.conf with every NIC function's interface
    // name, the release files) under the current host root, and becomes the Devices face and the
    // Commands face (the recorded host tools of commands()); the other faces stay as they are. False,
    // with nothing written or installed, when the root in force is refused (root_refusal).
    bool install();
    // Puts the Devices face back as it was before install().
    void uninstall();
    bool installed() const { return installed_; }
    void write_host_files();
    // The host tools as this host answers them (sim/host_commands.h): the Commands face install() puts
    // in place, with the record of every run.
    HostCommands &tools() { return *tools_; }

    // ---- flash and NVRAM across process starts ----------------------------------------------------
    // Keeps what the adapters hold in flash and NVRAM in the state file under the host root in force
    // (kStateFile, sim/state.h): a file there is applied to the model now, a damaged one is set aside
    // (never over an earlier one) and the host starts as a new one; the adapters then power on (the
    // firmware in flash runs, what waited for a reboot takes effect, the target list is rebuilt from
    // flash, persistent logins are logged in again). From then on what a client call changed is on disk
    // when the call returns: the records it changed are appended to the file under its lock, after the
    // changes other processes appended since were taken in (of a record both changed, each setting as
    // the one that changed it left it); now and then the file is written anew. Call
    // after load() and before TOKA_init; load() afterwards applies the file again. False, with nothing
    // read or written, when the root in force is refused (root_refusal).
    bool persist();
    bool persisting() const { return persist_; }
    // Removes the state file and loads the scenario again: the adapters forget everything, as a new
    // host's would.
    void forget_state();
    // Why the last state file read was refused ("" when it was sound or there was none).
    const std::string &state_problem() const { return state_problem_; }
    // The host path a damaged state file was set aside under ("" when none was).
    const std::string &set_aside() const { return set_aside_; }
    // Writes of the state file (appends and whole files) since the simulator was made, and the bytes
    // they wrote.
    int state_writes() const { return state_writes_; }
    uint64_t state_bytes() const { return state_bytes_; }
    // A change to what flash keeps made outside a firmware command (a flash through the host's tools).
    void flash_changed(const Adapter &adapter);
    // An answer that adds, changes or removes a persistent login entry marks it (before a removal).
    void entry_changed(const Adapter &adapter, const Function &function, const PersistentEntry &entry);
    // Where a client call of the library begins and ends (host::Devices): what it changed is written at
    // its end. Outside every call, after each command that changed something.
    void client_call(bool begin) override;

    // ---- answers ---------------------------------------------------------------------------------
    // Adds or replaces the answer to (subsystem, opcode) in one header version or in any.
    void answer(uint8_t subsystem, uint8_t opcode, int version, Handler handler);
    void remove_answer(uint8_t subsystem, uint8_t opcode, int version);
    // Marks the answer to (subsystem, opcode) in `version` as one that changes nothing flash keeps (a
    // read): a command it answers costs the state file nothing. Answering it anew takes the mark away.
    // With the journal on, a marked answer that changes what the file holds is reported.
    void reads_only(uint8_t subsystem, uint8_t opcode, int version = kAnyVersion);
    // Strict: a command without an answer is refused (firmware status 3) and reported; otherwise it
    // succeeds with the payload unchanged.
    void set_strict(bool strict) { strict_ = strict; }
    bool strict() const { return strict_; }
    // The loud part of strict mode: one line per refused or malformed request.
    const std::vector<std::string> &complaints() const { return complaints_; }
    void clear_complaints() { complaints_.clear(); }

    // ---- the journal -----------------------------------------------------------------------------
    const std::vector<JournalEntry> &journal() const { return journal_; }
    // The firmware commands alone, in order.
    std::vector<JournalEntry> commands() const;
    std::vector<JournalEntry> commands(uint8_t subsystem, uint8_t opcode) const;
    void clear_journal() { journal_.clear(); }
    // Off: requests and firmware commands are answered and counted but neither journalled nor copied
    // (long runs, benchmarks).
    void set_journaling(bool on) { journaling_ = on; }
    // Firmware commands that reached the simulated firmware since the simulator was made.
    uint64_t command_count() const { return command_count_; }
    // Requests of any kind on an open device (firmware commands and the drivers' information
    // requests) since the simulator was made.
    uint64_t request_count() const { return request_count_; }

    // ---- descriptors -----------------------------------------------------------------------------
    int open_descriptors() const { return static_cast<int>(open_.size()); }
    int opens() const { return opens_; }
    // The flags of the open that made each descriptor still open, by device path.
    std::vector<std::pair<std::string, int>> open_devices() const;

    // ---- faults ------------------------------------------------------------------------------------
    // The next `count` firmware commands matching (subsystem, opcode; kAny for either) are answered with
    // this status and additional status instead of their answer (the payload is left as received).
    void fail_commands(int subsystem, int opcode, int count, uint8_t status, uint16_t additional_status = 0);
    // The next `count` driver requests of this device kind with this request number (kAny for any)
    // fail with errno `error` before reaching the firmware.
    void fail_driver(DeviceKind device, long request, int count, int error);
    // An iSCSI port device (by number) or the NIC device goes away: opens fail with ENOENT and requests
    // on descriptors already open fail with ENODEV. restore brings it back.
    void remove_iscsi_device(int number);
    void restore_iscsi_device(int number);
    void remove_nic_device();
    void restore_nic_device();
    // Runs `callback` just before the n-th firmware command from now (1: the next one) is answered.
    void before_command(int n, std::function<void(Simulator &)> callback);
    // A NIC function appears on an adapter, or a NIC function moves to another PCI location; esx.conf
    // is rewritten so the host's configuration knows it.
    void add_nic_function(size_t adapter, Function function);
    void move_nic_function(size_t adapter, size_t function_index, uint8_t bus, uint8_t device,
                           uint8_t pci_function);

    // ---- host::Devices ---------------------------------------------------------------------------
    int open(const char *path, int flags) override;
    int ioctl(int fd, unsigned long request, void *buffer, size_t length) override;
    int close(int fd) override;

  private:
    struct OpenDevice {
        DeviceKind kind;
        int number;  // iSCSI device number; -1 for the NIC device
        std::string path;
        int flags;
    };
    struct CommandFault {
        int subsystem, opcode, count;
        uint8_t status;
        uint16_t additional;
    };
    struct DriverFault {
        DeviceKind device;
        long request;
        int count, error;
    };

    int iscsi_request(Adapter *adapter, Function *function, unsigned long request, uint8_t *buffer,
                      size_t length, JournalEntry &entry);
    int nic_request(unsigned long request, uint8_t *buffer, size_t length, JournalEntry &entry);
    int firmware_command(Adapter *adapter, Function *function, uint8_t *command, size_t length,
                         JournalEntry &entry);
    int refuse(JournalEntry &entry, int error, const std::string &why);
    // What the journal keeps, and only while journaling is on: an entry, and the bytes an entry holds.
    void journal(const JournalEntry &entry);
    void journal(JournalEntry &&entry);
    void keep_bytes(std::vector<uint8_t> &field, const uint8_t *begin, const uint8_t *end) const;
    bool driver_fault(DeviceKind device, unsigned long request, int &error);
    Function *iscsi_function(int number, Adapter **adapter);
    Function *nic_function_at(uint8_t bus, uint8_t device, uint8_t function, Adapter **adapter);
    std::vector<std::pair<Adapter *, Function *>> nic_functions();
    // The answer to a command, and whether it is marked a read.
    const Handler *find_answer(const Header &header, bool *reads) const;
    // The state file: read and applied with the power-on, and the records a call changed appended.
    void restore_state();
    void note_command(Adapter *adapter);
    void flush_state();
    size_t adapter_index(const Adapter *adapter) const;
    void take_prints();
    // A record a client call changed: its key and text now ("" for a persistent entry gone), and the
    // adapter and function (SIZE_MAX for the adapter's own record) it is of.
    struct ChangedRecord {
        std::string key, text;
        size_t adapter = 0, function = SIZE_MAX;
        bool entry = false;
    };
    bool merge_others(int fd, std::vector<ChangedRecord> &mine);
    std::string current_text(const ChangedRecord &c) const;
    // Whether the record of `key` is of one of the host's adapters.
    bool of_adapter_here(std::string_view key) const;
    bool write_whole(const std::string &text);

    Host host_;
    std::unique_ptr<HostCommands> tools_;
    bool installed_ = false;
    host::Devices *previous_ = nullptr;
    host::Commands *previous_commands_ = nullptr;
    bool strict_ = true;
    std::map<int, OpenDevice> open_;
    int next_fd_ = 1000;
    int opens_ = 0;
    std::map<std::tuple<int, int, int>, Handler> answers_;  // (subsystem, opcode, version or kAnyVersion)
    std::set<std::tuple<int, int, int>> reads_;             // the answers marked reads_only
    struct LastAnswer {
        bool known = false;
        std::tuple<int, int, int> asked;
        const Handler *handler = nullptr;
        bool reads = false;
    };
    mutable LastAnswer last_answer_;  // the answer found for the last command's kind
    std::vector<JournalEntry> journal_;
    bool journaling_ = true;
    uint64_t command_count_ = 0;
    uint64_t request_count_ = 0;
    std::vector<std::string> complaints_;
    std::vector<CommandFault> command_faults_;
    std::vector<DriverFault> driver_faults_;
    std::vector<int> removed_iscsi_;
    bool nic_removed_ = false;
    std::vector<std::pair<int, std::function<void(Simulator &)>>> callbacks_;  // (commands to go, callback)
    std::string scenario_;
    bool persist_ = false;
    StateRecords records_;                                // the file's records as last read or written
    std::vector<uint64_t> adapter_prints_;                // by adapter, of its record as the file holds it
    std::vector<std::vector<uint64_t>> function_prints_;  // by adapter and function
    std::vector<uint64_t> whole_prints_;                  // by adapter, for the check of the answers' marks
    std::vector<char> touched_;                           // adapters a command reached since the last write
    struct MarkedEntry {
        size_t adapter = 0, function = 0;
        PersistentEntry identity;  // its target, address, port and ISID
    };
    std::map<std::string, MarkedEntry> entries_;  // persistent entries marked since the last write
    bool file_known_ = false;                     // records_ is the file identified below
    uint64_t file_device_ = 0, file_inode_ = 0;
    uint64_t file_end_ = 0, file_base_ = 0;  // the end of its last batch, of its first part
    int call_depth_ = 0;
    unsigned temporaries_ = 0;
    std::string state_problem_, set_aside_;
    int state_writes_ = 0;
    uint64_t state_bytes_ = 0;
};

// The simulator the C interface (include/toka/sim.h) started, if any.
Simulator *current();

}  // namespace toka::sim
