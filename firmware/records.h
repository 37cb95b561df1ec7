// The fixed records of the firmware commands, one type per record the command table names
// (firmware/ioctl_table.h), each exactly as long as its command's payload. A fixed-size wrapper takes its
// record by reference, so a record of another size does not compile; a record is both request and
// reply, its bytes travel as they stand and its fields are read and written through the codec.
//
// Field offsets are named where a record is laid out: a record several subsystems read in its own header
// beside this one, as a namespace of the record's name (toka::link_status::kPhysicalPortSpeed for
// toka::fw::link_status); a record one subsystem reads alone in that subsystem's records header.
#pragma once

#include <cstddef>
#include <cstdint>

#include "firmware/channel.h"
#include "firmware/codec.h"
#include "firmware/ioctl_descriptors.h"
#include "firmware/ioctl_table.h"

namespace toka::fw {

// N bytes of a firmware record. `T record{};` is a zeroed request; `T record{{a, b}}` sets its first
// bytes and zeroes the rest.
template <size_t N>
struct Record {
    static constexpr size_t kSize = N;
    uint8_t bytes[N];

    uint8_t *data() { return bytes; }
    const uint8_t *data() const { return bytes; }
    codec::View view() { return codec::View(bytes, N); }
};

// The record of a command without a payload: a bare request header is sent.
template <>
struct Record<0> {
    static constexpr size_t kSize = 0;
    uint8_t *data() { return nullptr; }
    codec::View view() { return codec::View(nullptr, 0); }
};

// The table's record column: a row naming a record declares it as long as the row's payload; rows that
// share a record name the same type, and a row that disagrees with another on its size does not compile.
// A row whose record is `none` declares nothing.
#define TOKA_FW_PROBE_none ~, 1
#define TOKA_FW_SECOND(a, b, ...) b
#define TOKA_FW_IS_NONE_(...) TOKA_FW_SECOND(__VA_ARGS__, 0, ~)
#define TOKA_FW_IS_NONE(record) TOKA_FW_IS_NONE_(TOKA_FW_PROBE_##record)
#define TOKA_FW_CAT_(a, b) a##b
#define TOKA_FW_CAT(a, b) TOKA_FW_CAT_(a, b)
#define TOKA_FW_DECLARE_0(record, length) using record = Record<length>;
#define TOKA_FW_DECLARE_1(record, length)
#define TOKA_FW_DECLARE(name, opcode, subsystem, shape, length, record, copy_back, route, version) \
    TOKA_FW_CAT(TOKA_FW_DECLARE_, TOKA_FW_IS_NONE(record))(record, length)
TOKA_IOCTL_COMMANDS(TOKA_FW_DECLARE)
#undef TOKA_FW_DECLARE
#undef TOKA_FW_DECLARE_1
#undef TOKA_FW_DECLARE_0
#undef TOKA_FW_CAT
#undef TOKA_FW_CAT_
#undef TOKA_FW_IS_NONE
#undef TOKA_FW_IS_NONE_
#undef TOKA_FW_SECOND
#undef TOKA_FW_PROBE_none

// Records with room for the request header in front of the command's payload, which sits at
// kPayloadOffset and takes the reply there.
constexpr size_t kPayloadOffset = channel::kHeaderSize;
template <ioctl::Id id>
using WithHeaderRoom = Record<kPayloadOffset + ioctl::descriptor(id).length>;
using common_flow_control = WithHeaderRoom<ioctl::Id::ioctl_common_get_flow_control>;
using mgmt_flow_control = WithHeaderRoom<ioctl::Id::ioctl_mgmt_flow_control>;
// The personality list, issued on the caller's buffer: the response header stays in front of it.
using personality_list = WithHeaderRoom<ioctl::Id::ioctl_get_available_personalities>;

}  // namespace toka::fw
