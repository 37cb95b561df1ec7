// mac_query and mac_list: the MAC address requests of command 1 (72 bytes) and command 0x93 (532 bytes)
// of subsystem 1, which the iSCSI, NIC-function and adapter handlers send.
#pragma once

#include <cstddef>
#include <cstdint>

namespace toka::mac_query {

// Request.
constexpr size_t kAddressType = 0;  // u8: kFunctionList, or the kind of address asked for
constexpr size_t kPermanent = 1;    // u8: 1 the permanent address
// Reply: the address asked for, six bytes.
constexpr size_t kAddress = 2;
// Reply to kFunctionList: one 8-byte entry per PCI function 0 to 7, the address in its first six bytes.
constexpr uint8_t kFunctionList = 9;
constexpr size_t kFunctionAddresses = 10;
constexpr size_t kFunctionStride = 8;
constexpr uint32_t kListedFunctions = 8;

}  // namespace toka::mac_query

namespace toka::mac_list {

// Request: kAddressType kFunctionList and kPermanent 1 ask for a function's permanent address.
constexpr size_t kAddressType = 0;
constexpr size_t kPermanent = 1;
// Reply: the address, six bytes.
constexpr size_t kAddress = 2;

}  // namespace toka::mac_list
