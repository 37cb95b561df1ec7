// Maintenance answers for the firmware's trace configuration: the default and current blocks; a write
// replaces the current one.
#include <algorithm>

#include "firmware/codec.h"
#include "sim/answers.h"
#include "sim/answers_maintenance.h"

namespace toka::sim {

namespace {

using codec::View;

constexpr size_t kBlock = 64000;

// What an adapter holds until a scenario or a test gives it blocks of its own, or a write changes the
// current one: the standard configuration, one block for every adapter.
const std::vector<uint8_t> &standard_block() {
    // Built on the first call and kept for the life of the process, so the reference handed out
    // stays valid and all adapters share the one block.
    static const std::vector<uint8_t> block = trace_block(standard_trace_config());
    return block;
}

const std::vector<uint8_t> &default_block(const Maintenance &m) {
    // An empty vector means nothing was set, here and in current_block.
    return m.trace_default.empty() ? standard_block() : m.trace_default;
}

const std::vector<uint8_t> &current_block(const Maintenance &m) {
    // Falls back in two steps: until a write or a scenario fills trace_current, a custom default
    // also reads back as the current block.
    return m.trace_current.empty() ? default_block(m) : m.trace_current;
}

// Read: +0 the selector (0 default, 1 current); the block replaces the request.
Answer read_trace(Command &c) {
    if (!fits(c, kBlock)) return too_short(kBlock);
    const Maintenance &m = c.adapter->maintenance;
    // The selector has to be read before the copy below, which overwrites the request in place.
    const uint32_t selector = View(c.payload.data(), 4).u32(0);
    if (selector > 1) return {3, 0, std::nullopt};
    const std::vector<uint8_t> &block = selector == 0 ? default_block(m) : current_block(m);
    // A stored block may differ in length from the payload: a longer one is cut, and after a
    // shorter one the rest is zeroed so that no request bytes remain in the reply.
    const size_t n = std::min(block.size(), c.payload.size());
    std::copy(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n), c.payload.begin());
    std::fill(c.payload.begin() + static_cast<std::ptrdiff_t>(n), c.payload.end(), 0);
    return {};
}

Answer write_trace(Command &c) {
    if (!fits(c, kBlock)) return too_short(kBlock);
    Maintenance &m = c.adapter->maintenance;
    // Keeps the first 64000 bytes as they came, without parsing them. The vector is then never
    // empty, which ends the fallback to the default block; the default itself is untouched.
    m.trace_current.assign(c.payload.begin(), c.payload.begin() + kBlock);
    return {};
}

}  // namespace

std::vector<uint8_t> trace_block(const TraceConfig &config) {
    std::vector<uint8_t> b(kBlock, 0);
    View v(b.data(), b.size());
    v.put_u32(0, config.max_log_entries);
    v.put_u32(4, config.log_entry_size);
    v.put_u8(8, config.logging_type);
    v.put_u8(9, config.max_functions);
    v.put_u8(10, config.max_ports);
    v.put_u32(12, config.supported_modes);
    // A set module_count replaces only the number reported; the loop below still writes the
    // modules actually listed.
    v.put_u32(16, config.module_count ? *config.module_count : static_cast<uint32_t>(config.modules.size()));
    size_t at = 20;
    for (const TraceModule &m : config.modules) {
        v.put_text(at, 32, m.name.c_str());
        v.put_u32(at + 32, m.id);
        v.put_u32(at + 36, m.mode_count ? *m.mode_count : static_cast<uint32_t>(m.modes.size()));
        size_t mode_at = at + 40;
        for (const TraceMode &mode : m.modes) {
            v.put_u8(mode_at, mode.mode);
            v.put_u16(mode_at + 2, mode.port_mask);
            v.put_u32(mode_at + 4, mode.level);
            // The 64-bit mask goes out as two words, low half first: 0xFF gives 0xFF here and 0 in
            // the next word.
            v.put_u32(mode_at + 8, static_cast<uint32_t>(mode.function_mask));
            v.put_u32(mode_at + 12, static_cast<uint32_t>(mode.function_mask >> 32));
            mode_at += 16;
        }
        // A module without modes still takes up one zeroed mode slot, so its stride is 56 bytes.
        // With two modes it is 72, which puts the standard configuration's three modules at 20, 92
        // and 164.
        at += 40 + 16 * std::max<size_t>(m.modes.size(), 1);
    }
    return b;
}

TraceConfig standard_trace_config() {
    TraceConfig c;
    c.modules = {
        {"iSNS", 1, {{0, 0x3, 32, 0xFF}, {1, 0x3, 48, 0xFF}}, std::nullopt},
        {"FIP", 2, {{0, 0x1, 5, 0x0F}, {1, 0x2, 64, 0xF0}}, std::nullopt},
        {"Flash", 7, {{0, 0x3, 255, 0xFF}, {1, 0x3, 128, 0xFF}}, std::nullopt},
    };
    return c;
}

void install_maintenance_trace_answers(Simulator &sim) {
    sim.answer(1, 0x7D, kAnyVersion, read_trace);
    sim.answer(1, 0x7E, kAnyVersion, write_trace);
}

}  // namespace toka::sim
