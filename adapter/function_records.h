// The legacy function-configuration records: the lists get_qm_conf (version 0) and get_qm_conf_V1
// (version 1), the older common profile list Vondrel answers with, and the NIC driver's
// virtual-function table. Walks never pass the records a list can hold, whatever its count says.
#pragma once

#include <cstddef>
#include <cstdint>

#include "firmware/codec.h"

namespace toka::legacy {

// A legacy list: a u32 record count, then fixed records from byte 4 (the older list likewise).
constexpr size_t kListCount = 0, kListRecords = 4;
struct ListLayout {
    size_t size;    // bytes of the whole list
    size_t stride;  // bytes per record
};
constexpr ListLayout kQmConf = {836, 52};
constexpr ListLayout kQmConfV1 = {1092, 68};
constexpr size_t kMaxRecords = 16;

// Record fields, the same in both lists.
constexpr size_t kRecordType = 0;  // 0 a PCI function record
constexpr size_t kPfNumber = 4;
constexpr size_t kPfState = 5;
constexpr size_t kPfType = 6;
constexpr size_t kSriovState = 12;  // get_qm_conf_V1 only
constexpr uint8_t kPfTypeNic = 0, kPfTypeIscsi = 1, kPfTypeFcoe = 2;

// The offset of record i.
constexpr size_t record_offset(const ListLayout &l, size_t i) {
    return kListRecords + l.stride * i;
}

// Calls visit(index, record view) for each PCI function record, index from 0 while below the list's
// count and the 16 records it holds; visit returns false to stop.
template <typename F>
void walk_list(codec::View list, const ListLayout &l, F &&visit) {
    uint32_t count = list.u32(kListCount);
    if (count > kMaxRecords) count = kMaxRecords;
    for (size_t i = 0; i < count; ++i) {
        codec::View r = list.sub(record_offset(l, i), l.stride);
        if (!r.ok()) return;
        if (r.u8(kRecordType) != 0) continue;
        if (!visit(i, r)) return;
    }
}

// The last configured MAC addresses of get_qm_conf: record i's NIC address at 52 × (i + 1) + 12, its
// iSCSI address at 52 × (i + 1) + 16. Only records 0 to 14 have both inside the list.
constexpr size_t nic_mac_offset(size_t i) {
    return 52 * (i + 1) + 12;
}
constexpr size_t iscsi_mac_offset(size_t i) {
    return 52 * (i + 1) + 16;
}
constexpr size_t kLastMacRecord = 14;

// The older common profile list: u32 count, 72-byte descriptors from byte 4; more than 512 means the
// reply is no descriptor list, and only 256 fit in the buffer.
constexpr size_t kOlderListSize = 18436;
constexpr size_t kOlderStride = 72;
constexpr uint32_t kOlderNotAList = 512;
constexpr size_t kOlderFit = (kOlderListSize - kListRecords) / kOlderStride;
namespace older {
constexpr size_t kTypeByte = 0;
constexpr uint8_t kType = 0x40;
constexpr size_t kPfNumber = 6;  // bits 0-9 of a u16
constexpr size_t kSriovState = 12;
constexpr size_t kPfState = 13;
constexpr size_t kPfType = 14;
}  // namespace older

// Whether the list is a descriptor list at all.
inline bool older_is_list(codec::View list) {
    return list.u32(kListCount) <= kOlderNotAList;
}

// Calls visit(index, descriptor view) for each type 0x40 descriptor, at most the 256 that fit.
template <typename F>
void walk_older(codec::View list, F &&visit) {
    uint32_t count = list.u32(kListCount);
    if (count > kOlderNotAList) return;
    if (count > kOlderFit) count = kOlderFit;
    for (size_t i = 0; i < count; ++i) {
        codec::View d = list.sub(kListRecords + kOlderStride * i, kOlderStride);
        if (!d.ok()) return;
        if (d.u8(older::kTypeByte) != older::kType) continue;
        if (!visit(i, d)) return;
    }
}

// The virtual-function table in the driver's 976-byte device information block.
constexpr size_t kDinfoSize = 976;
constexpr size_t kNumberVfs = 12;
constexpr size_t kVfEntries = 16;
constexpr size_t kVfEntrySize = 16;
constexpr uint32_t kVfSlots = 60;
namespace vf {
constexpr size_t kMac = 0;
constexpr size_t kVlan = 6;
constexpr size_t kQos = 8;  // units of 10 Mbit/s
constexpr size_t kLink = 10;
}  // namespace vf

}  // namespace toka::legacy
