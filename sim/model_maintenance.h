// The maintenance side of a simulated adapter: what flash writes left and how the firmware answers them,
// the Vondrel controller's object store, and the faults tests inject into both.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace toka::sim {

struct FlashFault {
    uint8_t status = 0;
    uint16_t additional = 0;
    bool on_commit = false;  // only the last piece of a component (operation 1) is refused
};

struct Maintenance {
    // The ASIC revision fw_config reports at byte 4.
    uint8_t asic_revision = 0;

    // Completed flash writes by (operation type, flash offset of the first piece): the offset method
    // keeps many components under one operation type, told apart by their offsets.
    std::map<std::pair<uint32_t, uint32_t>, std::vector<uint8_t>> flash_regions;
    // Where the piece under way of each operation type started, and whether its offsets advance.
    std::map<uint32_t, uint32_t> pending_start;
    // Flash results by operation type, instead of accepting the pieces.
    std::map<uint32_t, FlashFault> flash_faults;
    // Component reports: a status by operation type instead of the word, or a word by (operation type,
    // flash offset) instead of what the flash holds there.
    std::map<uint32_t, uint8_t> report_status;
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> crc_words;

    // The Vondrel object store by name ("/prg", "/dbg/dump.bin").
    std::map<std::string, std::vector<uint8_t>> objects;
    // At most this many bytes of a write request are taken (0: all of them).
    uint32_t write_limit = 0;
    // Reported with the write that carries the end of the object: nonzero when a reboot is needed.
    uint8_t change_status = 0;
    // Reads answer more than they were asked for (a firmware fault the library must catch).
    uint32_t read_overrun = 0;
    // Object writes as the firmware took them: (offset, length, eof) per request.
    struct Write {
        uint32_t offset, length;
        bool eof;
    };
    std::vector<Write> writes;
};

}  // namespace toka::sim
