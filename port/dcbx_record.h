// The DCBX configuration record in its two versions (312 and 368 bytes), in the administrator,
// operational and peer kinds the firmware keeps, with the rule by which a write is built from a read.
#pragma once

#include <cstddef>
#include <cstdint>

#include "backend/toolkit.h"
#include "engine/node.h"
#include "port/startup.h"

namespace toka::port::dcbx {

constexpr size_t kV0Size = 312;
constexpr size_t kV1Size = 368;

// Offsets.
constexpr size_t kState = 0;       // request: the kind; reply: 1 enabled; write: bit 0 enables
constexpr size_t kWriteCount = 1;  // app_tlv_count in a write
constexpr size_t kReplyCount = 2;  // app_tlv_count in a reply
constexpr size_t kNumPg = 3;       // num_pg_supported
constexpr size_t kPgState = 4;     // u32 feature flags of each feature
constexpr size_t kPfcState = 8;
constexpr size_t kQcnState = 12;
constexpr size_t kAppState = 16;
constexpr size_t kPgBandwidth = 24;  // u8[8]
constexpr size_t kPriorityPg = 32;   // 8 entries of 4 bytes; the first byte is the group
constexpr size_t kPfcEnabled = 64;   // u8[8]
constexpr size_t kTlvs = 72;
constexpr size_t kTlvSize = 16;
constexpr size_t kTlvCount = 15;
constexpr size_t kQcnCnpv = 312;   // version 1
constexpr size_t kQcnReady = 316;  // version 1

// Within an application TLV entry.
constexpr size_t kProtocolId = 0;  // u16
constexpr size_t kSelector = 2;
constexpr size_t kValid = 3;
constexpr size_t kOui = 4;       // u32
constexpr size_t kPriority = 8;  // u8[8]

// Feature flag bits.
constexpr uint32_t kEnabled = 1u << 0, kAdvertise = 1u << 1, kWilling = 1u << 2, kSynced = 1u << 3;
constexpr uint32_t kNotApplicable = 1u << 30, kError = 1u << 31;

enum Kind : uint8_t { kAdministrator = 0, kOperational = 1, kPeer = 2 };

// The kind of record a group of the DCBX subtree shows, from its own name and its parent's.
Kind kind_of(toka_node *group);

// Reads the record of a kind in version 0 or 1 into `record` (312 or 368 bytes); the command's status.
uint32_t read(const backend::Address &a, Kind kind, int version, uint8_t *record);
// Builds a write from a fresh administrator read of the same version: the state byte, the TLV count
// moved by `count_delta`, the flags and tables copied (QCN only in version 1), the rest zero.
void build_write(const uint8_t *reply, int version, int count_delta, uint8_t *write);
uint32_t write(const backend::Address &a, int version, uint8_t *record);

// An application TLV entry's priority flags as a bitmap: bit i set when flag i is exactly 1.
uint8_t tlv_priorities(const uint8_t *record, size_t entry);
bool tlv_valid(const uint8_t *record, size_t entry);

}  // namespace toka::port::dcbx

namespace toka::port {

// The entry an instance stands for (remember_tlv_entry, port/startup.h): the one it was made from, else
// its instance number.
size_t tlv_entry_of(toka_node *instance);

}  // namespace toka::port
