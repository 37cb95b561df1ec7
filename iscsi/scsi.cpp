// The SCSI pass-through and the commands built on it. Every reply is read only within the bytes the
// command brought back: the units are remote and their answers outside input.
#include "iscsi/scsi.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "backend/toolkit.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/status.h"
#include "firmware/codec.h"
#include "firmware/wrappers.h"

namespace toka::iscsi::scsi {

namespace {

// Big-endian 32-bit read of four bytes. The cast comes before the shift because a byte of 0x80 or
// more, promoted to a signed int, would not fit after a shift by 24.
uint32_t be32(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

uint64_t be64(const uint8_t *p) {
    return static_cast<uint64_t>(be32(p)) << 32 | be32(p + 4);
}

// Most significant byte first, as a CDB wants it: 16 becomes 00 00 00 10.
void put_be32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// The field need not hold a zero byte, so the search for one is bounded by its width. Padding
// blanks are kept in the text.
std::string field_text(const uint8_t *p, size_t field) {
    const size_t n = strnlen(reinterpret_cast<const char *>(p), field);
    return std::string(reinterpret_cast<const char *>(p), n);
}

}  // namespace

// The count the unit claims and the entries really read are kept apart: a caller can pass a limit
// of 0 to learn the claimed count alone. A reply shorter than the 8-byte header gives an empty
// list.
LunList read_lun_list(const uint8_t *reply, size_t length, size_t limit) {
    LunList list;
    if (reply == nullptr || length < 8) return list;
    list.listed = be32(reply) / 8;
    const size_t within = (length - 8) / 8;
    // The smallest of three bounds wins. A header claiming 64 bytes lists 8 entries, but a 32-byte
    // reply has room for (32 - 8) / 8 = 3, so at most 3 are read.
    const size_t n = std::min({static_cast<size_t>(list.listed), within, limit});
    list.entries.reserve(n);
    for (size_t i = 0; i < n; ++i) list.entries.push_back(be64(reply + 8 + 8 * i));
    return list;
}

bool read_capacity10(const uint8_t *reply, size_t length, uint64_t *last_block, uint32_t *block_length) {
    if (reply == nullptr || length < 8) return false;
    *last_block = be32(reply);
    *block_length = be32(reply + 4);
    return true;
}

bool read_capacity16(const uint8_t *reply, size_t length, uint64_t *last_block, uint32_t *block_length) {
    // Twelve bytes suffice: an 8-byte last block address and the 4-byte block length. On a short
    // reply the outputs are left untouched.
    if (reply == nullptr || length < 12) return false;
    *last_block = be64(reply);
    *block_length = be32(reply + 8);
    return true;
}

bool read_identity(const uint8_t *reply, size_t length, Identity *out) {
    if (reply == nullptr || length < kInquirySize) return false;
    // The low five bits are the device type; the upper three hold the peripheral qualifier and are
    // dropped, so 0x20 reads as type 0.
    out->device_type = reply[0] & 0x1F;
    out->vendor = field_text(reply + 8, 8);
    out->model = field_text(reply + 16, 16);
    return true;
}

bool read_serial(const uint8_t *page, size_t length, std::string *out) {
    if (page == nullptr || length < 4) return false;
    // The page's own length byte is trusted no further than the bytes at hand: a claimed 20 in a
    // page of 12 bytes gives 8 characters.
    const size_t n = std::min<size_t>(page[3], length - 4);
    *out = field_text(page + 4, n);
    return true;
}

// The unit is picked from the exact byte count and only the printed number is rounded: 1536 gives
// "1.50 KB", while one byte less than 2^40 still counts as GB and prints "1024.00 GB".
std::string capacity_text(long double bytes) {
    // The scaled value comes from the byte count at single precision, as the unit's size has always shown.
    const float size = static_cast<float>(bytes);
    char text[64];
    if (bytes >= 0x1p40L)
        std::snprintf(text, sizeof text, "%0.2f TB", static_cast<double>(size / 0x1p40f));
    else if (bytes >= 0x1p30L)
        std::snprintf(text, sizeof text, "%0.2f GB", static_cast<double>(size / 0x1p30f));
    else if (bytes >= 0x1p20L)
        std::snprintf(text, sizeof text, "%0.2f MB", static_cast<double>(size / 0x1p20f));
    else if (bytes >= 1024.0L)
        std::snprintf(text, sizeof text, "%0.2f KB", static_cast<double>(size / 1024.0f));
    else
        std::snprintf(text, sizeof text, "%d Bytes", static_cast<int>(bytes));
    return text;
}

}  // namespace toka::iscsi::scsi

namespace {

namespace s = toka::iscsi::scsi;
using toka::codec::View;

// Puts a status on a failed pass-through and hands the result on unchanged. Result 16 already has
// its status from send_command, and 1 gets none here.
uint32_t failed_lun_info(uint32_t result) {
    if (result == 90) toka_set_status(toka::status::NoLunInfo);
    return result;
}

// Any direction other than read or write goes out as 0.
uint8_t wire_direction(uint8_t direction) {
    return direction == s::kRead || direction == s::kWrite ? direction : 0;
}

// Sends one pass-through request and gives back the SCSI status and, when asked for, a copy of the data
// area: 0, 90 when the command failed, 16 when memory ran out, 1 for data beyond the data area.
uint32_t send_command(uint32_t port, uint32_t domain, uint32_t phba, uint32_t target_id, const uint8_t *lun,
                      uint8_t direction, const uint8_t *cdb, uint16_t data_length, uint8_t *status,
                      uint8_t **reply) {
    // Checked before the allocation because a 16-bit length can exceed the 65,227 bytes the data
    // area has.
    if (data_length > s::kDataArea) return 1;
    toka::backend::FwBuffer request(s::kHeaderSize + data_length);
    if (!request.ok()) {
        toka_set_status(toka::status::NoMemory);
        return 16;
    }
    View r(request.data(), request.size());
    r.put_u32(s::kTargetId, target_id & 0xFFFF);
    // The caller's eight LUN bytes go out last byte first. Without this reversal the command would
    // address a different unit.
    if (lun != nullptr)
        for (size_t i = 0; i < 8; ++i) r.put_u8(s::kLun + i, lun[7 - i]);
    r.put_u8(s::kDirection, wire_direction(direction));
    if (cdb != nullptr) r.put_bytes(s::kCdb, cdb, s::kCdbSize);
    r.put_u16(s::kDataLength, data_length);
    if (ioctl_scsi_passthru(port, request.data(), static_cast<uint32_t>(request.size()),
                            static_cast<uint8_t>(domain), static_cast<uint8_t>(phba)) != 0)
        return 90;
    *status = r.u8(s::kScsiStatus);
    // With a non-GOOD status no copy is made, yet the result is still 0: the caller has to look at
    // the status as well as the result.
    if (reply == nullptr || *status != 0) return 0;
    // A command without data still gets a one-byte block, so a NULL reply is not mistaken for a
    // successful empty one.
    auto *data = static_cast<uint8_t *>(toka_dmalloc(data_length == 0 ? 1 : data_length));
    if (data == nullptr) {
        toka_set_status(toka::status::NoMemory);
        return 16;
    }
    r.get_bytes(s::kHeaderSize, data, data_length);
    *reply = data;
    return 0;
}

// A command with data for the caller, its SCSI status examined: 0 with the reply, 1, 90 or 16.
uint32_t command(uint32_t port, uint32_t domain, uint32_t phba, uint16_t target_id, const uint8_t *lun,
                 const uint8_t cdb[16], uint16_t length, uint8_t **reply) {
    return ConstructSCSIParams(port, domain, phba, target_id, lun, s::kRead, cdb, length, reply);
}

}  // namespace

extern "C" {

// Runs the command through send_command and folds the SCSI status into the result. The status
// counts only when a reply was asked for; with a NULL reply it is dropped and the transport result
// alone comes back.
uint32_t ConstructSCSIParams(uint32_t port, uint32_t domain, uint32_t phba, uint32_t target_id,
                             const uint8_t *lun, uint8_t direction, const uint8_t *cdb, uint16_t data_length,
                             uint8_t **reply) {
    if (reply != nullptr) *reply = nullptr;
    uint8_t status = 0;
    const uint32_t result =
        send_command(port, domain, phba, target_id, lun, direction, cdb, data_length, &status, reply);
    if (result != 0 || reply == nullptr || status == 0) return result;
    pdebug(LOG_BACKEND, 3, "Check condition recieved from tgt\n");
    toka_dfree(*reply);
    *reply = nullptr;
    return 1;
}

// Takes two commands: the first learns how long the list is, the second fetches it in a buffer of
// that size. Both outputs are cleared first, so after a failure the caller has nothing to free.
uint32_t FetchReportLUNData(uint32_t port, uint32_t domain, uint32_t phba, uint16_t target_id,
                            uint8_t **reply, uint32_t *reply_length) {
    *reply = nullptr;
    *reply_length = 0;
    uint8_t cdb[16] = {0xA0};
    uint32_t length = 16;
    s::put_be32(cdb + 6, length);
    uint8_t *first = nullptr;
    uint32_t result =
        command(port, domain, phba, target_id, nullptr, cdb, static_cast<uint16_t>(length), &first);
    if (result != 0) return result;
    if (first == nullptr) return 5;
    // A limit of 0 reads the header's count without collecting entries. The count is held in 64
    // bits because the largest one, 536,870,911, would make 8 * (n + 1) wrap to 0 in 32 bits.
    const uint64_t n = s::read_lun_list(first, length, 0).listed;
    // An empty list is complete already, so the first reply itself goes to the caller, who then
    // owns it. Otherwise it is freed and the list asked for again: 3 entries need 8 * 4 = 32
    // bytes.
    if (n == 0) {
        *reply = first;
        *reply_length = length;
        return 0;
    }
    toka_dfree(first);
    // A list longer than the data area is asked for as far as it holds; the rest is not read.
    length = static_cast<uint32_t>(std::min<uint64_t>(8 * (n + 1), s::kDataArea));
    s::put_be32(cdb + 6, length);
    result = command(port, domain, phba, target_id, nullptr, cdb, static_cast<uint16_t>(length), reply);
    if (result != 0) return result;
    if (*reply == nullptr) return 5;
    *reply_length = length;
    return 0;
}

// The modes differ in opcode and in where the length lies. Mode 1 asks for 12 bytes, just what
// read_capacity16 needs, with that length at CDB byte 10; the other form has a fixed 8-byte reply
// and names no length.
uint32_t FetchReadCapacityData(uint32_t port, uint32_t domain, uint32_t phba, uint16_t target_id,
                               const uint8_t lun[8], uint8_t **reply, uint16_t mode) {
    uint8_t cdb[16] = {};
    uint16_t length = 8;
    if (mode == 1) {
        cdb[0] = 0x9E;
        cdb[1] = 0x10;
        length = 12;
        s::put_be32(cdb + 10, length);
    } else {
        cdb[0] = 0x25;
    }
    return failed_lun_info(command(port, domain, phba, target_id, lun, cdb, length, reply));
}

uint32_t FetchScsiInquiryData(uint32_t port, uint32_t domain, uint32_t phba, uint16_t target_id,
                              const uint8_t lun[8], uint8_t out[36]) {
    uint8_t cdb[16] = {0x12, 0, 0, 0, static_cast<uint8_t>(s::kInquirySize)};
    uint8_t *reply = nullptr;
    const uint32_t result = command(port, domain, phba, target_id, lun, cdb, s::kInquirySize, &reply);
    if (result != 0) return failed_lun_info(result);
    // The reply is exactly kInquirySize bytes, so the copy stays inside it. On failure the
    // caller's buffer is not written.
    std::memcpy(out, reply, s::kInquirySize);
    toka_dfree(reply);
    return 0;
}

uint32_t FetchLSNInquiryData(uint32_t port, uint32_t domain, uint32_t phba, uint16_t target_id,
                             const uint8_t lun[8], uint8_t out[255]) {
    // Byte 1 asks for a vital product data page and byte 2 names it: 0x80, the unit serial number.
    // The allocation length of 255 matches the bytes kept from the 256-byte reply.
    uint8_t cdb[16] = {0x12, 0x01, 0x80, 0, 0xFF};
    uint8_t *reply = nullptr;
    const uint32_t result = command(port, domain, phba, target_id, lun, cdb, 256, &reply);
    if (result != 0) return failed_lun_info(result);
    std::memcpy(out, reply, s::kSerialPageSize);
    toka_dfree(reply);
    return 0;
}

uint32_t IssueSCSIReadWrite(uint32_t port, uint32_t domain, uint32_t phba, uint16_t target_id,
                            const uint8_t lun[8], uint8_t direction, uint32_t block, uint16_t blocks) {
    // The limit is 65,227 / 512 = 127 whole blocks, or 65,024 bytes, which also keeps the length
    // below within 16 bits.
    if (blocks > s::kMaxBlocks) return 1;
    // Whatever is not a write becomes a READ(10). The block address follows at bytes 2 to 5 and
    // the block count at 7 and 8, both most significant byte first.
    uint8_t cdb[16] = {direction == s::kWrite ? uint8_t{0x2A} : uint8_t{0x28}};
    s::put_be32(cdb + 2, block);
    cdb[7] = static_cast<uint8_t>(blocks >> 8);
    cdb[8] = static_cast<uint8_t>(blocks);
    const auto length = static_cast<uint16_t>(blocks * s::kBlock);
    // The status of a write is examined too: a unit that refused the data has not been written.
    uint8_t status = 0;
    uint32_t result =
        send_command(port, domain, phba, target_id, lun, direction, cdb, length, &status, nullptr);
    if (result == 0 && status != 0 && direction == s::kWrite) {
        pdebug(LOG_BACKEND, 3, "Check condition recieved from tgt\n");
        result = 1;
    }
    return failed_lun_info(result);
}

}  // extern "C"
