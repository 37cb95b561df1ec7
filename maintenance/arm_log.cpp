// RetrieveARMLog: the firmware's trace string table followed by its log entries, from the RAM snapshot or
// from flash, into the file the user names. The string table stays in memory.
#include <cstdio>
#include <vector>

#include "backend/addressing.h"
#include "backend/toolkit.h"
#include "engine/log.h"
#include "engine/status.h"
#include "firmware/codec.h"
#include "firmware/wrappers.h"
#include "maintenance/handlers.h"
#include "maintenance/user_files.h"

namespace {

using toka::backend::Address;
using toka::backend::fail;
using toka::backend::FwBuffer;
using toka::codec::View;

constexpr uint32_t kRequest = 64000, kTableAsk = 62992, kTableData = 8;
constexpr uint32_t kEntriesAsked = 998, kEntrySize = 64, kEntries = 4;
// The string table request: the u32 offset and the bytes asked; its reply: the bytes returned and those
// remaining, then the bytes. The snapshot request: the u32 source, start entry and entries asked; its
// reply: the u32 entries, then the entries.
constexpr size_t kTableOffset = 0, kTableAsked = 4, kTableReturned = 0, kTableRemaining = 4;
constexpr size_t kLogSource = 0, kLogStart = 4, kLogAsked = 8, kLogEntries = 0;
constexpr uint32_t kFromFlash = 1, kFromRam = 0;
constexpr size_t kSnapshotEntries = 0;
// The one request buffer of a retrieval, with the address its commands go to.
struct Request {
    FwBuffer buffer{kRequest, FwBuffer::kNotZeroed};  // zeroed for every request
    Address address;
    int32_t adapter = 0;
    uint8_t *bytes() const { return buffer.data(); }
    View view() const { return View(buffer.data(), kRequest); }
};

// read_extfat_string_table: the whole table, or false with status 207.
bool read_string_table(Request &q, std::vector<uint8_t> *table) {
    const Address &a = q.address;
    View v = q.view();
    for (uint32_t offset = 0;;) {
        v.fill(0, 0, kRequest);
        v.put_u32(kTableOffset, offset);
        v.put_u32(kTableAsked, kTableAsk);
        const uint32_t result = ioctl_read_extfat_string_table(a.qm_port_number, q.bytes(), kRequest,
                                                               a.domain, a.phba_port, q.adapter);
        const uint32_t returned = v.u32(kTableReturned);
        if (result != 0 || returned > kTableAsk) {
            pdebug(LOG_BACKEND, 3, "%s:string table read at %u failed\n", __func__, offset);
            toka_set_status(toka::status::ExtFatStringTableFailed);
            return false;
        }
        if (returned == 0) return true;
        table->insert(table->end(), q.bytes() + kTableData, q.bytes() + kTableData + returned);
        offset += returned;
        if (v.u32(kTableRemaining) == 0) return true;
    }
}

// One retrieval request: the entries it holds, or -1 with status 206.
int64_t retrieve(Request &q, uint32_t source, uint32_t start) {
    const Address &a = q.address;
    View v = q.view();
    v.fill(0, 0, kRequest);
    v.put_u32(kLogSource, source);
    v.put_u32(kLogStart, start);
    v.put_u32(kLogAsked, kEntriesAsked);
    const uint32_t result = ioctl_retrieve_extfat_snapshot(a.qm_port_number, q.bytes(), kRequest, a.domain,
                                                           a.phba_port, q.adapter);
    const uint32_t entries = v.u32(kLogEntries);
    if (result != 0 || entries > kEntriesAsked) {
        toka_set_status(toka::status::ExtFatRetrieveFailed);
        return -1;
    }
    return entries;
}

uint32_t from_flash(Request &q, toka::maintenance::OutputFile &out) {
    for (uint32_t start = 0, replies = 0;; ++replies) {
        const int64_t n = retrieve(q, kFromFlash, start);
        if (n < 0) return 1;
        if (replies == 0 && n < 2) return fail(toka::status::ExtFatNoEntries);
        if (n == 0) return 0;
        if (!out.write(q.bytes() + kEntries, static_cast<size_t>(n) * kEntrySize)) return 1;
        start += static_cast<uint32_t>(n);
    }
}

uint32_t from_ram(Request &q, toka::maintenance::OutputFile &out, uint32_t total) {
    for (uint32_t start = 0, remaining = total;;) {
        const int64_t n = retrieve(q, kFromRam, start);
        if (n < 0) return 1;
        if (n == 0) return 0;
        if (!out.write(q.bytes() + kEntries, static_cast<size_t>(n) * kEntrySize)) return 1;
        if (n >= remaining) return 0;
        start += static_cast<uint32_t>(n);
        remaining -= static_cast<uint32_t>(n);
    }
}

}  // namespace

uint32_t do_RetrieveARMLog(toka_node *group, toka_node *action,
                           char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    toka_node *adapter = toka::backend::adapter_of(group);
    Request q;
    if (!toka::backend::adapter_address(adapter, action, &q.address)) return 1;
    q.adapter = get_qm_instance(adapter);
    char path[TOKA_VALUE_LEN + 1];
    std::snprintf(path, sizeof path, "%.256s", params[0]);
    if (!q.buffer) return fail(toka::status::InsufficientBuffer);
    std::vector<uint8_t> table;
    const bool have_table = read_string_table(q, &table);
    toka::maintenance::OutputFile out;
    const bool flash = toka::backend::same_text(params[1], "FLASH");

    uint32_t total = 0;
    if (!flash) {
        toka::fw::extfat_snapshot snapshot{};
        const Address &a = q.address;
        if (ioctl_configure_extfat_snapshot(a.qm_port_number, snapshot, a.domain, a.phba_port, q.adapter) !=
            0)
            return fail(toka::status::SnapshotFailed);
        // The reply's u32 is the number of entries in the RAM snapshot.
        total = snapshot.view().u32(kSnapshotEntries);
        if (total == 0) return fail(toka::status::ExtFatNoEntries);
    }
    if (!out.open(path)) {
        if (!flash) return fail(toka::status::BadFileName);
        pdebug(LOG_BACKEND, 3, "%s:Failed to open a file in write mode\n", __func__);
        return 1;
    }
    if (!have_table) {
        // The table could not be read: FLASH names it a file fault, RAM and DDR keep status 207.
        return flash ? fail(toka::status::BadFileName) : 1;
    }
    if (!out.write(table.data(), table.size())) return 1;
    const uint32_t result = flash ? from_flash(q, out) : from_ram(q, out, total);
    if (result != 0) return result;
    if (!out.commit()) return fail(toka::status::BadFileName);
    return 0;
}
