// The firmware records of the iSCSI interface (subsystem 2 and the common MAC query): field offsets
// and codes, and the calls the IPv4, IPv6, route and erase code share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/node.h"
#include "iscsi/net_support.h"

namespace toka::iscsi::net {

constexpr uint32_t kAdd = 1, kDelete = 2;
constexpr uint8_t kTypeIpv4 = 0x01, kTypeIpv6Gateway = 0x10, kTypeRoutable = 0x30, kTypeLinkLocal = 0x50;
constexpr uint32_t kDuplicateAddress = 47;
constexpr uint32_t kNoVlan = 0xFFFF;

// if_id_list: count, then handles.
constexpr size_t kIfIdListSize = 132, kIfIdCount = 0, kIfIdFirst = 4;
constexpr uint32_t kIfIdMaxHandles = (kIfIdListSize - kIfIdFirst) / 4;

// if_info_params: request handle and type; reply VLAN, record count, DHCP or config states, records.
constexpr size_t kIfInfoSize = 1296, kIfInfoHandle = 0, kIfInfoType = 4, kIfInfoVlan = 4, kIfInfoCount = 8,
                 kIfInfoDhcp = 12, kIfInfoRecords = 16;
// ip_record within a reply or a request.
constexpr size_t kIpRecordSize = 40, kIpRecordLength = 0, kIpRecordType = 2, kIpRecordAddress = 4,
                 kIpRecordMask = 20;
constexpr uint32_t kIfInfoMaxRecords = (kIfInfoSize - kIfInfoRecords) / kIpRecordSize;

// ip_record_params.
constexpr size_t kIpRecordParamsSize = 56, kRecordCount = 0, kRecordAction = 4, kRecordInterface = 8,
                 kRecord = 12, kRecordStatus = 52;

// default_gateway_params.
constexpr size_t kGatewayGetSize = 24, kGatewayGetType = 0, kGatewayGetAddress = 4;
constexpr size_t kGatewaySetSize = 28, kGatewayAction = 0, kGatewaySetLength = 4, kGatewaySetType = 7,
                 kGatewaySetAddress = 8;
constexpr uint16_t kGatewayRecordLength = 24;

// dhcp_params and the release, vlan_params, ping_params.
constexpr size_t kDhcpSize = 16, kReleaseSize = 8, kVlanSize = 8;
constexpr uint32_t kDhcpIpv4 = 5, kDhcpIpv6Auto = 0x90;
constexpr size_t kPingSize = 24, kPingKind = 3, kPingAddress = 4;
constexpr uint8_t kPingIpv6 = 16;

// nic_params and the MAC query.
constexpr size_t kNicParamsSize = 52, kNicMaxSpeed = 8, kNicMaxMtu = 16;
constexpr size_t kMacQuerySize = 72, kMacQueryAddress = 2;

// Route and ARP tables.
constexpr size_t kRouteTableSize = 64000, kRouteStride = 64, kRouteDestination = 12, kRouteMask = 28,
                 kRouteGateway = 52, kRouteEntrySize = 72;
constexpr uint32_t kRouteTableMax = (kRouteTableSize - kRouteGateway - 16) / kRouteStride + 1;
constexpr size_t kArpTableSize = 2568, kArpStride = 40, kArpAddress = 12, kArpMac = 34, kArpEntrySize = 48;
constexpr uint32_t kArpTableMax = 64;

}  // namespace toka::iscsi::net

namespace toka::iscsi {

// The TCPIPConfiguration group's interface record: the port and interface handle from it, domain and
// physical port from the action; false before the first interface refresh.
bool interface_of(toka_node *tcpip, toka_node *action, Address *a, uint32_t *handle);
// A copy of the text checked as an IPv4 address in the validator's mode: true with its four bytes, the
// rest of the 16 zeroed.
bool ipv4_bytes(const char *text, uint32_t mode, uint8_t out[16]);
// Asks the interface id of the function into `ids`: 0, or 1 with status 16 or 98.
uint32_t get_interface_ids(const Address &a, FwBuffer &ids);
// Asks the interface records of one address type, through the query of the version (0 or 1): 0, or the
// query's status, the caller naming the failure.
uint32_t get_interface_info(const Address &a, uint32_t interface_handle, uint32_t type, uint32_t version,
                            FwBuffer &info);
// Whether an interface reply's count of address records fits its buffer; a count that does not is logged
// for the caller, and the reply is to be read no further.
bool address_records_fit(uint32_t count, const char *caller);
// Whether the interface may be changed by hand: its record read and DHCP off. False with status 43 when
// DHCP is on, else with the failing read's.
bool interface_without_dhcp(toka_node *tcpip, toka_node *action, Address *a, uint32_t *handle);
// The default gateway record of the address type (IPv4 or IPv6) into `reply`: 0, or 1 with status 133.
uint32_t get_gateway(const Address &a, uint32_t type, uint8_t reply[net::kGatewayGetSize]);
// Adds or deletes a default gateway of the address type: 4 address bytes for IPv4, 16 for IPv6, the
// record length written unless the request leaves it 0 (the IPv4 deletes). 0, or 1 with status 132.
uint32_t set_gateway(const Address &a, uint32_t action, uint8_t type, const uint8_t address[16],
                     bool record_length);
// Deletes the IPv4 default gateway: 0, or 1 with status 132.
uint32_t delete_gateway4(const Address &a, const uint8_t address[16]);
// One address record added or deleted; the firmware's per-address status through the pointer. 0, or 1
// with status 122.
uint32_t send_address_record(const Address &a, uint32_t interface_handle, uint32_t action, uint8_t type,
                             const uint8_t address[16], const uint8_t mask[16], uint32_t *per_address);
// Turns DHCP (kind 5) or IPv6 auto-assignment (0x90) on: 0, or 1 with the command's status.
uint32_t config_dhcp(const Address &a, uint32_t interface_handle, uint32_t kind);
// Releases DHCP (kind 5) or IPv6 auto-assignment (0x90): 0, or 1 with status 123.
uint32_t release_dhcp(const Address &a, uint32_t interface_handle, uint32_t kind);

}  // namespace toka::iscsi
