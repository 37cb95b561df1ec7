// The firmware event log as EventLogEntry instances below the adapter's EventLog group: read at start-up
// and on request, cleared on request. The instances are the library's copy, rebuilt on every read.
#include "backend/addressing.h"
#include "backend/toolkit.h"
#include "backend/tree_helpers.h"
#include "engine/log.h"
#include "engine/status.h"
#include "firmware/codec.h"
#include "firmware/pci_ids.h"
#include "firmware/wrappers.h"
#include "maintenance/event_log_formats.h"
#include "maintenance/handlers.h"
#include "maintenance/startup.h"
#include "schema/constructors_adapter.h"

namespace {

using toka::backend::Address;
using toka::backend::fail;
using toka::backend::FwBuffer;
using toka::codec::View;

// After the 8 bytes in front, the reply has room for exactly 1023 entries: 8 + 1023 * 64 = 65480.
constexpr uint32_t kReply = 65480, kCount = 4, kEntries = 8, kEntrySize = 64;
// The arguments and the text begin at the same offset: an entry holds one or the other, and its
// code decides which. The text's 48 bytes reach precisely to the end of the 64-byte entry.
constexpr size_t kCode = 0, kTimeStamp = 4, kSequence = 8, kSeverity = 12, kArguments = 16, kTextLength = 48;
// A read that returns this value is handled as a success, and the entries in the buffer are still
// turned into instances.
constexpr uint32_t kMoreThanFit = 31;
constexpr const char *kSeverities[] = {"Informational", "Warning", "Error", "Fatal"};

// Builds one instance from one 64-byte entry. It returns 1 only when the instance cannot be
// created; an entry with odd contents still yields an instance, so that it does not end the walk
// in fill_entries.
uint32_t fill_entry(toka_node *log, View entry) {
    toka_node *instance = initialize_EventLogEntry(log, nullptr, nullptr, nullptr);
    if (instance == nullptr) return 1;
    const uint16_t code = entry.u16(kCode);
    set_prop_val(instance, "ErrorCode", "%u", code);
    set_prop_val(instance, "SequenceNumber", "%u", entry.u32(kSequence));
    set_prop_val(instance, "TimeStamp", "%u", entry.u32(kTimeStamp));
    const uint16_t severity = entry.u16(kSeverity);
    // The severity is about to index the four names, so larger values must leave here. The code,
    // sequence number and time stamp are already stored and stay readable.
    if (severity >= 4) {
        set_prop_val(instance, "Severity", "INVALID SEVERITY LEVEL!");
        set_prop_val(instance, "Description", "INVALID Description!!");
        return 0;
    }
    set_prop_val(instance, "Severity", "%s", kSeverities[severity]);
    char description[TOKA_VALUE_LEN];
    if (code < toka::maintenance::kEventFormats) {
        uint32_t args[5];
        // All five words are read whatever the code; format_event uses as many as the format asks
        // for, for instance two for code 15.
        for (size_t i = 0; i < 5; ++i) args[i] = entry.u32(kArguments + 4 * i);
        toka::maintenance::format_event(code, args, description, sizeof description);
    } else {
        // The entry's own text, which need not end within its 48 bytes.
        entry.get_text(kArguments, kTextLength, description, sizeof description);
    }
    // The description goes in as an argument and not as the format, because the firmware's own
    // text may contain percent signs.
    set_prop_val(instance, "Description", "%s", description);
    return 0;
}

// Fill_EventLog_Entries: one instance per entry, never beyond the entries the reply holds.
uint32_t fill_entries(const uint8_t *reply, toka_node *log) {
    // The cast only satisfies View, which takes a writable pointer; nothing is written through it.
    View r(const_cast<uint8_t *>(reply), kReply);
    const uint32_t count = r.u32(kCount);
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t at = kEntries + uint64_t{kEntrySize} * i;
        // The buffer's size bounds the walk as well as the reported count: index 1022 ends at
        // 65480 and is taken, and index 1023 stops it even if the count says 5000.
        if (at + kEntrySize > kReply) break;
        if (fill_entry(log, r.sub(static_cast<size_t>(at), kEntrySize)) != 0) return 1;
    }
    return 0;
}

// The checks both actions make: the adapter and the address of its commands; 0, or the result to fail
// with.
uint32_t address_for(toka_node *adapter, toka_node *action, Address *a) {
    if (adapter == nullptr) return 1;
    if (const uint32_t refused = toka::backend::refuse_on_vondrel(get_qm_type(adapter)); refused != 0)
        return refused;
    return toka::backend::adapter_address(adapter, action, a) ? 0 : 1;
}

}  // namespace

// Both actions end here, with the address they got from address_for. The old instances go before
// the new read, so a failed allocation or read leaves the group empty and not stale.
extern "C" uint32_t get_eventlog_entries(uint32_t qm_port_number, uint32_t domain, uint32_t port,
                                         toka_node *adapter) {
    toka_node *log = toka::backend::child_group(adapter, "EventLog");
    if (log == nullptr) return 1;
    const uint32_t purged = purge_nodes_within(log, "EventLogEntry");
    if (purged != 0) return purged;
    FwBuffer reply(kReply);
    if (!reply) return toka::backend::allocation_failed();
    const uint32_t read =
        ioctl_get_eventlog_entries(qm_port_number, reply.data(), kReply, static_cast<uint8_t>(domain),
                                   static_cast<uint8_t>(port), get_qm_instance(adapter));
    if (read == 0 || read == kMoreThanFit) return fill_entries(reply.data(), log);
    // The log keeps the firmware's number, since the status set below is the same for every failed
    // read.
    pdebug(LOG_BACKEND, 3, "%s:ioctl_get_eventlog_entries failed with status %d\n", __func__,
           static_cast<int>(read));
    return fail(toka::status::EventLogReadFailed);
}

uint32_t do_RefreshEventLog(toka_node *group, toka_node *action, char[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    if (vm_flag != 0) return toka::backend::refuse_on_virtual_function();
    toka_node *adapter = toka::backend::adapter_of(group);
    Address a;
    if (const uint32_t refused = address_for(adapter, action, &a); refused != 0) return refused;
    return get_eventlog_entries(a.qm_port_number, a.domain, a.phba_port, adapter);
}

// Clears the log in the firmware first and then reads it again, so that the instances match what
// is left. The action's result is therefore that of the second read, which can fail although the
// clearing worked.
uint32_t do_ClearEventLog(toka_node *group, toka_node *action, char[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    toka_node *adapter = toka::backend::adapter_of(group);
    Address a;
    if (const uint32_t refused = address_for(adapter, action, &a); refused != 0) return refused;
    const uint32_t cleared =
        ioctl_clear_event_log(a.qm_port_number, a.domain, a.phba_port, get_qm_instance(adapter));
    if (cleared != 0) {
        return fail(toka::status::EventLogClearFailed, cleared);
    }
    return get_eventlog_entries(a.qm_port_number, a.domain, a.phba_port, adapter);
}
