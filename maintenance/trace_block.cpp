/*
 * Finds a module record by walking from the first one, because each record's length depends on its
 * own mode count.
 */
#include "maintenance/trace_block.h"

namespace toka::maintenance {

Walk find_module(codec::View block, uint32_t index, ModuleRecord *out) {
    const uint32_t modules = block.u32(kTraceModules);
    if (index >= modules) return Walk::Missing;
    uint64_t at = kTraceFirstModule;
    for (uint32_t i = 0;; ++i) {
        if (!block.fits(static_cast<size_t>(at), kModeRecords)) return Walk::Overrun;
        const uint32_t count = block.u32(static_cast<size_t>(at) + kModeCount);
        // The sum is 64-bit so a huge count cannot wrap: 0 or 1 modes give 56 bytes, 2 give 72.
        const uint64_t length = kModeRecords + kModeRecordSize * uint64_t{count == 0 ? 1 : count};
        if (at + length > block.size()) return Walk::Overrun;
        if (i == index) {
            *out = {static_cast<size_t>(at), count};
            return Walk::Found;
        }
        at += length;
    }
}

}  // namespace toka::maintenance
