// The firmware command wrappers: one function per command, named ioctl_ and what the command does.
//
// A wrapper fixes the command's opcode, subsystem, payload length and copy-back flag (firmware/ioctl_table.h)
// and runs it through the channel. The record passed is both request and reply: a wrapper with a
// copy-back flag leaves the firmware's reply in it, for write commands too and whatever the status.
// Result: 0, 1 for a channel failure, or the library status mapped from the firmware status, named in
// firmware/results.h.
//
// Arguments, in this order:
//   qm_port_number  device index of the physical function the command is for
//   payload         the request record, which receives the reply: for a fixed-size command its record
//                   type (firmware/records.h), for a caller-sized one its bytes
//   length          only for caller-sized commands: the record's length in bytes (at most 65,519)
//   domain, port    domainid and phba_port of the addressed node, written into the request header
//   transport       for commands whose transport the caller decides (1 iSCSI port device, 2 NIC device)
//   adapter         instead of the transport for adapter-wide commands: the adapter instance, whose
//                   protocol mask decides the device
// Size queries take (qm_port_number, probe, response length out, domain, port[, adapter]) and store the
// full reply length when the firmware answers status 0 or 4.
#pragma once

#include <cstdint>

#include "firmware/ioctl_table.h"
#include "firmware/records.h"
#include "firmware/results.h"

// clang-format off
#define TOKA_IOCTL_ARGS_FIXED_CALLER(record) uint32_t qm_port_number, toka::fw::record &payload, uint8_t domain, uint8_t port, uint32_t transport
#define TOKA_IOCTL_ARGS_FIXED_ADAPTER(record) uint32_t qm_port_number, toka::fw::record &payload, uint8_t domain, uint8_t port, int32_t adapter
#define TOKA_IOCTL_ARGS_FIXED_ISCSI(record) uint32_t qm_port_number, toka::fw::record &payload, uint8_t domain, uint8_t port
#define TOKA_IOCTL_ARGS_FIXED_NIC(record) uint32_t qm_port_number, toka::fw::record &payload, uint8_t domain, uint8_t port
#define TOKA_IOCTL_ARGS_SIZED_CALLER(record) uint32_t qm_port_number, void *payload, uint32_t length, uint8_t domain, uint8_t port, uint32_t transport
#define TOKA_IOCTL_ARGS_SIZED_ADAPTER(record) uint32_t qm_port_number, void *payload, uint32_t length, uint8_t domain, uint8_t port, int32_t adapter
#define TOKA_IOCTL_ARGS_SIZED_ISCSI(record) uint32_t qm_port_number, void *payload, uint32_t length, uint8_t domain, uint8_t port
#define TOKA_IOCTL_ARGS_SIZED_NIC(record) uint32_t qm_port_number, void *payload, uint32_t length, uint8_t domain, uint8_t port
#define TOKA_IOCTL_ARGS_SIZEQ_ISCSI(record) uint32_t qm_port_number, toka::fw::record &probe, uint16_t *response_length, uint8_t domain, uint8_t port
#define TOKA_IOCTL_ARGS_SIZEQ_ADAPTER(record) uint32_t qm_port_number, toka::fw::record &probe, uint16_t *response_length, uint8_t domain, uint8_t port, int32_t adapter

#define TOKA_IOCTL_DECLARE_FIXED(name, record, route) uint32_t name(TOKA_IOCTL_ARGS_FIXED_##route(record));
#define TOKA_IOCTL_DECLARE_SIZED(name, record, route) uint32_t name(TOKA_IOCTL_ARGS_SIZED_##route(record));
#define TOKA_IOCTL_DECLARE_SIZEQ(name, record, route) uint32_t name(TOKA_IOCTL_ARGS_SIZEQ_##route(record));
#define TOKA_IOCTL_DECLARE_SPECIAL(name, record, route)
#define TOKA_IOCTL_DECLARE_DIRECT(name, record, route)
#define TOKA_IOCTL_DECLARE(name, opcode, subsystem, shape, length, record, copy_back, route, version) \
    TOKA_IOCTL_DECLARE_##shape(name, record, route)
// clang-format on

extern "C" {
TOKA_IOCTL_COMMANDS(TOKA_IOCTL_DECLARE)

// The configuration signature (132 bytes). On an adapter served by the NIC device alone both answer 0
// without a command and leave the record as it is; otherwise they go to the iSCSI device, and the set
// refuses an adapter that is neither iSCSI nor NIC with 1.
uint32_t ioctl_get_config_sign(uint32_t qm_port_number, toka::fw::config_signature &payload, uint8_t domain,
                               uint8_t port, int32_t adapter);
uint32_t ioctl_set_config_sign(uint32_t qm_port_number, toka::fw::config_signature &payload, uint8_t domain,
                               uint8_t port, int32_t adapter);
// The MAC address list of one PCI function, named in the request header (pf_number + 1, at most 1022).
uint32_t ioctl_get_macaddress_list(uint32_t qm_port_number, toka::fw::mac_list &payload, uint8_t domain,
                                   uint8_t port, uint32_t transport, uint32_t pf_number);
// FAT retrieval: the payload is 20 bytes plus the data length in the request's u32 at byte 8; refused
// with 1 when that is more than the record's size.
uint32_t ioctl_retrieve_fat(uint32_t qm_port_number, void *record, uint32_t record_size, uint8_t domain,
                            uint8_t port, int32_t adapter);
// Clears the firmware event log: 16 zero bytes, nothing copied back.
uint32_t ioctl_clear_event_log(uint32_t qm_port_number, uint8_t domain, uint8_t port, int32_t adapter);
// Flow control: the record's first 16 bytes are room for a header; the payload and its reply are at
// toka::fw::kPayloadOffset.
uint32_t ioctl_common_get_flow_control(uint32_t qm_port_number, toka::fw::common_flow_control &record,
                                       uint8_t domain, uint8_t port, uint32_t transport);
uint32_t ioctl_mgmt_flow_control(uint32_t qm_port_number, toka::fw::mgmt_flow_control &record, uint8_t domain,
                                 uint8_t port);
// Size query of the persistent-login target ids: 40 zero bytes are sent.
uint32_t ioctl_get_plogintgtidbuffersize(uint32_t qm_port_number, uint16_t *response_length, uint8_t domain,
                                         uint8_t port);

// Issued on a buffer the caller owns, header room first; the reply and its response header stay in it.
uint32_t ioctl_get_available_personalities(uint32_t qm_port_number, toka::fw::personality_list &buffer,
                                           uint8_t domain, uint8_t port, uint32_t transport);
// The same with the caller's payload length (16 + length bytes of buffer).
uint32_t ioctl_get_configured_personality(uint32_t qm_port_number, uint8_t *buffer, uint32_t length,
                                          uint8_t domain, uint8_t port, uint32_t transport);
// Flash component details: six u32 in and out (out only on firmware status 0). Returns 1 for a channel
// failure, else the firmware status byte unmapped.
uint32_t ioctl_get_flash_component_details(uint32_t qm_port_number, toka::fw::flash_component &record,
                                           uint8_t domain, uint8_t port, uint32_t transport);
// Writes one image component in chunks of at most 32 KiB. The request is u32 operation, u32 operation
// type, u32 total length, u32 start offset, then the data: request_size must hold 16 + total length.
// Returns 0, 1 or 295 for the channel, 336 or 337 for the firmware's two image refusals, or the firmware
// status byte unmapped.
uint32_t ioctl_upgrade_flash(uint32_t qm_port_number, const void *request, uint32_t request_size,
                             uint8_t domain, uint8_t port, uint32_t transport, uint8_t offset_flag);
}
