// RetrieveARMLog: the firmware's trace string table followed by its log entries, from the RAM snapshot or
// from flash, into the file the user names. The string table stays in memory.
#include <strings.h>

#include <cstdio>
#include <vector>

#include "engine/log.h"
#include "engine/status.h"
#include "firmware/codec.h"
#include "firmware/wrappers.h"
#include "maintenance/route.h"
#include "maintenance/traces.h"
#include "maintenance/user_files.h"

namespace {

using toka::codec::View;

constexpr uint32_t kRequest = 64000, kTableAsk = 62992, kTableData = 8;
constexpr uint32_t kEntriesAsked = 998, kEntrySize = 64, kEntries = 4;
constexpr uint32_t kFromFlash = 1, kFromRam = 0;
constexpr char kBadFile[] =
    "Invalid file name or path name given. Please provide valid file name or path name.";
constexpr char kRetrieveFailed[] =
    "Failed to RetrieveExtFAT Data. Please check toka2d.log file for more information.";
constexpr char kNoEntries[] =
    "There is no ExtFat Data to be retreived. Because number of log entries are Zero.";

struct Request {
    uint8_t *bytes = static_cast<uint8_t *>(toka_dmalloc(kRequest));
    ~Request() { toka_dfree(bytes); }
    View view() { return View(bytes, kRequest); }
};

// read_extfat_string_table: the whole table, or false with status 207.
bool read_string_table(const toka::maintenance::Route &r, Request &q, std::vector<uint8_t> *table) {
    View v = q.view();
    for (uint32_t offset = 0;;) {
        v.fill(0, 0, kRequest);
        v.put_u32(0, offset);
        v.put_u32(4, kTableAsk);
        const uint32_t result =
            ioctl_read_extfat_string_table(r.port, q.bytes, kRequest, r.domain, r.phba_port, r.adapter);
        const uint32_t returned = v.u32(0);
        if (result != 0 || returned > kTableAsk) {
            pdebug(LOG_BACKEND, 3, "%s:string table read at %u failed\n", __func__, offset);
            toka_set_last_status(207,
                                 "Failed to Read ExtFat String Table. Please check toka2d.log file for more "
                                 "information.");
            return false;
        }
        if (returned == 0) return true;
        table->insert(table->end(), q.bytes + kTableData, q.bytes + kTableData + returned);
        offset += returned;
        if (v.u32(4) == 0) return true;
    }
}

// One retrieval request: the entries it holds, or -1 with status 206.
int64_t retrieve(const toka::maintenance::Route &r, Request &q, uint32_t source, uint32_t start) {
    View v = q.view();
    v.fill(0, 0, kRequest);
    v.put_u32(0, source);
    v.put_u32(4, start);
    v.put_u32(8, kEntriesAsked);
    const uint32_t result =
        ioctl_retrieve_extfat_snapshot(r.port, q.bytes, kRequest, r.domain, r.phba_port, r.adapter);
    const uint32_t entries = v.u32(0);
    if (result != 0 || entries > kEntriesAsked) {
        toka_set_last_status(206, kRetrieveFailed);
        return -1;
    }
    return entries;
}

uint32_t from_flash(const toka::maintenance::Route &r, Request &q, toka::maintenance::OutputFile &out) {
    for (uint32_t start = 0, replies = 0;; ++replies) {
        const int64_t n = retrieve(r, q, kFromFlash, start);
        if (n < 0) return 1;
        if (replies == 0 && n < 2) {
            toka_set_last_status(205, kNoEntries);
            return 1;
        }
        if (n == 0) return 0;
        if (!out.write(q.bytes + kEntries, static_cast<size_t>(n) * kEntrySize)) return 1;
        start += static_cast<uint32_t>(n);
    }
}

uint32_t from_ram(const toka::maintenance::Route &r, Request &q, toka::maintenance::OutputFile &out,
                  uint32_t total) {
    for (uint32_t start = 0, remaining = total;;) {
        const int64_t n = retrieve(r, q, kFromRam, start);
        if (n < 0) return 1;
        if (n == 0) return 0;
        if (!out.write(q.bytes + kEntries, static_cast<size_t>(n) * kEntrySize)) return 1;
        if (n >= remaining) return 0;
        start += static_cast<uint32_t>(n);
        remaining -= static_cast<uint32_t>(n);
    }
}

}  // namespace

uint32_t do_RetrieveARMLog(toka_node *group, toka_node *action, char params[6][256]) {
    toka::maintenance::Route r;
    if (!toka::maintenance::route_through_first_function(group->parent, action, &r)) return 1;
    char path[257];
    std::snprintf(path, sizeof path, "%.256s", params[0]);
    Request q;
    if (q.bytes == nullptr) {
        toka_set_last_status(
            31,
            "Insufficient buffer space obtained for the operation. Application internal error "
            "occurred. Please check toka2d.log file for more information.");
        return 1;
    }
    std::vector<uint8_t> table;
    const bool have_table = read_string_table(r, q, &table);
    toka::maintenance::OutputFile out;
    const bool flash = strcasecmp(params[1], "FLASH") == 0;

    uint32_t total = 0;
    if (!flash) {
        uint8_t snapshot[4] = {};
        if (ioctl_configure_extfat_snapshot(r.port, snapshot, r.domain, r.phba_port, r.adapter) != 0) {
            toka_set_last_status(
                204, "Failed to Configure Snapshot.Please check toka2d.log file for more information.");
            return 1;
        }
        total = View(snapshot, sizeof snapshot).u32(0);
        if (total == 0) {
            toka_set_last_status(205, kNoEntries);
            return 1;
        }
    }
    if (!out.open(path)) {
        if (flash) {
            pdebug(LOG_BACKEND, 3, "%s:Failed to open a file in write mode\n", __func__);
        } else {
            toka_set_last_status(257, kBadFile);
        }
        return 1;
    }
    if (!have_table) {
        // The table could not be read: FLASH names it a file fault, RAM and DDR keep status 207.
        if (flash) toka_set_last_status(257, kBadFile);
        return 1;
    }
    if (!out.write(table.data(), table.size())) return 1;
    const uint32_t result = flash ? from_flash(r, q, out) : from_ram(r, q, out, total);
    if (result != 0) return result;
    if (!out.commit()) {
        toka_set_last_status(257, kBadFile);
        return 1;
    }
    return 0;
}
