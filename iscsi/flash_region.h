// The iSCSI configuration regions that Ferrox adapters keep in flash as named firmware objects: region 2
// holds the initiator's mutual-CHAP credentials, region 3 the boot target, each as a list of TLV entries
// behind a 16-byte header. The boot firmware reads them; the library edits them with one read-modify-write
// of the whole region per change.
//
// The TLV edits work on regions the reader has checked: the header fits, the TLV area lies within the
// bytes read and every entry ends within the area. Each edit returns a new region and leaves its input
// alone; an empty optional means the edit cannot be made (memory, or an entry that does not fit its
// length field).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/node.h"
#include "iscsi/session_records.h"

namespace toka::iscsi::region {

using Bytes = std::vector<uint8_t>;

constexpr size_t kHeaderSize = 16;
constexpr size_t kTlvLength = 4;  // i32 at 4: bytes of TLV area
constexpr uint8_t kPadType = 0xFF;
constexpr uint8_t kChapNameType = 2, kChapSecretType = 3;
constexpr uint8_t kBootTargetType = 3, kSecondBootTargetType = 4;
constexpr uint32_t kBootSessionFlag = 1u << 8, kSecondBootFlag = 1u << 10;

// The firmware session record (get_a_session_params) the entries are made of.
constexpr size_t kSessionRecordSize = records::kSessionRecordSize;

// The TLV area's length from the header; -1 for a region that is not whole: shorter than its header, a
// negative or over-long area, or an entry that runs past the area.
int32_t checked_area(const Bytes &region);

Bytes remove_pad(const Bytes &region);
Bytes add_pad(const Bytes &region);
// Mode 1 drops every boot-target entry; mode 2 those of the session the record describes.
Bytes remove_boot_tlv(const Bytes &region, const uint8_t *session, int mode);
// The boot-target entry of a session; empty when the record holds names or secrets the entry's u8
// length fields cannot carry.
std::optional<Bytes> create_tlv(const uint8_t *session);
// Drops every CHAP entry, then (add) appends the initiator's name and secret entries.
Bytes delete_initiator_chap_tlv(const Bytes &region);
std::optional<Bytes> add_initiator_chap_tlv(const Bytes &region, const uint8_t *session);

// The object name of a region of a physical port.
void object_name(uint32_t phba, uint32_t region, char out[104]);

}  // namespace toka::iscsi::region

extern "C" {
// Reading and writing a region as one transfer; the read gives false (nothing) on any failure.
bool TOKA_read_iscsi_region(uint32_t port, uint32_t domain, uint32_t phba, uint32_t region,
                            toka::iscsi::region::Bytes *out);
uint32_t TOKA_write_iscsi_region(uint32_t port, uint32_t domain, uint32_t phba, uint32_t region,
                                 const toka::iscsi::region::Bytes *data);

// The region operations: 0 success, 1 failure (logged; the callers set their statuses, 306 and 307).
uint32_t TOKA_add_boottarget_tlv(uint32_t port, uint32_t domain, uint32_t phba, toka_node *session);
uint32_t TOKA_delete_boottarget_tlv(uint32_t port, uint32_t domain, uint32_t phba,
                                    const uint8_t *session_record);
uint32_t TOKA_update_initiator_chap_region(uint32_t port, uint32_t domain, uint32_t phba,
                                           const uint8_t *session_record);
uint32_t TOKA_delete_initiator_chap_region(uint32_t port, uint32_t domain, uint32_t phba);
}
