// The four commands issued directly on a buffer that starts with room for the request header.
#include <cstring>

#include "engine/log.h"
#include "engine/node.h"
#include "firmware/channel.h"
#include "firmware/codec.h"
#include "firmware/ioctl_descriptors.h"
#include "firmware/results.h"
#include "firmware/state.h"
#include "firmware/status_map.h"
#include "firmware/wrappers.h"

namespace {

using toka::codec::View;
using toka::ioctl::descriptor;
using toka::ioctl::Id;
namespace request = toka::channel::request;
namespace response = toka::channel::response;
// Size of the request header in front of the payload. The reply's status words are read at offsets
// from the start of that header, so every buffer here needs kHeader bytes ahead of its payload.
constexpr uint32_t kHeader = toka::channel::kHeaderSize;

// A personality query on the caller's buffer: the firmware's status is mapped, and every failure is
// logged (the firmware's quiet "link down" included).
uint32_t personality_query(const char *function, Id id, uint32_t qm_port_number, uint8_t *buffer,
                           uint32_t length, uint8_t domain, uint8_t port, uint32_t transport) {
    const toka::ioctl::Descriptor &d = descriptor(id);
    // The checks come before the channel is opened. The header view below spans kHeader bytes
    // whatever length says, so the buffer must hold a whole header even for a short payload.
    if (buffer == nullptr || length > toka::channel::kMaxPayload) return 1;
    const int32_t descriptor_fd = toka::channel::descriptor_for(transport, qm_port_number);
    // A nonzero result means the command did not complete, so the header is not read for a status
    // and the caller gets a plain 1.
    if (TOKA_IssueIOCTL(descriptor_fd, d.opcode, d.subsystem, length, buffer, domain, port, transport,
                        qm_port_number) != 0)
        return 1;
    View header(buffer, kHeader);
    const uint8_t status = header.u8(response::kStatus);
    if (status == toka::channel::kStatusSuccess) return 0;
    const uint16_t additional = header.u16(response::kAdditionalStatus);
    pdebug(LOG_BACKEND, 3, "%s:IOCTL with opcode:0x%x subsystem:0x%x failed with status 0x%x\n", function,
           d.opcode, d.subsystem, status);
    pdebug(LOG_BACKEND, 3, "%s:Actual response length = %d\n", function,
           static_cast<int>(header.u32(response::kResponseLength)));
    pdebug(LOG_BACKEND, 3, "%s:Additional status = 0x%x\n", function, additional);
    // Opcode and subsystem go along with the two status values, so the mapping can take the
    // command into account.
    return TokaStatusFromIOCTLResponse(status, additional, d.opcode, d.subsystem);
}

// The flash write request and its command, as laid out in the payload.
namespace flash {
constexpr size_t kOperation = 0;
constexpr size_t kOperationType = 4;
constexpr size_t kLength = 8;  // the total length in the request, the chunk length in a command
constexpr size_t kOffset = 12;
constexpr size_t kData = 16;
constexpr uint32_t kChunk = 32768;
// 16 + 32768 + 4 = 32788, the length listed for ioctl_upgrade_flash in the command table.
constexpr uint32_t kPayload = 32788;  // header words, one chunk and 4 bytes that stay zero
constexpr uint32_t kOperationWrite = 2;
constexpr uint32_t kOperationWriteLast = 1;
constexpr uint32_t kOperationTypeAccepted = 23;
}  // namespace flash

}  // namespace

