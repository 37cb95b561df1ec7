// The DCBX configuration record in its two versions (312 and 368 bytes), in the administrator,
// operational and peer kinds the firmware keeps, with the rule by which a write is built from a read.
#pragma once

#include <cstddef>
#include <cstdint>

#include "backend/toolkit.h"
#include "engine/node.h"
#include "firmware/dcbx_cfg.h"
#include "firmware/records.h"
#include "port/startup.h"

namespace toka::port::dcbx {

// The record's layout is the firmware's (firmware/dcbx_cfg.h); its two versions are two record types.
using namespace toka::dcbx_cfg;
using V0 = fw::get_dcbx_cfg_params;
using V1 = fw::get_dcbx_cfg_params_v1;

enum Kind : uint8_t { kAdministrator = 0, kOperational = 1, kPeer = 2 };

// The kind of record a group of the DCBX subtree shows, from its own name and its parent's.
Kind kind_of(toka_node *group);

// Reads the record of a kind into `record`, zeroed first; the command's status.
uint32_t read(const backend::Address &a, Kind kind, V0 &record);
uint32_t read(const backend::Address &a, Kind kind, V1 &record);
// Builds a write from a fresh administrator read of the same version: the state byte, the TLV count
// moved by `count_delta`, the flags and tables copied (QCN only in version 1), the rest zero.
void build_write(const V0 &reply, int count_delta, V0 &write);
void build_write(const V1 &reply, int count_delta, V1 &write);
uint32_t write(const backend::Address &a, V0 &record);
uint32_t write(const backend::Address &a, V1 &record);

// An edit of the administrator record: the record as read and the write built from it.
template <typename Record>
struct Edit {
    Record reply{};
    Record write{};
};
// Reads the administrator record and builds the write from it, the TLV count moved by `count_delta`;
// the read's status (0: `edit` holds both).
template <typename Record>
uint32_t begin_edit(const backend::Address &a, int count_delta, Edit<Record> &edit) {
    const uint32_t status = read(a, kAdministrator, edit.reply);
    if (status == 0) build_write(edit.reply, count_delta, edit.write);
    return status;
}

// An application TLV entry's priority flags as a bitmap: bit i set when flag i is exactly 1. The entries
// stand alike in both versions.
uint8_t tlv_priorities(const uint8_t *record, size_t entry);
bool tlv_valid(const uint8_t *record, size_t entry);

}  // namespace toka::port::dcbx

namespace toka::port {

// The entry an instance stands for (remember_tlv_entry, port/startup.h): the one it was made from, else
// its instance number.
size_t tlv_entry_of(toka_node *instance);

}  // namespace toka::port
