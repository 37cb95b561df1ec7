// pcommon_read_params and pcommon_write_params: the requests of the object read and write commands
// (0xAB and 0xAC of subsystem 1, version 1), by which the iSCSI configuration regions, the Vondrel
// firmware and its failure-analysis data travel.
#pragma once

#include <cstddef>
#include <cstdint>

namespace toka::object_params {

constexpr uint32_t kReadRequest = 32876, kWriteRequest = 32880;

// Request: the u32 length (a write's carries kEof on its last piece), the u32 offset and the object's
// name; a write's data follow.
constexpr size_t kLength = 0, kOffset = 4, kName = 8, kNameLength = 104, kWriteData = 112;
// Read reply: the u32 length read, the u32 whose kEof bit ends the object, then the data. Write reply:
// the u32 change status at 4.
constexpr size_t kActualLength = 0, kEofWord = 4, kChangeStatus = 4, kReadData = 8;
constexpr uint32_t kEof = 0x80000000u;

}  // namespace toka::object_params
