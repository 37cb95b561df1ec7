// The firmware command channel: a 16-byte request header in front of the payload, handed in place to
// an iSCSI port device or, inside the signature wrapper, to the NIC control device; the driver writes
// the response header and the reply into the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace toka::channel {

// Request_Header, as sent.
namespace request {
constexpr size_t kPageCode = 0;
constexpr size_t kSubsystem = 1;
constexpr size_t kPortNumber = 2;
constexpr size_t kDomain = 3;
constexpr size_t kTimeout = 4;        // u32
constexpr size_t kRequestLength = 8;  // u32, payload bytes
constexpr size_t kVersion = 12;
constexpr size_t kVfNumber = 13;
constexpr size_t kFunctionWord = 14;  // u16: pfnumber bits 0-9, vhnumber bits 10-15
constexpr uint16_t kPfNumberMask = 0x03FF;
}  // namespace request

// Response_Header: the same bytes after the driver returned.
namespace response {
constexpr size_t kStatus = 4;
constexpr size_t kAdditionalStatus = 5;  // u16 at an odd offset
constexpr size_t kResponseLength = 12;   // u32
}  // namespace response

// pnicioctlbuffer, the NIC device's wrapper around one command.
namespace nic_wrapper {
constexpr size_t kSignature = 0;
constexpr size_t kSignatureLength = 16;
constexpr char kSignatureText[] = "PELLINGWORTHS CO";  // without its NUL on the wire
constexpr size_t kMagic = 16;                          // u16
constexpr uint16_t kMagicValue = 0x5052;
constexpr size_t kBus = 18;
constexpr size_t kDevice = 19;
constexpr size_t kFunction = 20;
constexpr size_t kHeader = 21;
constexpr size_t kOverhead = 21;  // wrapper bytes in front of the request header
}  // namespace nic_wrapper

constexpr uint32_t kHeaderSize = 16;
// The largest payload one command carries: the command buffer's length is a 16-bit quantity.
constexpr uint32_t kMaxPayload = 0xFFFFu - kHeaderSize;

// Driver requests.
constexpr unsigned long kIscsiCommandRequest = 0x4580;
constexpr unsigned long kNicCommandRequest = 5;

// Firmware status bytes the channel itself looks at.
constexpr uint8_t kStatusSuccess = 0;
constexpr uint8_t kStatusReplyLonger = 4;        // size queries: the reply is longer than the payload area
constexpr uint16_t kQuietAdditionalStatus = 23;  // the firmware's own "link down": not worth a log line

// The Timeout a command carries.
uint32_t timeout_for(uint8_t opcode, uint8_t subsystem, uint32_t transport);

// Sends one command through TOKA_prepare_mailbox_cmd with a payload length that is checked, not cut:
// a payload the channel cannot carry is refused with 1 before anything is allocated or sent.
uint32_t send(uint32_t qm_port_number, uint8_t opcode, uint8_t subsystem, void *payload, uint32_t length,
              uint8_t copy_back, uint8_t domain, uint8_t port, uint32_t transport);
// The same for a size query through TOKA_get_mailbox_cmd_size.
uint32_t size_query(uint32_t qm_port_number, uint8_t opcode, uint8_t subsystem, void *probe, uint32_t length,
                    uint16_t *response_length, uint8_t domain, uint8_t port, uint32_t transport);

// The descriptor of an open device of the transport for the device index, -1 when there is none.
int32_t descriptor_for(uint32_t transport, uint32_t qm_port_number);

// A payload buffer: `capacity` bytes from the counted allocator, not initialised, with room in front for
// the request header and the NIC wrapper. A command that takes its reply back into such a buffer is sent
// in place: the header (and on the NIC device the wrapper) is written in front of the payload and the
// driver writes the reply over it, so nothing is copied in or out. NULL when there is no memory.
uint8_t *payload_buffer(uint32_t capacity);
void release_payload_buffer(uint8_t *payload);
// TOKA_IssueIOCTL for a command whose payload is a payload buffer: the header (zeroed, then filled) and
// on the NIC device the wrapper go in front of the payload, and the command is sent in place. The
// results are TOKA_IssueIOCTL's; the response header is read at payload - kHeaderSize.
uint32_t issue_in_place(int32_t os_handle, uint8_t opcode, uint8_t subsystem, uint32_t request_length,
                        uint8_t *payload, uint8_t domain, uint8_t port, uint32_t transport,
                        uint32_t qm_port_number);

}  // namespace toka::channel

extern "C" {
// Fills the header of a command buffer the caller owns (request_length + 16 bytes, payload at byte 16)
// and performs the driver call. 0 when the driver ran the command (the firmware status is then in the
// header), 295 when the iSCSI device failed with EIO, 1 for every other failure, nothing sent.
uint32_t TOKA_IssueIOCTL(int32_t os_handle, uint8_t opcode, uint8_t subsystem, uint32_t request_length,
                         uint8_t *buffer, uint8_t domain, uint8_t port, uint32_t transport,
                         uint32_t qm_port_number);
// Runs one command: 0 for firmware status 0, 1 for a channel failure, otherwise the mapped status. A
// non-zero copy-back flag copies the reply area back into the payload also when the status is a failure.
uint32_t TOKA_prepare_mailbox_cmd(uint32_t qm_port_number, uint8_t opcode, uint8_t subsystem,
                                  uint32_t payload_length, uint16_t buffer_length, void *payload,
                                  uint8_t copy_back, uint8_t domain, uint8_t port, uint32_t transport);
// Runs a size query: 0 for firmware status 0 or 4, storing the reply's full length; 1 for a channel
// failure or a length the channel could not carry; otherwise the mapped status.
uint32_t TOKA_get_mailbox_cmd_size(uint32_t qm_port_number, uint8_t opcode, uint8_t subsystem,
                                   uint16_t payload_length, uint16_t buffer_length, void *payload,
                                   uint16_t *response_length, uint8_t domain, uint8_t port,
                                   uint32_t transport);
}
