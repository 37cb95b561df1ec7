// The maintenance side of a simulated adapter: what flash writes left and how the firmware answers them,
// the Vondrel controller's object store, and the faults tests inject into both.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace toka::sim {

struct FlashFault {
    uint8_t status = 0;
    uint16_t additional = 0;
    bool on_commit = false;  // only the last piece of a component (operation 1) is refused
    bool operator==(const FlashFault &) const = default;
};

// Core dumps: the properties, the components the firmware describes, and what the library sent.
struct DumpSegment {
    uint32_t status = 0;
    int32_t max_instance = 0;
    uint32_t length = 0;
    uint8_t low_version = 0, high_version = 1;
    bool operator==(const DumpSegment &) const = default;
};
struct DumpComponent {
    uint32_t status = 0;
    std::vector<DumpSegment> segments;
    bool operator==(const DumpComponent &) const = default;
};
struct CoreDump {
    uint8_t low_version = 1, high_version = 0;
    std::optional<uint32_t> zhi_intf;  // unset: the generation's own
    std::optional<uint32_t> asic_id;   // unset: the generation's own
    uint32_t max_components = 5;
    std::map<uint32_t, DumpComponent> components = {
        {2, {0, {{0, 1, 300}, {5, 0, 100}}}},  // the second segment reports a bad status
        {3, {0, {{0, 0, 1000}}}},
        {4, {0, {{0, 0, 100000}}}},
    };
    int fail_read = 0;  // the n-th segment read from now is refused (1: the next one)
    // Component-1 byte code as last received, by segment id, and the reads per segment id.
    std::map<uint32_t, std::vector<uint32_t>> byte_code;
    std::map<uint32_t, uint32_t> template_reads;
    // The firmware command line: answers by command text; an unknown text answers 0x30004.
    std::map<std::string, std::string> cli;
    std::optional<uint32_t> cli_length;  // the answer's length claimed instead of its real one
    bool operator==(const CoreDump &) const = default;
};

// The byte a segment holds at an offset: what the simulated firmware returns for it.
inline uint8_t coredump_byte(uint32_t component, uint32_t segment, uint32_t instance, uint64_t offset) {
    return static_cast<uint8_t>(component * 7 + segment * 13 + instance * 31 + offset * 3 + (offset >> 8));
}

// The firmware event log, as the firmware keeps it.
struct EventEntry {
    uint16_t code = 0;
    uint32_t time_stamp = 0, sequence = 0;
    uint16_t severity = 0;
    uint32_t args[5] = {};
    std::string text;  // codes without a format: the entry's own text (48 bytes, NUL-less when that long)
    bool operator==(const EventEntry &) const = default;
};

// Firmware logs and host-side diagnostics.
struct Logs {
    std::vector<EventEntry> events;
    // The trace string table, served in chunks of at most this many bytes.
    std::vector<uint8_t> string_table;
    uint32_t string_chunk = 20000;
    // Log entries (64 bytes each) of the RAM snapshot and of the flash log, and the most one reply holds.
    std::vector<uint8_t> ram_log, flash_log;
    uint32_t entries_per_reply = 998;
    uint32_t entries_overrun = 0;  // replies claim this many entries more than they hold
    // DMA test: the loop count so far, a status word and a corrupted echo by loop number.
    uint32_t dma_loops = 0;
    std::map<uint32_t, uint32_t> dma_status;
    std::vector<uint32_t> dma_corrupt;
    bool operator==(const Logs &) const = default;
};

// The firmware's trace configuration as modules and modes; trace_block lays it out as the firmware does.
struct TraceMode {
    uint8_t mode = 0;  // 0 UART, 1 RAM, 2 NVRAM, 3 TFTP
    uint16_t port_mask = 0x3;
    uint32_t level = 32;
    uint64_t function_mask = 0xFF;
    bool operator==(const TraceMode &) const = default;
};
struct TraceModule {
    std::string name;
    uint32_t id = 0;
    std::vector<TraceMode> modes;
    std::optional<uint32_t> mode_count;  // claimed instead of the modes given
    bool operator==(const TraceModule &) const = default;
};
struct TraceConfig {
    uint32_t max_log_entries = 128, log_entry_size = 64;
    uint8_t logging_type = 1, max_functions = 8, max_ports = 2;
    uint32_t supported_modes = 3;
    std::vector<TraceModule> modules;
    std::optional<uint32_t> module_count;  // claimed instead of the modules given
    bool operator==(const TraceConfig &) const = default;
};
// The 64,000-byte block of a configuration.
std::vector<uint8_t> trace_block(const TraceConfig &config);
// What an adapter fresh from the factory holds.
TraceConfig standard_trace_config();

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
        bool operator==(const Write &) const = default;
    };
    std::vector<Write> writes;

    CoreDump coredump;
    Logs logs;
    // The trace configuration blocks; empty stands for the standard configuration (and an empty current
    // block for the default one), so that only an adapter whose blocks differ holds its own.
    std::vector<uint8_t> trace_default, trace_current;
    bool operator==(const Maintenance &) const = default;
};

}  // namespace toka::sim
