#include "firmware/channel.h"

#include <cerrno>
#include <cstring>

#include "engine/log.h"
#include "engine/node.h"
#include "firmware/codec.h"
#include "firmware/devices.h"
#include "firmware/state.h"
#include "firmware/status_map.h"
#include "host/host.h"

namespace toka::channel {

namespace {

constexpr uint8_t kOpcodeLoopbackOrDhcpRelease = 0x12;

void log_header(const char *function, int32_t os_handle, codec::View header) {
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
    return error == EIO ? 295 : 1;
}

// The NIC device: the command goes inside the signature wrapper, after a fresh listing of the NIC
// functions, and the device is closed again afterwards.
uint32_t issue_on_nic(uint8_t *buffer, uint32_t request_length, uint32_t qm_port_number) {
    const uint32_t wrapper_length = request_length + kHeaderSize + nic_wrapper::kOverhead;
    auto *wrapper = static_cast<uint8_t *>(toka_dmalloc(wrapper_length));
    if (wrapper == nullptr) {
        pdebug(LOG_BACKEND, 3, "%s:Failed to allocate pnicioctlbuffer\n", "TOKA_IssueIOCTL");
        return 1;
    }
    codec::View w(wrapper, wrapper_length);
    const nic_pci_loc &location = toka_glob.nic_pci_location[qm_port_number];
    w.put_bytes(nic_wrapper::kSignature, nic_wrapper::kSignatureText, nic_wrapper::kSignatureLength);
    w.put_u16(nic_wrapper::kMagic, nic_wrapper::kMagicValue);
    w.put_u8(nic_wrapper::kBus, location.bus);
    w.put_u8(nic_wrapper::kDevice, location.device);
    w.put_u8(nic_wrapper::kFunction, location.function);
    w.put_bytes(nic_wrapper::kHeader, buffer, request_length + kHeaderSize);

    if (refresh_toka_hierarchy() != 0) {
        toka_dfree(wrapper);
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
    // Only bytes the driver wrote go back: after a failure the caller's buffer stays as it was.
    if (result == 0) w.get_bytes(nic_wrapper::kHeader, buffer, request_length + kHeaderSize);
    toka_dfree(wrapper);
    os_put_nic_port_instances(toka_glob.nic_oshandle, TOKA_MAX_DEVICES);
    if (result != 0) {
        log_driver_failure("TOKA_IssueIOCTL", result, error);
        return driver_failure(error);
    }
    return 0;
}

}  // namespace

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
    pdebug(LOG_BACKEND, 6, "%s:before getting OsHandle=%d\n", __func__, os_handle);
    if (transport != TRANSPORT_ISCSI && transport != TRANSPORT_NIC) {
        log_driver_failure(__func__, -1, errno);
        return 1;
    }
    if (buffer == nullptr || request_length > kMaxPayload) return 1;
    if (!toka_valid_device_index(transport, qm_port_number)) {
        pdebug(LOG_BACKEND, 3, "%s:no open device for index %u on transport %u\n", __func__, qm_port_number,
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
    pdebug(LOG_BACKEND, 6, "%s:toka_glob.pf_number = 0x%x\n", __func__, toka_glob.pf_number);
    if (toka_glob.pf_number > 0) {
        uint16_t word = header.u16(request::kFunctionWord);
        word = static_cast<uint16_t>((word & ~request::kPfNumberMask) |
                                     (static_cast<uint16_t>(toka_glob.pf_number) & request::kPfNumberMask));
        header.put_u16(request::kFunctionWord, word);
    }
    log_header(__func__, os_handle, header);

    if (transport == TRANSPORT_NIC) return issue_on_nic(buffer, request_length, qm_port_number);

    if (os_handle < 0) return 1;
    errno = 0;
    int result = host::devices().ioctl(os_handle, kIscsiCommandRequest, buffer, request_length + kHeaderSize);
    int error = errno;
    if (result != 0) {
        log_driver_failure(__func__, result, error);
        return driver_failure(error);
    }
    return 0;
}

namespace {

// The common part of a command and a size query: allocate, copy in, issue. The buffer is returned to
// the caller, who releases it; nullptr when nothing came back from the firmware.
uint8_t *run_command(const char *function, uint32_t qm_port_number, uint8_t opcode, uint8_t subsystem,
                     uint32_t payload_length, uint16_t buffer_length, const void *payload, uint8_t domain,
                     uint8_t port, uint32_t transport, bool is_size_query) {
    if (transport != TRANSPORT_ISCSI && transport != TRANSPORT_NIC) return nullptr;
    const int32_t descriptor = descriptor_for(transport, qm_port_number);
    if (payload_length > kMaxPayload || buffer_length < payload_length + kHeaderSize) {
        pdebug(LOG_BACKEND, 3, "%s:payload of %u bytes does not fit a buffer of %u bytes\n", function,
               payload_length, buffer_length);
        return nullptr;
    }
    if (!is_size_query) pdebug(LOG_BACKEND, 5, "%s:oshandle is %d\n", function, descriptor);
    auto *buffer = static_cast<uint8_t *>(toka_dmalloc(buffer_length));
    if (buffer == nullptr) {
        if (is_size_query) pdebug(LOG_BACKEND, 3, "%s:Failed to Allocate memory\n", function);
        return nullptr;
    }
    // Zero wherever the payload does not go: the header and what follows the payload.
    const uint32_t copied = payload != nullptr ? payload_length : 0;
    std::memset(buffer, 0, kHeaderSize);
    if (copied != 0) std::memcpy(buffer + kHeaderSize, payload, copied);
    std::memset(buffer + kHeaderSize + copied, 0, buffer_length - kHeaderSize - copied);
    if (TOKA_IssueIOCTL(descriptor, opcode, subsystem, payload_length, buffer, domain, port, transport,
                        qm_port_number) != 0) {
        toka_dfree(buffer);
        return nullptr;
    }
    return buffer;
}

}  // namespace

extern "C" uint32_t TOKA_prepare_mailbox_cmd(uint32_t qm_port_number, uint8_t opcode, uint8_t subsystem,
                                             uint32_t payload_length, uint16_t buffer_length, void *payload,
                                             uint8_t copy_back, uint8_t domain, uint8_t port,
                                             uint32_t transport) {
    uint8_t *buffer = run_command(__func__, qm_port_number, opcode, subsystem, payload_length, buffer_length,
                                  payload, domain, port, transport, false);
    if (buffer == nullptr) return 1;
    codec::View command(buffer, buffer_length);
    // Before the status is looked at: a failing command leaves the reply area in the payload too.
    if (copy_back != 0 && payload != nullptr) command.get_bytes(kHeaderSize, payload, payload_length);
    const uint8_t status = command.u8(response::kStatus);
    if (status == kStatusSuccess) {
        toka_dfree(buffer);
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
    toka_dfree(buffer);
    return TokaStatusFromIOCTLResponse(status, additional, opcode, subsystem);
}

extern "C" uint32_t TOKA_get_mailbox_cmd_size(uint32_t qm_port_number, uint8_t opcode, uint8_t subsystem,
                                              uint16_t payload_length, uint16_t buffer_length, void *payload,
                                              uint16_t *response_length, uint8_t domain, uint8_t port,
                                              uint32_t transport) {
    uint8_t *buffer = run_command(__func__, qm_port_number, opcode, subsystem, payload_length, buffer_length,
                                  payload, domain, port, transport, true);
    if (buffer == nullptr) return 1;
    codec::View command(buffer, buffer_length);
    const uint8_t status = command.u8(response::kStatus);
    if (status == kStatusSuccess || status == kStatusReplyLonger) {
        const uint32_t full_length = command.u32(response::kResponseLength);
        if (payload != nullptr) command.get_bytes(kHeaderSize, payload, payload_length);
        toka_dfree(buffer);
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
    toka_dfree(buffer);
    return TokaStatusFromIOCTLResponse(status, additional, opcode, subsystem);
}