extern "C" {

uint32_t ioctl_get_available_personalities(uint32_t qm_port_number, toka::fw::personality_list &buffer,
                                           uint8_t domain, uint8_t port, uint32_t transport) {
    return personality_query(__func__, Id::ioctl_get_available_personalities, qm_port_number, buffer.data(),
                             descriptor(Id::ioctl_get_available_personalities).length, domain, port,
                             transport);
}

uint32_t ioctl_get_configured_personality(uint32_t qm_port_number, uint8_t *buffer, uint32_t length,
                                          uint8_t domain, uint8_t port, uint32_t transport) {
    return personality_query(__func__, Id::ioctl_get_configured_personality, qm_port_number, buffer, length,
                             domain, port, transport);
}

// The record is both request and reply. Unlike the personality queries, this returns the
// firmware's status unmapped.
uint32_t ioctl_get_flash_component_details(uint32_t qm_port_number, toka::fw::flash_component &record,
                                           uint8_t domain, uint8_t port, uint32_t transport) {
    const toka::ioctl::Descriptor &d = descriptor(Id::ioctl_get_flash_component_details);
    uint8_t buffer[kHeader + toka::fw::flash_component::kSize] = {};
    View command(buffer, sizeof(buffer));
    command.put_bytes(kHeader, record.data(), record.kSize);
    if (TOKA_IssueIOCTL(toka::channel::descriptor_for(transport, qm_port_number), d.opcode, d.subsystem,
                        d.length, buffer, domain, port, transport, qm_port_number) != 0)
        return 1;
    const uint8_t status = command.u8(response::kStatus);
    if (status == toka::channel::kStatusSuccess) {
        // Copied back on success only; after a failure the caller's record still holds its
        // request.
        command.get_bytes(kHeader, record.data(), record.kSize);
    } else {
        pdebug(LOG_BACKEND, 3, "%s:failed with status 0x%x additional status 0x%x\n", __func__, status,
               command.u16(response::kAdditionalStatus));
    }
    return status;
}

// Splits the component into chunks of at most 32768 bytes, sends each as its own command and stops
// at the first that fails. Returns 0 once all are accepted, otherwise the channel's result, a
// signature result or the raw firmware status.
uint32_t ioctl_upgrade_flash(uint32_t qm_port_number, const void *request_record, uint32_t request_size,
                             uint8_t domain, uint8_t port, uint32_t transport, uint8_t offset_flag) {
    const toka::ioctl::Descriptor &d = descriptor(Id::ioctl_upgrade_flash);
    // The cast only satisfies View's constructor; the request is read and never written.
    View request(const_cast<void *>(request_record), request_size);
    const uint32_t operation_type = request.u32(flash::kOperationType);
    const uint32_t total = request.u32(flash::kLength);
    const uint32_t start_offset = request.u32(flash::kOffset);
    // total comes from the request itself, so it is checked against the real size before any copy:
    // a request of 1016 bytes can carry at most 1000 bytes of data after its 16 bytes of words.
    if (!request.ok() || !request.fits(flash::kData, total)) {
        pdebug(LOG_BACKEND, 3, "%s:image component of %u bytes does not fit its request of %u bytes\n",
               __func__, total, request_size);
        return 1;
    }
    // An empty component succeeds without a command being sent or the payload buffer being taken.
    if (total == 0) return 0;

    // The command goes in place, its header in front of the payload: each chunk is copied once, from the
    // request into the payload, and zeros are written only where the chunk does not reach.
    uint8_t *buffer = toka::channel::payload_buffer(flash::kPayload);
    if (buffer == nullptr) {
        pdebug(LOG_BACKEND, 3, "%s:ERROR: Unable to allocate memory for the FlashROM command.\n", __func__);
        return 1;
    }
    const int32_t descriptor_fd = toka::channel::descriptor_for(transport, qm_port_number);
    // Both views cover the same memory: command starts kHeader bytes before the payload, in the
    // room that payload_buffer leaves there, and serves to read the reply's status.
    View command(buffer - kHeader, kHeader + flash::kPayload);
    View payload(buffer, flash::kPayload);
    uint32_t sent = 0;
    uint32_t result = 0;
    while (sent < total) {
        const uint32_t chunk = total - sent < flash::kChunk ? total - sent : flash::kChunk;
        // A total of 70000 goes out as 32768, 32768 and 4464 bytes with operations 2, 2 and 1; a
        // total of 32768 is a single chunk that is already the last.
        const bool last = sent + chunk == total;
        payload.put_u32(flash::kOperation, last ? flash::kOperationWriteLast : flash::kOperationWrite);
        payload.put_u32(flash::kOperationType, operation_type);
        payload.put_u32(flash::kLength, chunk);
        // With offset_flag zero every chunk carries the request's own offset. Otherwise the offset
        // advances with the data: from a start of 0x1000, the second chunk goes to 0x9000.
        uint32_t offset = start_offset;
        if (offset_flag) {
            offset = start_offset + sent;
            pdebug(LOG_BACKEND, 6, "%s:offset = %x\n", __func__, offset);
        }
        payload.put_u32(flash::kOffset, offset);
        payload.put_bytes(flash::kData, request.data() + flash::kData + sent, chunk);
        // The full kPayload is sent even for a short chunk, so the tail must be cleared or bytes
        // of the previous chunk would go with it. A chunk of 4464 bytes leaves 28308 to zero, a
        // full one leaves 4.
        payload.fill(flash::kData + chunk, 0, flash::kPayload - flash::kData - chunk);

        const uint32_t channel =
            toka::channel::issue_in_place(descriptor_fd, d.opcode, d.subsystem, flash::kPayload, buffer,
                                          domain, port, transport, qm_port_number);
        if (channel != 0) {
            // The channel's own result is passed on here, and the header is not consulted.
            result = channel;
            break;
        }
        const uint8_t status = command.u8(response::kStatus);
        const uint16_t additional = command.u16(response::kAdditionalStatus);
        if (status == toka::channel::kStatusSuccess) {
            // Only an accepted chunk advances sent, and result keeps its initial 0 until the loop
            // ends.
            sent += chunk;
            continue;
        }
        // The firmware accepts a component with a warning only once it has the whole of it.
        if (status == 1 && additional == 77 && operation_type == flash::kOperationTypeAccepted && last) {
            // The same warning on an earlier chunk, or with another operation type, falls through
            // to the last branch and is returned as status 1.
            result = 0;
        } else if (status == 23 && additional == 87) {
            result = toka::fw::result::kMissingSignature;
        } else if (status == 23 && additional == 86) {
            result = toka::fw::result::kInvalidSignature;
        } else {
            pdebug(LOG_BACKEND, 3, "%s:Error in Writing ROM. status = %d and Addstatus = %d\n", __func__,
                   status, additional);
            // The additional status reaches the log only; the caller sees the bare status.
            result = status;
        }
        break;
    }
    // Every exit after the buffer was obtained comes through here, which is why the loop leaves by
    // break; a return inside it would skip the release.
    toka::channel::release_payload_buffer(buffer);
    return result;
}

}  // extern "C"
