// The iSCSI interface of a function as the IPv4, IPv6, route, start-up and erase code share it: the
// interface refresh that fills TCPIPConfiguration, the interface record, the address, gateway and DHCP
// commands, and the queries that fill NICConfiguration.
#pragma once

#include <cstdint>

#include "backend/toolkit.h"
#include "engine/node.h"
#include "firmware/records.h"
#include "iscsi/tcpip_records.h"
#include "toka/iscsi.h"
#include "toka/toka.h"

extern "C" {
// Asks the function's interface id, keeps it in the group's interface record and refreshes the address,
// mask, DHCP and VLAN properties: 0 or 1.
uint32_t get_all_interfaces(uint32_t port, uint32_t phba, uint32_t domain, toka_node *tcpip);
uint32_t get_if_info_params(uint32_t port, uint32_t interface_handle, toka_node *tcpip, uint32_t domain,
                            uint32_t phba);
// Deletes one IPv4 address record (16-byte address and mask fields); the group is not used.
uint32_t TOKA_delete_ip_from_firmware(uint32_t port, uint32_t interface_handle, toka_node *group,
                                      uint32_t domain, uint32_t phba, const uint8_t address[16],
                                      const uint8_t mask[16]);
// The port's maximum speed and MTU into the NICConfiguration group.
uint32_t TOKA_get_iscsi_ntwk_params(uint32_t port, uint32_t domain, uint32_t phba,
                                    toka_node *nic_configuration);
}

namespace toka::iscsi {

// The TCPIPConfiguration group's interface record: the port and interface handle from it, domain and
// physical port from the action; false before the first interface refresh.
bool interface_of(toka_node *tcpip, toka_node *action, backend::Address *a, uint32_t *handle);
// A copy of the text checked as an IPv4 address in the validator's mode: true with its four bytes, the
// rest of the 16 zeroed.
bool ipv4_bytes(const char *text, uint32_t mode, uint8_t out[16]);
// Asks the interface id of the function into `ids`: 0, or 1 with status 16 or 98.
uint32_t get_interface_ids(const backend::Address &a, backend::FwBuffer &ids);
// Asks the interface records of one address type, through the query of the version (0 or 1): 0, or the
// query's status, the caller naming the failure.
uint32_t get_interface_info(const backend::Address &a, uint32_t interface_handle, uint32_t type,
                            uint32_t version, backend::FwBuffer &info);
// Whether an interface reply's count of address records fits its buffer; a count that does not is logged
// for the caller, and the reply is to be read no further.
bool address_records_fit(uint32_t count, const char *caller);
// Whether the interface may be changed by hand: its record read and DHCP off. False with status 43 when
// DHCP is on, else with the failing read's.
bool interface_without_dhcp(toka_node *tcpip, toka_node *action, backend::Address *a, uint32_t *handle);
// The default gateway record of the address type (IPv4 or IPv6) into `reply`: 0, or 1 with status 133.
uint32_t get_gateway(const backend::Address &a, uint32_t type, fw::default_gateway_query &reply);
// Adds or deletes a default gateway of the address type: 4 address bytes for IPv4, 16 for IPv6, the
// record length written unless the request leaves it 0 (the IPv4 deletes). 0, or 1 with status 132.
uint32_t set_gateway(const backend::Address &a, uint32_t action, uint8_t type, const uint8_t address[16],
                     bool record_length);
// Deletes the IPv4 default gateway: 0, or 1 with status 132.
uint32_t delete_gateway4(const backend::Address &a, const uint8_t address[16]);
// One address record added or deleted; the firmware's per-address status through the pointer. 0, or 1
// with status 122.
uint32_t send_address_record(const backend::Address &a, uint32_t interface_handle, uint32_t action,
                             uint8_t type, const uint8_t address[16], const uint8_t mask[16],
                             uint32_t *per_address);
// Turns DHCP (kind 5) or IPv6 auto-assignment (0x90) on: 0, or 1 with the command's status.
uint32_t config_dhcp(const backend::Address &a, uint32_t interface_handle, uint32_t kind);
// Releases DHCP (kind 5) or IPv6 auto-assignment (0x90): 0, or 1 with status 123.
uint32_t release_dhcp(const backend::Address &a, uint32_t interface_handle, uint32_t kind);

}  // namespace toka::iscsi
