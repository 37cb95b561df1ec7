// get_dcbx_cfg_params and set_dcbx_cfg_params: the DCBX configuration record of a port in version 0
// (312 bytes) and version 1 (368 bytes, the QCN bitmaps added), which the DCBX handlers and the port
// groups at start-up read.
#pragma once

#include <cstddef>
#include <cstdint>

namespace toka::dcbx_cfg {

constexpr size_t kState = 0;       // request: the kind (0 administrator, 1 operational, 2 peer);
                                   // reply: 1 enabled; write: bit 0 enables
constexpr size_t kWriteCount = 1;  // app_tlv_count in a write
constexpr size_t kReplyCount = 2;  // app_tlv_count in a reply
constexpr size_t kNumPg = 3;       // num_pg_supported
constexpr size_t kPgState = 4;     // u32 feature flags of each feature
constexpr size_t kPfcState = 8;
constexpr size_t kQcnState = 12;
constexpr size_t kAppState = 16;
constexpr size_t kPgBandwidth = 24;  // u8[8]
constexpr size_t kPriorityPg = 32;   // 8 entries of 4 bytes; the first byte is the group
constexpr size_t kPriorityPgStride = 4;
constexpr size_t kPfcEnabled = 64;  // u8[8]
constexpr size_t kTlvs = 72;
constexpr size_t kTlvSize = 16;
constexpr size_t kTlvCount = 15;
constexpr size_t kQcnCnpv = 312;   // version 1
constexpr size_t kQcnReady = 316;  // version 1

// Within an application TLV entry.
constexpr size_t kProtocolId = 0;  // u16
constexpr size_t kSelector = 2;
constexpr size_t kValid = 3;     // 1: the entry is in use
constexpr size_t kOui = 4;       // u32
constexpr size_t kPriority = 8;  // u8[8]: flag i is 1 when priority i belongs to the application

// Feature flag bits.
constexpr uint32_t kEnabled = 1u << 0, kAdvertise = 1u << 1, kWilling = 1u << 2, kSynced = 1u << 3;
constexpr uint32_t kNotApplicable = 1u << 30, kError = 1u << 31;

}  // namespace toka::dcbx_cfg
