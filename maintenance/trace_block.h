// The firmware's trace configuration block (extfat_capabilities): capability fields, then the module
// records, each followed by its mode records. One bounded walker serves start-up, the mode handlers and
// the actions: no module or mode record is ever read past the block's end.
#pragma once

#include <cstddef>
#include <cstdint>

#include "firmware/codec.h"

namespace toka::maintenance {

constexpr uint32_t kTraceBlock = 64000;
// The read request: the u32 block asked for, the default or the current one.
constexpr size_t kTraceSelector = 0;
constexpr size_t kTraceMaxLogEntries = 0, kTraceLogEntrySize = 4, kTraceLoggingType = 8,
                 kTraceMaxFunctions = 9, kTraceMaxPorts = 10, kTraceSupportedModes = 12, kTraceModules = 16,
                 kTraceFirstModule = 20;
constexpr size_t kModuleString = 0, kModuleStringLength = 32, kModuleId = 32, kModeCount = 36,
                 kModeRecords = 40;
constexpr size_t kModeRecordSize = 16, kMode = 0, kModePortMask = 2, kModeTraceLevel = 4,
                 kModeFunctionMask = 8;

// Where a module record lies in the block and how many mode records it carries.
struct ModuleRecord {
    size_t offset = 0;
    uint32_t mode_count = 0;
    // The offset of mode record m (m below mode_count).
    size_t mode(uint32_t m) const { return offset + kModeRecords + kModeRecordSize * m; }
};

enum class Walk { Found, Missing, Overrun };

// Module record `index` of the block: Missing when the block has fewer modules, Overrun when a module
// before it or it itself passes the block's end. A module without modes takes the room of one.
Walk find_module(codec::View block, uint32_t index, ModuleRecord *out);

}  // namespace toka::maintenance
