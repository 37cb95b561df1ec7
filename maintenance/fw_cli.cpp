// RetrieveFwCliData: one command text for the firmware's own command line, its answer into the file
// the user names. The text travels in the core-dump segment read, to component 3, segment 0xFFFFFFFF.
#include <cstdio>
#include <cstring>

#include "backend/addressing.h"
#include "engine/log.h"
#include "engine/status.h"
#include "firmware/codec.h"
#include "firmware/pci_ids.h"
#include "firmware/wrappers.h"
#include "maintenance/coredump.h"
#include "maintenance/quilmar.h"
#include "maintenance/route.h"
#include "maintenance/user_files.h"

namespace {

constexpr uint32_t kRequest = 65000;
constexpr uint32_t kUnsupportedText = 0x30004;
constexpr char kSegmentFailed[] =
    "Failed to get core dump segment. Please check toka2d.log file for more information.";

}  // namespace

uint32_t do_RetrieveFwCliData(toka_node *group, toka_node *action, char params[6][256]) {
    if (vm_flag != 0) {
        pdebug(LOG_BACKEND, 3, "%s:Failed to Retrieve FWCli dump on SR-IOV related virtual function.\n",
               __func__);
        return 1;
    }
    if (get_qm_type(group) == toka::pci::kQmTypeVondrel) {
        pdebug(LOG_BACKEND, 3, "%s:On this adapter Retrieve FWCli dump is not supported.\n", __func__);
        return 1;
    }
    toka::maintenance::Route r;
    if (!toka::maintenance::route_through_first_function(group, action, &r)) return 1;
    char path[257];
    std::snprintf(path, sizeof path, "%.256s", params[0]);
    const size_t text_length = strnlen(params[1], 255);

    auto *request = static_cast<uint8_t *>(toka_dmalloc(kRequest));
    if (request == nullptr) {
        toka_set_last_status(
            31,
            "Insufficient buffer space obtained for the operation. Application internal error "
            "occurred. Please check toka2d.log file for more information.");
        return 1;
    }
    toka::codec::View q(request, kRequest);
    q.fill(0, 0, kRequest);
    q.put_u32(0, 3);
    q.put_u32(4, 0xFFFFFFFFu);
    q.put_u32(16, toka::maintenance::kSegmentPiece);
    q.put_u32(20, static_cast<uint32_t>(text_length));
    q.put_bytes(24, params[1], text_length);

    uint32_t result = 1;
    if (ioctl_get_coredump_seg(r.port, request, kRequest, r.domain, r.phba_port, r.transport) != 0) {
        pdebug(LOG_BACKEND, 3, "%s:Failed to get CoreDump segment.\n", __func__);
        toka_set_last_status(269, kSegmentFailed);
    } else if (const uint32_t status = q.u32(0); status == kUnsupportedText) {
        toka_set_last_status(331, "Given FWCliString not supported.");
        result = 331;
    } else if (status != 0) {
        pdebug(LOG_BACKEND, 3, "%s:FWCli dump failed with segment_status = %d\n", __func__,
               static_cast<int>(status));
        toka_set_last_status(269, kSegmentFailed);
    } else if (const uint32_t length = q.u32(4); length > toka::maintenance::kSegmentPiece) {
        pdebug(LOG_BACKEND, 3, "%s:answer of %u bytes is longer than a reply holds\n", __func__, length);
        toka_set_last_status(269, kSegmentFailed);
    } else {
        toka::maintenance::OutputFile out;
        if (out.open(path) && out.write(request + 8, length) && out.commit()) {
            result = 0;
        } else {
            toka_set_last_status(
                257, "Invalid file name or path name given. Please provide valid file name or path name.");
        }
    }
    toka_dfree(request);
    return result;
}
