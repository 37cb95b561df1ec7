// The row of a core-dump register template: which segment of component 1 is dumped, when, how often,
// and the register-reading program the firmware runs for it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace toka::maintenance {

struct TemplateRow {
    uint32_t segment_id;
    uint8_t low_version, high_version;
    uint8_t dead, live;  // taken in a dead dump, in a live dump
    uint8_t compress;
    uint32_t max_instance;  // instances 0 to max_instance
    uint32_t offset;
    uint32_t seg_len;  // bytes
    uint32_t words;    // byte-code length in 32-bit words
    const uint32_t *byte_code;
};

// A table's rows in segment-id order; segment ids without a row have no byte code and are never dumped.
struct TemplateTable {
    const char *name;
    uint32_t size;  // rows of the table, used or not
    const TemplateRow *rows;
    size_t count;
};

}  // namespace toka::maintenance
