// The state file of a simulated host: what its adapters keep in flash and NVRAM, as text records.
//
// The first line names the format and its version ("toka-sim-state 2"). Records follow, each a header
// line "record KEY" and the lines of its body; a record's key names what it holds:
//
//   adapter SERIAL                                      the adapter's own lines (signature, firmware,
//                                                       event log, profile, links, ports, regions, ...)
//   function SERIAL PF nic|iscsi                        one PCI function's network, boot record and
//                                                       initiator
//   persistent SERIAL PF KIND TARGET ADDRESS PORT ISID  one persistent login entry
//
// A "checksum 1a2b3c4d" line with the CRC-32 of every byte since the previous checksum line (or the
// file's start) closes the first part and every batch appended after it. A batch holds the records that
// changed since the one before, and "gone KEY" lines for records that went; a later record replaces an
// earlier one of its key. A batch cut short (a writer that died while appending) is left out, as it never
// happened. Each body line is a key and its values: decimal numbers, texts with every byte outside '!' to
// '~' and every '%' written as %XX ("%" alone for an empty text), and byte records in hexadecimal without
// their trailing zero bytes ("-" for none). Records of an adapter the host does not have are carried
// over as they stand, so a root keeps the state of an adapter while another scenario runs on it.
//
// What a power cycle loses (open sessions, the firmware's target list, caches, diagnostics under way, the
// ARP cache) is not in the file; what waits for a reboot is, and takes effect when the host powers on
// from it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "sim/model.h"

namespace toka::sim {

// The host path of the state file and of the lock every change of it is made under, in a directory of
// the simulator's own that the library never uses.
inline constexpr char kStateDirectory[] = "/var/lib/toka-sim";
inline constexpr char kStateFile[] = "/var/lib/toka-sim/host.state";
inline constexpr char kStateLock[] = "/var/lib/toka-sim/host.lock";

// Makes the lazily built parts of the model (profile views, the iSCSI functions' networks) as the first
// command that needs them would, so that the file describes them the same way whenever it is written.
void settle_state(Host &host);

// The records of a file, by key, in the order their keys first appeared.
struct StateRecords {
    struct Record {
        uint64_t order = 0;
        std::string text;  // "record KEY\n" and the body
    };
    std::map<std::string, Record, std::less<>> by_key;
    uint64_t next_order = 0;
    void put(const std::string &key, std::string text);
    void remove(std::string_view key) {
        if (auto it = by_key.find(key); it != by_key.end()) by_key.erase(it);
    }
    // The record texts in their order.
    std::vector<const std::string *> in_order() const;
};

// The keys and texts of one part of the model.
std::string adapter_key(const Adapter &adapter);
std::string function_key(const Adapter &adapter, const Function &function);
std::string persistent_key(const Adapter &adapter, const Function &function, const PersistentEntry &entry);
std::string record_text(const std::string &key, const Adapter &adapter);
std::string record_text(const std::string &key, const Adapter &adapter, const Function &function);
std::string record_text(const std::string &key, const PersistentEntry &entry);
// Every record of the host's model, in the order a file of it lists them.
void host_records(const Host &host, StateRecords &out);
// Fingerprints of what the adapter's own record and a function's record hold: they change whenever
// the record's lines would. Compared within one process only.
uint64_t adapter_fingerprint(const Adapter &adapter);
uint64_t function_fingerprint(const Function &function);
// Of everything the file holds of an adapter.
uint64_t state_fingerprint(const Adapter &adapter);

// A whole file of the records, and a batch of record texts (and "gone KEY\n" lines) to append to one.
std::string render_file(const StateRecords &records);
std::string render_batch(const std::string &texts);
// The whole file for the host, with the carried records of adapters it does not have.
std::string render_state(const Host &host, const std::vector<std::string> &carried);

// Reads a file's records: its first part and every whole batch after it. False with the reason when the
// first part, or a whole batch, is damaged, of another version, or the file is larger than
// kMaxStateFile. `good_end` is the offset past the last whole batch.
bool read_records(std::string_view file, StateRecords &out, size_t *good_end, std::string *problem);
// Reads the batches of a file's tail (from a checksum line's end on) into `out`, with the keys they
// touched; false when a whole batch is damaged.
bool read_batches(std::string_view tail, StateRecords &out, std::vector<std::string> *touched,
                  size_t *good_end, std::string *problem);
// Applies every record to the host, whose persistent entries they then are: true with the host changed
// and the records of adapters it does not have in `carried`; false with the host as it was and the
// reason in `problem` when a record is damaged.
bool apply_records(Host &host, const StateRecords &records, std::vector<std::string> *carried,
                   std::string *problem);
// Applies the one record of `key` as the records hold it now (gone when they hold none): what another
// process changed. False when the record is damaged; the host is then as it was.
bool apply_record(Host &host, const StateRecords &records, const std::string &key);
// The same with the record's text (nullptr: gone).
bool apply_record(Host &host, const std::string &key, const std::string *text);
// A record two processes changed from the same `base`: each of its settings (a line, or a list with the
// line that opens it) as `mine` holds it where mine changed it, else as `theirs` holds it; a setting both
// changed is mine's, the later change.
std::string merge_record(std::string_view base, std::string_view mine, std::string_view theirs);
// The serial number of the adapter a record's key names ("" for a damaged key).
std::string record_serial(std::string_view key);
// read_records and apply_records.
bool apply_state(Host &host, std::string_view file, std::vector<std::string> *carried, std::string *problem);
constexpr size_t kMaxStateFile = 64u << 20;

// What the adapters do when they power on from their flash: the firmware in flash runs, a configuration
// that waited for a reboot takes effect, the target list holds what flash names (the persistent login
// entries' targets and the boot targets of the iSCSI regions), and every persistent login entry is
// logged in again.
void power_on(Host &host);

}  // namespace toka::sim
