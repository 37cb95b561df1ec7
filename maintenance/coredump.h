// The core dump of an adapter: every segment the firmware offers and the component-1 segments of the
// register templates, each behind a "sEgM" header, closed by one "cOrE" record, streamed into a
// temporary beside the user's file and renamed over it only once the record is written.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/node.h"

extern "C" {
// The ASIC type the interface register names, from the sixth character of its eight-digit lower-case
// hexadecimal form: '0' QM2, '1' QM3, 'a' or 'b' Vondrel, 'f' or '2' with asic_id 0x410 or 0x411
// Ferrox, 'f' with asic_id 0x500 pyx; 0 gives 65535 and any other character leaves *type. Always 0.
uint32_t TOKA_get_asic_type(uint32_t zhi_intf, uint32_t *type, uint32_t asic_id);
}

namespace toka::maintenance {

constexpr uint32_t kSegmentPiece = 64000;
constexpr uint32_t kSegmentRequest = 64008;
constexpr uint32_t kSegmentHeaderSize = 64;
constexpr uint32_t kRecordSize = 1024;

// get_coredump_seg, the segment read (the firmware command line sends its text through it too): the
// request's component, segment, instance, offset, length and byte code (its length in words, then the
// words); the reply's status, its length and the data.
namespace seg {
constexpr size_t kComponent = 0, kId = 4, kInstance = 8, kOffset = 12, kLength = 16, kCodeLength = 20,
                 kCode = 24;
constexpr size_t kStatus = 0, kRespLength = 4, kData = 8;
}  // namespace seg

}  // namespace toka::maintenance
