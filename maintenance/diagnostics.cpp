// HostToDDRDMATest: the firmware copies a pattern buffer from host memory into the adapter's DDR memory
// and back, LoopCount times; the timing and error counts go to the Diagnostics group's results.
#include "maintenance/diagnostics.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "backend/addressing.h"
#include "backend/tree_helpers.h"
#include "engine/status.h"
#include "firmware/codec.h"
#include "firmware/pci_ids.h"
#include "firmware/wrappers.h"
#include "host/host.h"
#include "maintenance/route.h"

namespace {

constexpr size_t kRequest = 8208, kPattern = 0, kByteCount = 8, kStatus = 12, kSent = 16, kReturned = 4112;
constexpr uint32_t kMaxBytes = 4096;
constexpr const char *kResults[] = {"TotalTestCycles",   "TotalCompleteCycles", "TotalErrorCycles",
                                    "SendErrorCount",    "ReceiveErrorCount",   "DataMiscompareCount",
                                    "TotalCompleteCount"};

// A hexadecimal pattern, "0x" allowed: 0, 78 for characters left over, 7 beyond 64 bits.
uint32_t parse_pattern(const char *text, uint64_t *value) {
    const char *p = text;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && std::isxdigit(static_cast<unsigned char>(p[2])))
        p += 2;
    if (*p == '\0') return 78;
    uint64_t v = 0;
    bool overflow = false;
    for (; *p != '\0'; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (!std::isxdigit(c)) return 78;
        const uint64_t digit = std::isdigit(c) ? c - '0' : std::tolower(c) - 'a' + 10;
        if (v >> 60 != 0) overflow = true;
        v = v << 4 | digit;
    }
    if (overflow) return 7;
    *value = v;
    return 0;
}

void reset_results(toka_node *diagnostics) {
    for (const char *name : kResults) set_prop_val(diagnostics, name, "0");
}

}  // namespace

uint32_t do_HostToDDRDMATest(toka_node *group, toka_node *action, char params[6][256]) {
    toka_node *adapter = group != nullptr ? group->parent : nullptr;
    if (adapter == nullptr) return 1;
    const uint32_t type = get_qm_type(adapter);
    if (type == toka::pci::kQmTypeUnknown) return 1;
    if (type == toka::pci::kQmTypeVondrel) {
        toka_set_last_status(259, "This operation is not supported on this controller.");
        return 1;
    }
    toka::maintenance::Route r;
    if (!toka::maintenance::route_through_first_function(adapter, action, &r)) return 1;

    uint64_t pattern = 0;
    const uint32_t parsed = parse_pattern(params[0], &pattern);
    if (parsed == 78) {
        toka_set_last_status(78, "Invalid pattern value. Please provide a valid hexadecimal value.");
        return 1;
    }
    if (parsed != 0) {
        toka_set_last_status(7, "Value out of range.");
        return 1;
    }
    uint32_t bytes = static_cast<uint32_t>(std::strtoul(params[1], nullptr, 0)) & ~7u;
    if (bytes > kMaxBytes) bytes = kMaxBytes;
    const int32_t loops = static_cast<int32_t>(std::strtol(params[2], nullptr, 0));

    auto *request = static_cast<uint8_t *>(toka_dmalloc(kRequest));
    if (request == nullptr) {
        toka_set_last_status(16, "Memory allocation failed. Please check for low memory conditions.");
        return 1;
    }
    toka::codec::View q(request, kRequest);
    q.fill(0, 0, kRequest);
    q.put_u32(kPattern, static_cast<uint32_t>(pattern));
    q.put_u32(kPattern + 4, static_cast<uint32_t>(pattern >> 32));
    q.put_u32(kByteCount, bytes);
    for (uint32_t i = 0; i < bytes; ++i) q.put_u8(kSent + i, static_cast<uint8_t>(pattern >> (8 * (i % 8))));

    const struct timeval start = toka::host::clock().time_of_day();
    int32_t send_errors = 0, miscompares = 0;
    for (int32_t loop = 0; loop < loops; ++loop) {
        // Each loop sends the buffer as the previous reply left it.
        if (ioctl_ddr_dma_test(r.port, request, r.domain, r.phba_port, r.adapter) != 0) {
            toka_dfree(request);
            reset_results(group);
            toka_set_last_status(
                63,
                "Failed to perform DDR DMA test. Application internal error occurred. Please check "
                "toka2d.log file for more information.");
            return 1;
        }
        if (q.u32(kStatus) != 0) ++send_errors;
        if (std::memcmp(request + kReturned, request + kSent, bytes) != 0) ++miscompares;
    }
    toka_dfree(request);
    const struct timeval end = toka::host::clock().time_of_day();

    // Microseconds to milliseconds in single precision, truncated, as the results always were.
    const int64_t micros =
        (static_cast<int64_t>(end.tv_sec) - start.tv_sec) * 1000000 + (end.tv_usec - start.tv_usec);
    const float ms_float = static_cast<float>(micros) / 1000.0f;
    const int32_t ms = ms_float >= 2147483647.0f    ? INT32_MAX
                       : ms_float <= -2147483648.0f ? INT32_MIN
                                                    : static_cast<int32_t>(ms_float);
    const int32_t errors = send_errors + miscompares;
    const int64_t complete_cycles = loops != 0 ? int64_t{ms} * (loops - errors) / loops : 0;
    const int64_t error_cycles = loops != 0 ? int64_t{errors} * ms / loops : 0;
    const int32_t values[] = {ms,
                              static_cast<int32_t>(complete_cycles),
                              static_cast<int32_t>(error_cycles),
                              send_errors,
                              miscompares,
                              miscompares,
                              loops - errors};
    for (size_t i = 0; i < sizeof values / sizeof values[0]; ++i)
        if (set_prop_val(group, kResults[i], "%d", values[i]) != 0) return 1;
    return 0;
}
