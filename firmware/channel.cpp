#include "firmware/channel.h"

#include <cerrno>
#include <cstring>

#include "engine/log.h"
#include "engine/node.h"
#include "firmware/codec.h"
#include "firmware/devices.h"
#include "firmware/results.h"
#include "firmware/state.h"
#include "firmware/status_map.h"
#include "host/host.h"

namespace toka::channel {

namespace {

constexpr uint8_t kOpcodeLoopbackOrDhcpRelease = 0x12;

void log_header(const char *function, int32_t os_handle, codec::View header) {
    if (!pdebug_wanted(LOG_BACKEND, 6)) return;
    uint16_t word = header.u16(request::kFunctionWord);
    pdebug(
        LOG_BACKEND, 6,
        "%s:IOCTL HEADER DUMP\n OsHandle = %d\n PageCode = 0x%x\n request_length = %u\n Timeout = %u\n"
        " subsystem = 0x%x\n domain = %u\n version = %u\n port_number = %u\n pfnumber = %u\n vfnumber = %u\n"
        " vhnumber = %u\n",
        function, os_handle, header.u8(request::kPageCode), header.u32(request::kRequestLength),
        header.u32(request::kTimeout), header.u8(request::kSubsystem), header.u8(request::kDomain),
        header.u8(request::kVersion), header.u8(request::kPortNumber), word & request::kPfNumberMask,
        header.u8(request::kVfNumber), word >> 10);
}

void log_driver_failure(const char *function, int result, int error) {
    pdebug(LOG_BACKEND, 3, "%s:Unable to process command ioctl_result = %d errno = %d err_str = %s\n",
           function, result, error, strerror(error));
}

uint32_t driver_failure(int error) {
    return error == EIO ? toka::fw::result::kDeviceIoError : toka::fw::result::kFailed;
}

// The NIC device: the command goes inside the signature wrapper, after a fresh listing of the NIC
// functions, and the device is closed again afterwards. With `room_in_front` the wrapper's own bytes
// are written in front of the request header, into room the buffer's owner keeps for them, and the
// command is sent in place; otherwise the wrapper is a block of its own that the command is copied into
// and its reply out of.
uint32_t issue_on_nic(uint8_t *buffer, uint32_t request_length, uint32_t qm_port_number, bool room_in_front) {
    const uint32_t wrapper_length = request_length + kHeaderSize + nic_wrapper::kOverhead;
    uint8_t *wrapper = buffer - nic_wrapper::kOverhead;
    if (!room_in_front) {
        wrapper = static_cast<uint8_t *>(toka_dmalloc(wrapper_length));
        if (wrapper == nullptr) {
            pdebug(LOG_BACKEND, 3, "%s:Failed to allocate pnicioctlbuffer\n", "TOKA_IssueIOCTL");
            return 1;
        }
    }
    codec::View w(wrapper, wrapper_length);
    const nic_pci_loc &location = toka_glob.nic_pci_location[qm_port_number];
    w.put_bytes(nic_wrapper::kSignature, nic_wrapper::kSignatureText, nic_wrapper::kSignatureLength);
    w.put_u16(nic_wrapper::kMagic, nic_wrapper::kMagicValue);
    w.put_u8(nic_wrapper::kBus, location.bus);
    w.put_u8(nic_wrapper::kDevice, location.device);
    w.put_u8(nic_wrapper::kFunction, location.function);
    if (!room_in_front) w.put_bytes(nic_wrapper::kHeader, buffer, request_length + kHeaderSize);

    if (refresh_toka_hierarchy() != 0) {
        if (!room_in_front) toka_dfree(wrapper);
        return 1;
    }
    const int fd = toka_glob.nic_oshandle[0];
    int result = -1;
    int error = EBADF;
    if (fd >= 0) {
        errno = 0;
        result = host::devices().ioctl(fd, kNicCommandRequest, wrapper, wrapper_length);
        error = errno;
    }
    if (!room_in_front) {
        // Only bytes the driver wrote go back: after a failure the caller's buffer stays as it was.
        if (result == 0) w.get_bytes(nic_wrapper::kHeader, buffer, request_length + kHeaderSize);
        toka_dfree(wrapper);
    }
    os_put_nic_port_instances(toka_glob.nic_oshandle, TOKA_MAX_DEVICES);
    if (result != 0) {
        log_driver_failure("TOKA_IssueIOCTL", result, error);
        return driver_failure(error);
    }
    return 0;
}

// Fills the request header of the command at `buffer` and performs the driver call (TOKA_IssueIOCTL);
// `room_in_front` as for issue_on_nic.
uint32_t issue(int32_t os_handle, uint8_t opcode, uint8_t subsystem, uint32_t request_length, uint8_t *buffer,
               uint8_t domain, uint8_t port, uint32_t transport, uint32_t qm_port_number,
               bool room_in_front) {
    static constexpr char kFunction[] = "TOKA_IssueIOCTL";
    const bool traced = pdebug_wanted(LOG_BACKEND, 6);
    if (traced) pdebug(LOG_BACKEND, 6, "%s:before getting OsHandle=%d\n", kFunction, os_handle);
    if (transport != TRANSPORT_ISCSI && transport != TRANSPORT_NIC) {
        log_driver_failure(kFunction, -1, errno);
        return 1;
    }
    if (buffer == nullptr || request_length > kMaxPayload) return 1;
    if (!toka_valid_device_index(transport, qm_port_number)) {
        pdebug(LOG_BACKEND, 3, "%s:no open device for index %u on transport %u\n", kFunction, qm_port_number,
               transport);
        return 1;
    }

    codec::View header(buffer, kHeaderSize);
    header.put_u8(request::kPageCode, opcode);
    header.put_u32(request::kTimeout, timeout_for(opcode, subsystem, transport));
    header.put_u8(request::kVersion, toka_glob.cmd_version == 1 ? 1 : 0);
    header.put_u32(request::kRequestLength, request_length);
    header.put_u8(request::kDomain, domain);
    header.put_u8(request::kSubsystem, subsystem);
    header.put_u8(request::kPortNumber, port);
    if (traced) pdebug(LOG_BACKEND, 6, "%s:toka_glob.pf_number = 0x%x\n", kFunction, toka_glob.pf_number);
    if (toka_glob.pf_number > 0) {
        uint16_t word = header.u16(request::kFunctionWord);
        word = static_cast<uint16_t>((word & ~request::kPfNumberMask) |
                                     (static_cast<uint16_t>(toka_glob.pf_number) & request::kPfNumberMask));
        header.put_u16(request::kFunctionWord, word);
    }
    log_header(kFunction, os_handle, header);

    if (transport == TRANSPORT_NIC)
        return issue_on_nic(buffer, request_length, qm_port_number, room_in_front);

    if (os_handle < 0) return 1;
    errno = 0;
    int result = host::devices().ioctl(os_handle, kIscsiCommandRequest, buffer, request_length + kHeaderSize);
    int error = errno;
    if (result != 0) {
        log_driver_failure(kFunction, result, error);
        return driver_failure(error);
    }
    return 0;
}

// ---- payload buffers ------------------------------------------------------------------------------------
// The payload stands this far into its block: room for the NIC wrapper and the request header in front of
// it, and the payload aligned as the allocator's blocks are.
constexpr uint32_t kRoom = 48;
static_assert(kRoom >= nic_wrapper::kOverhead + kHeaderSize && kRoom % 16 == 0);

// The payload buffers alive, so that a command can tell one from any other payload. A handful are alive
// at once; one beyond the table still works, it is only sent by copy.
struct LiveBuffer {
    const uint8_t *payload;
    uint32_t capacity;
};
constexpr int kLiveSlots = 16;
LiveBuffer live_buffers[kLiveSlots] = {};
int live_count = 0;

// Whether the payload is a payload buffer alive that holds `length` bytes.
bool is_payload_buffer(const void *payload, uint32_t length) {
    for (int i = 0; i < live_count; ++i) {
        if (live_buffers[i].payload == payload) return live_buffers[i].capacity >= length;
    }
    return false;
}

}  // namespace

uint8_t *payload_buffer(uint32_t capacity) {
    if (capacity > UINT32_MAX - kRoom) return nullptr;
    auto *block = static_cast<uint8_t *>(toka_dmalloc(capacity + kRoom));
    if (block == nullptr) return nullptr;
    uint8_t *payload = block + kRoom;
    if (live_count < kLiveSlots) live_buffers[live_count++] = {payload, capacity};
    return payload;
}

void release_payload_buffer(uint8_t *payload) {
    if (payload == nullptr) return;
    for (int i = 0; i < live_count; ++i) {
        if (live_buffers[i].payload == payload) {
            live_buffers[i] = live_buffers[--live_count];
            break;
        }
    }
    toka_dfree(payload - kRoom);
}

uint32_t issue_in_place(int32_t os_handle, uint8_t opcode, uint8_t subsystem, uint32_t request_length,
                        uint8_t *payload, uint8_t domain, uint8_t port, uint32_t transport,
                        uint32_t qm_port_number) {
    if (!is_payload_buffer(payload, request_length)) return 1;
    uint8_t *header = payload - kHeaderSize;
    std::memset(header, 0, kHeaderSize);
    return issue(os_handle, opcode, subsystem, request_length, header, domain, port, transport,
                 qm_port_number, true);
}

uint32_t timeout_for(uint8_t opcode, uint8_t subsystem, uint32_t transport) {
    if (opcode == kOpcodeLoopbackOrDhcpRelease) return subsystem == FW_SUB_ISCSI_NET ? 20 : 11;
    return transport == TRANSPORT_NIC ? 30 : 120;
}

int32_t descriptor_for(uint32_t transport, uint32_t qm_port_number) {
    if (!toka_valid_device_index(transport, qm_port_number)) return -1;
    if (transport == TRANSPORT_ISCSI) return toka_glob.iscsi_oshandle[qm_port_number - 1];
    return toka_glob.nic_oshandle[0];
}

uint32_t send(uint32_t qm_port_number, uint8_t opcode, uint8_t subsystem, void *payload, uint32_t length,
              uint8_t copy_back, uint8_t domain, uint8_t port, uint32_t transport) {
    if (length > kMaxPayload) {
        pdebug(LOG_BACKEND, 3,
               "%s:payload of %u bytes for opcode 0x%x subsystem 0x%x is more than a command carries\n",
               __func__, length, opcode, subsystem);
        return 1;
    }
    return TOKA_prepare_mailbox_cmd(qm_port_number, opcode, subsystem, length,
                                    static_cast<uint16_t>(length + kHeaderSize), payload, copy_back, domain,
                                    port, transport);
}

uint32_t size_query(uint32_t qm_port_number, uint8_t opcode, uint8_t subsystem, void *probe, uint32_t length,
                    uint16_t *response_length, uint8_t domain, uint8_t port, uint32_t transport) {
    if (length > kMaxPayload) return 1;
    return TOKA_get_mailbox_cmd_size(qm_port_number, opcode, subsystem, static_cast<uint16_t>(length),
                                     static_cast<uint16_t>(length + kHeaderSize), probe, response_length,
                                     domain, port, transport);
}

}  // namespace toka::channel

