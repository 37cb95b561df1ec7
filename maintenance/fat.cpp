// The failure-analysis data the firmware saved in non-volatile memory: whether there are any, a copy
// into the file the user names, and clearing them.
#include "maintenance/fat.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "backend/addressing.h"
#include "backend/tree_helpers.h"
#include "engine/log.h"
#include "engine/status.h"
#include "engine/tree.h"
#include "firmware/codec.h"
#include "firmware/pci_ids.h"
#include "firmware/state.h"
#include "firmware/wrappers.h"
#include "maintenance/object_file.h"
#include "maintenance/route.h"
#include "maintenance/user_files.h"

namespace {

using toka::codec::View;

constexpr uint32_t kRequestHeader = 20, kData = 16, kPiece = 64000;
constexpr uint32_t kSizeQuery = 1, kRetrieve = 0, kClear = 2;
constexpr uint32_t kObjectRead = 32876;
constexpr char kFatFailed[] =
    "Unable to retrieve FAT data. Application internal error occurred. Please check toka2d.log file for more "
    "information.";
constexpr char kNoFat[] = "There is no FAT data to be retrieved.";

// The FAT size: 0 with *size, or the command's result with status 65.
uint32_t fat_size(const toka::maintenance::Route &r, uint32_t *size) {
    uint8_t request[kRequestHeader] = {};
    View(request, sizeof request).put_u32(0, kSizeQuery);
    const uint32_t result =
        ioctl_retrieve_fat(r.port, request, sizeof request, r.domain, r.phba_port, r.adapter);
    if (result != 0) {
        toka_set_last_status(65, kFatFailed);
        return result;
    }
    *size = View(request, sizeof request).u32(0);
    return 0;
}

// The length of the Vondrel failure-analysis object; false when the read fails.
bool object_length(const toka::maintenance::Route &r, uint32_t *length) {
    auto *request = static_cast<uint8_t *>(toka_dmalloc(kObjectRead));
    if (request == nullptr) return false;
    View q(request, kObjectRead);
    q.fill(0, 0, kObjectRead);
    q.put_text(8, 104, "/dbg/dump.bin");
    const bool ok =
        ioctl_common_read_object_v1(r.port, request, kObjectRead, r.domain, r.phba_port, TRANSPORT_NIC) == 0;
    *length = q.u32(0);
    toka_dfree(request);
    return ok;
}

}  // namespace

uint32_t handle_FATDataValid(toka_node *property, char buffer[256], uint32_t) {
    toka_node *fat = property != nullptr ? property->parent : nullptr;
    toka_node *adapter = fat != nullptr ? fat->parent : nullptr;
    if (adapter == nullptr) return 1;
    const uint32_t type = get_qm_type(adapter);
    if (type == toka::pci::kQmTypeUnknown) return 1;
    if (vm_flag != 0) std::snprintf(buffer, 256, "N/A");
    toka::maintenance::Route r;
    if (!toka::maintenance::route_through_first_function(adapter, property, &r)) return 1;
    uint32_t size = 0;
    if (type == toka::pci::kQmTypeVondrel) {
        if (!object_length(r, &size)) return 1;
    } else if (const uint32_t failed = fat_size(r, &size); failed != 0) {
        return 1;
    }
    if (set_prop_val(fat, property->name, "%s", size != 0 ? "Yes" : "No") != 0) return 1;
    return handle_internal_property(property, buffer, 0);
}

uint32_t do_RetrieveFATData(toka_node *group, toka_node *action, char params[6][256]) {
    char valid[256] = {};
    if (internal_get_property(group, "FATDataValid", valid) != 0) return 1;
    if (strcasecmp(valid, "No") == 0) {
        toka_set_last_status(77, kNoFat);
        return 0;
    }
    toka_node *adapter = group->parent;
    const uint32_t type = get_qm_type(adapter);
    if (type == toka::pci::kQmTypeUnknown) return 1;
    toka::maintenance::Route r;
    if (!toka::maintenance::route_through_first_function(adapter, action, &r)) return 1;
    char path[257];
    std::snprintf(path, sizeof path, "%.256s", params[0]);
    if (type == toka::pci::kQmTypeVondrel)
        return vondrel_get_read_object(adapter, r.port, path, r.domain, r.phba_port, TRANSPORT_NIC, 1);

    uint32_t size = 0;
    if (const uint32_t failed = fat_size(r, &size); failed != 0) return failed;
    if (size == 0) {
        toka_set_last_status(77, kNoFat);
        return 0;
    }
    toka::maintenance::OutputFile out;
    if (!out.open(path)) {
        toka_set_last_status(66, "Invalid FAT file name. Please use valid FAT file name.");
        return 1;
    }
    auto *request = static_cast<uint8_t *>(toka_dmalloc(kRequestHeader + kPiece));
    if (request == nullptr) {
        toka_set_last_status(16, "Memory allocation failed. Please check for low memory conditions.");
        return 1;
    }
    View q(request, kRequestHeader + kPiece);
    // The file holds the data without their first four bytes.
    uint32_t skip = 4;
    uint32_t result = 0;
    for (uint32_t offset = 0; offset < size;) {
        const uint32_t piece = size - offset < kPiece ? size - offset : kPiece;
        q.fill(0, 0, kRequestHeader + kPiece);
        q.put_u32(0, kRetrieve);
        q.put_u32(4, offset);
        q.put_u32(8, piece);
        q.put_u32(12, piece);
        result =
            ioctl_retrieve_fat(r.port, request, kRequestHeader + piece, r.domain, r.phba_port, r.adapter);
        if (result != 0) {
            toka_set_last_status(65, kFatFailed);
            break;
        }
        const uint32_t dropped = skip < piece ? skip : piece;
        skip -= dropped;
        if (!out.write(request + kData + dropped, piece - dropped)) {
            result = 1;
            toka_set_last_status(66, "Invalid FAT file name. Please use valid FAT file name.");
            break;
        }
        offset += piece;
    }
    toka_dfree(request);
    if (result == 0 && !out.commit()) {
        toka_set_last_status(66, "Invalid FAT file name. Please use valid FAT file name.");
        result = 1;
    }
    return result;
}

uint32_t do_ClearFATData(toka_node *group, toka_node *action, char[6][256]) {
    toka::maintenance::Route r;
    if (!toka::maintenance::route_through_first_function(group->parent, action, &r)) return 1;
    uint8_t request[kRequestHeader] = {};
    View(request, sizeof request).put_u32(0, kClear);
    const uint32_t result = ioctl_clear_fat(r.port, request, r.domain, r.phba_port, r.adapter);
    if (result != 0) toka_set_last_status(65, kFatFailed);
    return result;
}
