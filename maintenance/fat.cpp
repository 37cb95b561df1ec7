// The failure-analysis data the firmware saved in non-volatile memory: whether there are any, a copy
// into the file the user names, and clearing them.
#include <cstdio>

#include "backend/addressing.h"
#include "backend/toolkit.h"
#include "engine/status.h"
#include "firmware/codec.h"
#include "firmware/fat_request.h"
#include "firmware/object_params.h"
#include "firmware/pci_ids.h"
#include "firmware/state.h"
#include "firmware/wrappers.h"
#include "maintenance/handlers.h"
#include "maintenance/object_file.h"
#include "maintenance/user_files.h"

namespace {

using toka::backend::Address;
using toka::backend::fail;
using toka::backend::FwBuffer;
using toka::codec::View;

namespace fat = toka::fat_request;
// The request's fixed part, in front of the data a retrieve asks for.
constexpr uint32_t kRequestHeader = toka::fw::fat_request::kSize, kPiece = 64000;
namespace object_params = toka::object_params;
constexpr uint32_t kObjectRead = object_params::kReadRequest;

// The FAT size: 0 with *size, or the command's result with status 65.
uint32_t fat_size(const Address &a, int32_t instance, uint32_t *size) {
    // The output is written only on success, so a caller must look at the result before using the
    // size.
    toka::fw::fat_request request{};
    request.view().put_u32(fat::kOperation, fat::kSizeQuery);
    const uint32_t result =
        ioctl_retrieve_fat(a.qm_port_number, request.data(), request.kSize, a.domain, a.phba_port, instance);
    if (result != 0) {
        return fail(toka::status::FatRetrieveFailed, result);
    }
    *size = request.view().u32(fat::kTotalSize);
    return 0;
}

// The length of the Vondrel failure-analysis object; false when the read fails.
bool object_length(const Address &a, uint32_t *length) {
    // Only the object's name goes into the request, and the length is taken from the reply. The
    // length is stored even when the command fails, so it means something only if the function
    // returns true.
    FwBuffer request(kObjectRead);
    if (!request) return false;
    View q(request.data(), kObjectRead);
    q.put_text(object_params::kName, object_params::kNameLength, "/dbg/dump.bin");
    const bool ok = ioctl_common_read_object_v1(a.qm_port_number, request.data(), kObjectRead, a.domain,
                                                a.phba_port, TRANSPORT_NIC) == 0;
    *length = q.u32(object_params::kActualLength);
    return ok;
}

// The data after the size query, in pieces, into the output: 0, or nonzero with the status set.
uint32_t copy_fat(const Address &a, int32_t instance, uint32_t size, toka::maintenance::OutputFile &out) {
    FwBuffer request(kRequestHeader + kPiece, FwBuffer::kNotZeroed);  // zeroed for every piece
    if (!request) return toka::backend::allocation_failed();
    View q(request.data(), kRequestHeader + kPiece);
    // The file holds the data without their first four bytes.
    uint32_t skip = 4;
    // Each round asks for at most 64000 bytes at the running offset. A size of 100000 takes pieces
    // of 64000 and 36000, and the file receives 63996 + 36000 = 99996 bytes. The offset advances
    // by the full piece, including the dropped bytes, because it counts the firmware's data and
    // not the file's.
    for (uint32_t offset = 0; offset < size;) {
        const uint32_t piece = size - offset < kPiece ? size - offset : kPiece;
        // The command leaves its reply in this same buffer, so the header and data area are
        // cleared before the fields are set again.
        q.fill(0, 0, kRequestHeader + kPiece);
        q.put_u32(fat::kOperation, fat::kRetrieve);
        q.put_u32(fat::kOffset, offset);
        q.put_u32(fat::kLength, piece);
        q.put_u32(fat::kLengthAgain, piece);
        // The length passed is that of this piece with its header, not that of the whole buffer,
        // which matters for a shorter last piece.
        const uint32_t result = ioctl_retrieve_fat(a.qm_port_number, request.data(), kRequestHeader + piece,
                                                   a.domain, a.phba_port, instance);
        if (result != 0) {
            return fail(toka::status::FatRetrieveFailed, result);
        }
        // The drop is limited to the piece, so that piece - dropped cannot wrap: a total of 3
        // bytes drops all 3 and writes none. Once 4 bytes are gone, skip is 0 and later pieces are
        // written whole.
        const uint32_t dropped = skip < piece ? skip : piece;
        skip -= dropped;
        if (!out.write(request.data() + fat::kData + dropped, piece - dropped))
            return fail(toka::status::InvalidFatFileName);
        offset += piece;
    }
    return 0;
}

}  // namespace