using namespace toka;
using namespace toka::channel;

extern "C" uint32_t TOKA_IssueIOCTL(int32_t os_handle, uint8_t opcode, uint8_t subsystem,
                                    uint32_t request_length, uint8_t *buffer, uint8_t domain, uint8_t port,
                                    uint32_t transport, uint32_t qm_port_number) {
    return issue(os_handle, opcode, subsystem, request_length, buffer, domain, port, transport,
                 qm_port_number, false);
}

namespace {

// Where one command travels: the request header with the payload behind it, in front of the caller's own
// payload when that is a payload buffer, else in a block of the channel's own (with the NIC wrapper's
// room in front on the NIC device), which the payload is copied into and the reply out of.
struct CommandBytes {
    uint8_t *header = nullptr;
    uint8_t *block = nullptr;  // the channel's own block; NULL when the command is sent in place
    bool in_place() const { return block == nullptr; }
};

void release(CommandBytes &c) {
    if (c.block != nullptr) toka_dfree(c.block);
    c = {};
}

// The common part of a command and a size query: the bytes of the command, filled and issued. False when
// nothing came back from the firmware; nothing is left to release then. A payload buffer is sent in
// place when the caller takes the reply back in any case (a copy-back, never a size query, which leaves
// the payload untouched when the command fails).
bool run_command(const char *function, uint32_t qm_port_number, uint8_t opcode, uint8_t subsystem,
                 uint32_t payload_length, uint16_t buffer_length, void *payload, uint8_t domain, uint8_t port,
                 uint32_t transport, bool is_size_query, bool reply_taken_back, CommandBytes *out) {
    if (transport != TRANSPORT_ISCSI && transport != TRANSPORT_NIC) return false;
    const int32_t descriptor = descriptor_for(transport, qm_port_number);
    if (payload_length > kMaxPayload || buffer_length < payload_length + kHeaderSize) {
        pdebug(LOG_BACKEND, 3, "%s:payload of %u bytes does not fit a buffer of %u bytes\n", function,
               payload_length, buffer_length);
        return false;
    }
    if (!is_size_query && pdebug_wanted(LOG_BACKEND, 5))
        pdebug(LOG_BACKEND, 5, "%s:oshandle is %d\n", function, descriptor);
    CommandBytes c;
    const bool in_place =
        reply_taken_back && payload != nullptr && is_payload_buffer(payload, payload_length);
    if (in_place) {
        c.header = static_cast<uint8_t *>(payload) - kHeaderSize;
    } else {
        // The command buffer, with the NIC wrapper's room in front where the command goes to the NIC device.
        const uint32_t room = transport == TRANSPORT_NIC ? nic_wrapper::kOverhead : 0;
        c.block = static_cast<uint8_t *>(toka_dmalloc(buffer_length + room));
        if (c.block == nullptr) {
            if (is_size_query) pdebug(LOG_BACKEND, 3, "%s:Failed to Allocate memory\n", function);
            return false;
        }
        c.header = c.block + room;
        // Zero wherever the payload does not go: what follows it.
        const uint32_t copied = payload != nullptr ? payload_length : 0;
        if (copied != 0) std::memcpy(c.header + kHeaderSize, payload, copied);
        std::memset(c.header + kHeaderSize + copied, 0, buffer_length - kHeaderSize - copied);
    }
    // The fields the channel never writes go as zeros.
    std::memset(c.header, 0, kHeaderSize);
    if (issue(descriptor, opcode, subsystem, payload_length, c.header, domain, port, transport,
              qm_port_number, true) != 0) {
        release(c);
        return false;
    }
    *out = c;
    return true;
}

}  // namespace

