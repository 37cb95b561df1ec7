// RetrieveFwCliData: one command text for the firmware's own command line, its answer into the file
// the user names. The text travels in the core-dump segment read, to component 3, segment 0xFFFFFFFF.
#include <cstdio>
#include <cstring>

#include "backend/addressing.h"
#include "backend/toolkit.h"
#include "engine/files.h"
#include "engine/log.h"
#include "engine/status.h"
#include "firmware/codec.h"
#include "firmware/pci_ids.h"
#include "firmware/wrappers.h"
#include "maintenance/coredump.h"
#include "maintenance/handlers.h"
#include "maintenance/user_files.h"

using toka::backend::fail;

namespace {

namespace seg = toka::maintenance::seg;
constexpr uint32_t kRequest = 65000;
constexpr uint32_t kUnsupportedText = 0x30004;
// The log lines name the action's handler.
constexpr char kHandler[] = "do_RetrieveFwCliData";

// The answer of the firmware's command line in the reply, into the output file: 0, or nonzero with the
// status set.
uint32_t save_answer(const uint8_t *reply, const char *path) {
    toka::codec::View q(const_cast<uint8_t *>(reply), kRequest);
    const uint32_t status = q.u32(seg::kStatus);
    if (status == kUnsupportedText) {
        return fail(toka::status::FwCliUnsupported, toka::status::FwCliUnsupported.code);
    }
    if (status != 0) {
        pdebug(LOG_BACKEND, 3, "%s:FWCli dump failed with segment_status = %d\n", kHandler,
               static_cast<int>(status));
        return fail(toka::status::SegmentFailed);
    }
    const uint32_t length = q.u32(seg::kRespLength);
    if (length > toka::maintenance::kSegmentPiece) {
        pdebug(LOG_BACKEND, 3, "%s:answer of %u bytes is longer than a reply holds\n", kHandler, length);
        return fail(toka::status::SegmentFailed);
    }
    toka::maintenance::OutputFile out;
    if (out.open(path) && out.write(reply + seg::kData, length) && out.commit()) return 0;
    return fail(toka::status::BadFileName);
}

}  // namespace

uint32_t do_RetrieveFwCliData(toka_node *group, toka_node *action,
                              char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    if (vm_flag != 0) {
        pdebug(LOG_BACKEND, 3, "%s:Failed to Retrieve FWCli dump on SR-IOV related virtual function.\n",
               __func__);
        return toka::backend::refuse_on_virtual_function();
    }
    if (get_qm_type(group) == toka::pci::kQmTypeVondrel) {
        pdebug(LOG_BACKEND, 3, "%s:On this adapter Retrieve FWCli dump is not supported.\n", __func__);
        return fail(toka::status::NotOnThisController);
    }
    char path[TOKA_VALUE_LEN + 1];
    std::snprintf(path, sizeof path, "%.256s", params[0]);
    // An earlier answer of this name goes before anything is asked, so that whatever fails from here no
    // stale answer reads as this one.
    TOKA_delete_file(path);
    toka::backend::Address a;
    if (!toka::backend::adapter_address(group, action, &a)) return fail(toka::status::SegmentFailed);
    const size_t text_length = strnlen(params[1], TOKA_VALUE_LEN - 1);

    toka::backend::FwBuffer request(kRequest);
    if (!request) return fail(toka::status::InsufficientBuffer);
    toka::codec::View q(request.data(), kRequest);
    // The command line is component 3, segment 0xFFFFFFFF; its text goes where a segment's byte code would.
    q.put_u32(seg::kComponent, 3);
    q.put_u32(seg::kId, 0xFFFFFFFFu);
    q.put_u32(seg::kLength, toka::maintenance::kSegmentPiece);
    q.put_u32(seg::kCodeLength, static_cast<uint32_t>(text_length));
    q.put_bytes(seg::kCode, params[1], text_length);

    if (ioctl_get_coredump_seg(a.qm_port_number, request.data(), kRequest, a.domain, a.phba_port,
                               a.transport) != 0) {
        pdebug(LOG_BACKEND, 3, "%s:Failed to get CoreDump segment.\n", __func__);
        return fail(toka::status::SegmentFailed);
    }
    return save_answer(request.data(), path);
}