// Answers from the size alone: any nonzero length means "Yes". Vondrel adapters are asked for the
// length of their dump object, the other types for the FAT size, and a failed query returns 1
// instead of an answer.
uint32_t handle_FATDataValid(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t) {
    toka_node *adapter = toka::backend::adapter_of(property);
    if (adapter == nullptr) return 1;
    const uint32_t type = get_qm_type(adapter);
    if (type == toka::pci::kQmTypeUnknown) return 1;
    if (vm_flag != 0) toka::backend::copy_value(buffer, "N/A");
    Address a;
    if (!toka::backend::adapter_address(adapter, property, &a)) return 1;
    uint32_t size = 0;
    if (type == toka::pci::kQmTypeVondrel) {
        if (!object_length(a, &size)) return 1;
    } else if (const uint32_t failed = fat_size(a, get_qm_instance(adapter), &size); failed != 0) {
        return 1;
    }
    return toka::backend::store_and_answer(property, buffer, size != 0 ? "Yes" : "No");
}

uint32_t do_RetrieveFATData(toka_node *group, toka_node *action,
                            char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    char valid[TOKA_VALUE_LEN] = {};
    if (!toka::backend::read_property(group, "FATDataValid", valid)) return 1;
    // Having no data is not a failure: the status tells the user, and the action still returns 0.
    if (toka::backend::same_text(valid, "No")) {
        toka_set_status(toka::status::NoFatData);
        return 0;
    }
    toka_node *adapter = toka::backend::adapter_of(group);
    const uint32_t type = get_qm_type(adapter);
    if (type == toka::pci::kQmTypeUnknown) return 1;
    Address a;
    if (!toka::backend::adapter_address(adapter, action, &a)) return 1;
    // The parameter may fill all its 256 bytes, so the precision stops the read there and the
    // extra byte holds the terminator.
    char path[TOKA_VALUE_LEN + 1];
    std::snprintf(path, sizeof path, "%.256s", params[0]);
    // Vondrel data are read as an object, and this call does the whole job including the file;
    // everything below serves the other types.
    if (type == toka::pci::kQmTypeVondrel)
        return vondrel_get_read_object(adapter, a.qm_port_number, path, a.domain, a.phba_port, TRANSPORT_NIC,
                                       1);

    const int32_t instance = get_qm_instance(adapter);
    uint32_t size = 0;
    // The property said only that there are data, while copy_fat needs their exact size. The query
    // can also find 0 by now, which is answered just as above.
    if (const uint32_t failed = fat_size(a, instance, &size); failed != 0) return failed;
    if (size == 0) {
        toka_set_status(toka::status::NoFatData);
        return 0;
    }
    // The file is opened only once the size is known to be nonzero, so an adapter without data
    // does not touch the user's path.
    toka::maintenance::OutputFile out;
    if (!out.open(path)) return fail(toka::status::InvalidFatFileName);
    if (const uint32_t failed = copy_fat(a, instance, size, out); failed != 0) return failed;
    // The commit comes after the last piece; a copy that fails midway returns before reaching it.
    // A failed commit reports the same status as a failed open or write.
    if (!out.commit()) return fail(toka::status::InvalidFatFileName);
    return 0;
}

uint32_t do_ClearFATData(toka_node *group, toka_node *action, char[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    toka_node *adapter = toka::backend::adapter_of(group);
    Address a;
    if (!toka::backend::adapter_address(adapter, action, &a)) return 1;
    // Clearing uses the same request type as the size query and the retrieve; the operation word
    // tells them apart.
    toka::fw::fat_request request{};
    request.view().put_u32(fat::kOperation, fat::kClear);
    const uint32_t result =
        ioctl_clear_fat(a.qm_port_number, request, a.domain, a.phba_port, get_qm_instance(adapter));
    if (result != 0) toka_set_status(toka::status::FatRetrieveFailed);
    // The caller gets the command's own result, not a plain 1.
    return result;
}
