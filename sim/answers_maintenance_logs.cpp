// Maintenance answers for the firmware's logs and the host-side diagnostics: the event log, the trace
// string table and log snapshots, and the DMA echo.
#include <algorithm>

#include "firmware/codec.h"
#include "sim/answers.h"
#include "sim/answers_maintenance.h"

namespace toka::sim {

namespace {

using codec::View;

constexpr uint8_t kStatusInsufficient = 4;

// Event log read: +4 the entry count, +8 the entries (64 bytes each). More entries than fit answer
// status 4 with those that fit.
Answer event_log(Command &c) {
    if (!fits(c, 8)) return too_short(8);
    const Logs &l = c.adapter->maintenance.logs;
    View r(c.payload.data(), c.payload.size());
    r.fill(0, 0, c.payload.size());
    const size_t fit = (c.payload.size() - 8) / 64;
    const size_t n = std::min(fit, l.events.size());
    r.put_u32(4, static_cast<uint32_t>(n));
    for (size_t i = 0; i < n; ++i) {
        const EventEntry &e = l.events[i];
        const size_t at = 8 + 64 * i;
        r.put_u16(at, e.code);
        r.put_u32(at + 4, e.time_stamp);
        r.put_u32(at + 8, e.sequence);
        r.put_u16(at + 12, e.severity);
        if (!e.text.empty()) {
            r.put_bytes(at + 16, e.text.data(), std::min<size_t>(e.text.size(), 48));
        } else {
            for (size_t k = 0; k < 5; ++k) r.put_u32(at + 16 + 4 * k, e.args[k]);
        }
    }
    if (l.events.size() > fit) return {kStatusInsufficient, 0, std::nullopt};
    return {};
}

Answer clear_event_log(Command &c) {
    if (c.payload.size() != 16) return bad_request();
    c.adapter->maintenance.logs.events.clear();
    return {};
}

// Trace string table: +0 offset, +4 bytes asked; reply +0 bytes returned, +4 bytes remaining, +8 data.
Answer string_table(Command &c) {
    if (!fits(c, 64000)) return too_short(64000);
    const Logs &l = c.adapter->maintenance.logs;
    View r(c.payload.data(), c.payload.size());
    const uint32_t offset = r.u32(0), asked = r.u32(4);
    const size_t from = std::min<size_t>(offset, l.string_table.size());
    const size_t n =
        std::min<size_t>({asked, l.string_chunk, l.string_table.size() - from, c.payload.size() - 8});
    r.fill(0, 0, c.payload.size());
    r.put_u32(0, static_cast<uint32_t>(n));
    r.put_u32(4, static_cast<uint32_t>(l.string_table.size() - from - n));
    r.put_bytes(8, l.string_table.data() + from, n);
    return {};
}

// Snapshot set-up: the number of entries in the RAM snapshot.
Answer configure_snapshot(Command &c) {
    if (!fits(c, 4)) return too_short(4);
    View(c.payload.data(), 4)
        .put_u32(0, static_cast<uint32_t>(c.adapter->maintenance.logs.ram_log.size() / 64));
    return {};
}

// Snapshot retrieval: +0 source (1 flash, 0 RAM), +4 first entry, +8 entries asked; reply +0 entries,
// +4 the entries.
Answer retrieve_snapshot(Command &c) {
    if (!fits(c, 64000)) return too_short(64000);
    const Logs &l = c.adapter->maintenance.logs;
    View r(c.payload.data(), c.payload.size());
    const uint32_t source = r.u32(0), start = r.u32(4), asked = r.u32(8);
    if (source > 1) return bad_request();
    const std::vector<uint8_t> &log = source == 1 ? l.flash_log : l.ram_log;
    const size_t total = log.size() / 64;
    const size_t first = std::min<size_t>(start, total);
    const size_t n =
        std::min<size_t>({asked, l.entries_per_reply, total - first, (c.payload.size() - 4) / 64});
    r.fill(0, 0, c.payload.size());
    r.put_u32(0, static_cast<uint32_t>(n) + (n > 0 ? l.entries_overrun : 0));
    r.put_bytes(4, log.data() + first * 64, n * 64);
    return {};
}

// DMA test: +0 pattern, +8 byte count, +12 status, +16 the data sent, echoed at +4112.
Answer dma_echo(Command &c) {
    constexpr size_t kSize = 8208, kSent = 16, kReturned = 4112;
    if (!fits(c, kSize)) return too_short(kSize);
    Logs &l = c.adapter->maintenance.logs;
    View r(c.payload.data(), kSize);
    const uint32_t bytes = r.u32(8);
    if (bytes > 4096 || bytes % 8 != 0) return bad_request();
    const uint32_t loop = l.dma_loops++;
    std::copy(c.payload.begin() + kSent, c.payload.begin() + kSent + bytes, c.payload.begin() + kReturned);
    if (std::find(l.dma_corrupt.begin(), l.dma_corrupt.end(), loop) != l.dma_corrupt.end() && bytes > 0)
        r.put_u8(kReturned, static_cast<uint8_t>(~r.u8(kReturned)));
    const auto status = l.dma_status.find(loop);
    r.put_u32(12, status != l.dma_status.end() ? status->second : 0);
    return {};
}

}  // namespace

void install_maintenance_log_answers(Simulator &sim) {
    sim.answer(2, 0x3F, kAnyVersion, event_log);
    sim.answer(2, 0x3E, kAnyVersion, clear_event_log);
    sim.answer(1, 0x82, kAnyVersion, string_table);
    sim.answer(1, 0x7F, kAnyVersion, configure_snapshot);
    sim.answer(1, 0x80, kAnyVersion, retrieve_snapshot);
    sim.answer(11, 0x11, kAnyVersion, dma_echo);
}

}  // namespace toka::sim
