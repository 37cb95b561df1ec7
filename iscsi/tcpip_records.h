// The firmware records of the iSCSI interface (subsystem 2 and the common MAC query): field offsets
// and codes.
#pragma once

#include <cstddef>
#include <cstdint>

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

// default_gateway_query and default_gateway_params.
constexpr size_t kGatewayGetType = 0, kGatewayGetAddress = 4;
constexpr size_t kGatewayAction = 0, kGatewaySetLength = 4, kGatewaySetType = 7, kGatewaySetAddress = 8;
constexpr uint16_t kGatewayRecordLength = 24;

// dhcp_params {interface, kind, 1, 1} and dhcp_release {interface, kind}, vlan_params {interface, tag},
// ping_params.
constexpr size_t kDhcpInterface = 0, kDhcpKind = 4, kDhcpOnes = 8;  // kDhcpOnes: two u32 words of 1
constexpr uint32_t kDhcpIpv4 = 5, kDhcpIpv6Auto = 0x90;
constexpr size_t kVlanInterface = 0, kVlanTag = 4;
constexpr size_t kPingKind = 3, kPingAddress = 4;
constexpr uint8_t kPingIpv6 = 16;

// nic_params.
constexpr size_t kNicParamsSize = 52, kNicMaxSpeed = 8, kNicMaxMtu = 16;

// Route and ARP tables, each its u32 count first, and the route_entry and arp_entry requests, which begin
// with the u32 action.
constexpr size_t kTableCount = 0;
constexpr size_t kRouteTableSize = 64000, kRouteStride = 64, kRouteDestination = 12, kRouteMask = 28,
                 kRouteGateway = 52;
constexpr uint32_t kRouteTableMax = (kRouteTableSize - kRouteGateway - 16) / kRouteStride + 1;
constexpr size_t kArpTableSize = 2568, kArpStride = 40, kArpAddress = 12, kArpMac = 34;
constexpr size_t kEntryAction = 0;
constexpr uint32_t kArpTableMax = 64;

}  // namespace toka::iscsi::net