extern "C" uint32_t TOKA_prepare_mailbox_cmd(uint32_t qm_port_number, uint8_t opcode, uint8_t subsystem,
                                             uint32_t payload_length, uint16_t buffer_length, void *payload,
                                             uint8_t copy_back, uint8_t domain, uint8_t port,
                                             uint32_t transport) {
    CommandBytes c;
    if (!run_command(__func__, qm_port_number, opcode, subsystem, payload_length, buffer_length, payload,
                     domain, port, transport, false, copy_back != 0, &c))
        return 1;
    codec::View command(c.header, kHeaderSize + payload_length);
    // Before the status is looked at: a failing command leaves the reply area in the payload too.
    if (copy_back != 0 && payload != nullptr && !c.in_place())
        command.get_bytes(kHeaderSize, payload, payload_length);
    const uint8_t status = command.u8(response::kStatus);
    if (status == kStatusSuccess) {
        release(c);
        return 0;
    }
    const uint16_t additional = command.u16(response::kAdditionalStatus);
    if (additional != kQuietAdditionalStatus) {
        pdebug(LOG_BACKEND, 3, "%s:The IOCTL with opcode:0x%x subsystem:0x%x failed with status 0x%x\n",
               __func__, opcode, subsystem, status);
        pdebug(LOG_BACKEND, 3, "%s:actual response length is %d\n", __func__,
               static_cast<int>(command.u32(response::kResponseLength)));
        pdebug(LOG_BACKEND, 3, "%s:additional status is:0x%x\n", __func__, additional);
    }
    release(c);
    return TokaStatusFromIOCTLResponse(status, additional, opcode, subsystem);
}

