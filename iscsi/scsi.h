// SCSI commands to a target's logical units, carried by the firmware's pass-through command over one
// of the initiator's sessions, and the readers of what the units answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "toka/toka.h"

namespace toka::iscsi::scsi {

// The pass-through request: a header, then the data area. The firmware channel carries at most 65,519
// payload bytes, which leaves 65,227 for the data.
constexpr size_t kHeaderSize = 292, kTargetId = 0, kLun = 4, kDirection = 12, kScsiStatus = 15, kCdb = 16,
                 kCdbSize = 16, kDataLength = 34;
constexpr uint32_t kDataArea = 65519 - kHeaderSize;
constexpr uint8_t kRead = 1, kWrite = 2;
constexpr uint32_t kBlock = 512;
// The most blocks one WRITE(10) carries in the data area.
constexpr uint32_t kMaxBlocks = kDataArea / kBlock;
// Standard INQUIRY data kept, and the unit serial number page kept (its header and 251 characters).
constexpr size_t kInquirySize = 36, kSerialPageSize = 255;

// A REPORT LUNS reply: the LUN LIST LENGTH of its header and the entries that lie within the reply, at
// most `limit`.
struct LunList {
    uint32_t listed = 0;  // entries the header claims
    std::vector<uint64_t> entries;
};
LunList read_lun_list(const uint8_t *reply, size_t length, size_t limit);

// READ CAPACITY: the last block address and block length; false when the reply is too short.
bool read_capacity10(const uint8_t *reply, size_t length, uint64_t *last_block, uint32_t *block_length);
bool read_capacity16(const uint8_t *reply, size_t length, uint64_t *last_block, uint32_t *block_length);

// The identity of standard INQUIRY data: vendor (bytes 8-15) and model (16-31), each ending at the first
// zero byte or with its field, and the peripheral device type.
struct Identity {
    std::string vendor, model;
    uint8_t device_type = 0;
};
bool read_identity(const uint8_t *reply, size_t length, Identity *out);
// The unit serial number page: PAGE LENGTH characters from byte 4, only as far as the page kept goes.
bool read_serial(const uint8_t *page, size_t length, std::string *out);

// The capacity text of a unit of so many bytes: GB, MB, KB or Bytes, or TB from 2^40 bytes on.
std::string capacity_text(long double bytes);

}  // namespace toka::iscsi::scsi

extern "C" {

// One pass-through command. `lun` is the record's two first words as they lie in memory, reversed into
// the wire LUN; NULL sends none. With `reply` given, a non-GOOD SCSI status gives 1 and otherwise the
// reply data (data_length bytes, toka_dmalloc'd, the caller frees it) is handed over; 90 when the
// command failed.
uint32_t ConstructSCSIParams(uint32_t port, uint32_t domain, uint32_t phba, uint32_t target_id,
                             const uint8_t *lun, uint8_t direction, const uint8_t *cdb, uint16_t data_length,
                             uint8_t **reply);
// REPORT LUNS, asked first for the header and one entry, then for the whole list as far as the data area
// holds it: the reply and its length; 0, the command's status, or 5 when no reply data came back.
uint32_t FetchReportLUNData(uint32_t port, uint32_t domain, uint32_t phba, uint16_t target_id,
                            uint8_t **reply, uint32_t *reply_length);
// READ CAPACITY (16) for mode 1, else (10): the reply handed over (32 or 8 bytes).
uint32_t FetchReadCapacityData(uint32_t port, uint32_t domain, uint32_t phba, uint16_t target_id,
                               const uint8_t lun[8], uint8_t **reply, uint16_t mode);
uint32_t FetchScsiInquiryData(uint32_t port, uint32_t domain, uint32_t phba, uint16_t target_id,
                              const uint8_t lun[8], uint8_t out[36]);
uint32_t FetchLSNInquiryData(uint32_t port, uint32_t domain, uint32_t phba, uint16_t target_id,
                             const uint8_t lun[8], uint8_t out[255]);
// READ(10) (direction 1) or WRITE(10) (2) of zeroed blocks; a write the target answers with a non-GOOD
// status fails with 1.
uint32_t IssueSCSIReadWrite(uint32_t port, uint32_t domain, uint32_t phba, uint16_t target_id,
                            const uint8_t lun[8], uint8_t direction, uint32_t block, uint16_t blocks);

}  // extern "C"