extern "C" uint32_t TOKA_get_mailbox_cmd_size(uint32_t qm_port_number, uint8_t opcode, uint8_t subsystem,
                                              uint16_t payload_length, uint16_t buffer_length, void *payload,
                                              uint16_t *response_length, uint8_t domain, uint8_t port,
                                              uint32_t transport) {
    CommandBytes c;
    if (!run_command(__func__, qm_port_number, opcode, subsystem, payload_length, buffer_length, payload,
                     domain, port, transport, true, false, &c))
        return 1;
    codec::View command(c.header, kHeaderSize + payload_length);
    const uint8_t status = command.u8(response::kStatus);
    if (status == kStatusSuccess || status == kStatusReplyLonger) {
        const uint32_t full_length = command.u32(response::kResponseLength);
        if (payload != nullptr) command.get_bytes(kHeaderSize, payload, payload_length);
        release(c);
        // A length the channel could not carry is no size the caller can allocate and send.
        if (full_length > kMaxPayload) {
            pdebug(LOG_BACKEND, 3, "%s: reply length %u for opcode 0x%x subsystem 0x%x is beyond a command\n",
                   __func__, full_length, opcode, subsystem);
            return 1;
        }
        if (response_length != nullptr) *response_length = static_cast<uint16_t>(full_length);
        return 0;
    }
    const uint16_t additional = command.u16(response::kAdditionalStatus);
    if (additional != kQuietAdditionalStatus) {
        pdebug(LOG_BACKEND, 3, "%s: The IOCTL with opcode: 0x%x subsystem: 0x%x failed with status 0x%x\n",
               __func__, opcode, subsystem, status);
        pdebug(LOG_BACKEND, 3, "%s: Additional status 0x%x\n", __func__, additional);
    }
    release(c);
    return TokaStatusFromIOCTLResponse(status, additional, opcode, subsystem);
}
