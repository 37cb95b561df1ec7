// HostToDDRDMATest: the firmware copies a pattern buffer from host memory into the adapter's DDR memory
// and back, LoopCount times; the timing and error counts go to the Diagnostics group's results.
#include <cctype>
#include <cstring>

#include "backend/addressing.h"
#include "backend/fw_record.h"
#include "backend/toolkit.h"
#include "backend/tree_helpers.h"
#include "engine/status.h"
#include "firmware/codec.h"
#include "firmware/pci_ids.h"
#include "firmware/wrappers.h"
#include "host/host.h"
#include "maintenance/handlers.h"

namespace {

using toka::backend::fail;

// dma_test: the u64 pattern, the byte count, the reply's status, the bytes sent and the bytes returned.
constexpr size_t kPattern = 0, kByteCount = 8, kStatus = 12, kSent = 16, kReturned = 4112;
// The sent bytes start at 16 and the returned bytes at 4112, exactly 4096 apart, so a longer count
// would run the pattern into the returned half.
constexpr uint32_t kMaxBytes = 4096;
// The order is the contract with the values array at the end of do_HostToDDRDMATest, which is
// stored under these names by index.
constexpr const char *kResults[] = {"TotalTestCycles",   "TotalCompleteCycles", "TotalErrorCycles",
                                    "SendErrorCount",    "ReceiveErrorCount",   "DataMiscompareCount",
                                    "TotalCompleteCount"};

// Hexadecimal digits, after a "0x" that has digits behind it.
bool hexadecimal_text(const char *text) {
    // The prefix is skipped only when a digit follows, so a bare "0x" stops at its "x" and is
    // refused, as is an empty text. The casts matter because isxdigit is undefined for negative
    // char values.
    const char *p = text;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && std::isxdigit(static_cast<unsigned char>(p[2])))
        p += 2;
    if (*p == '\0') return false;
    for (; *p != '\0'; ++p)
        if (!std::isxdigit(static_cast<unsigned char>(*p))) return false;
    return true;
}

// The pattern is hexadecimal, "0x" allowed: 0, 78 for anything else, 7 beyond 64 bits.
uint32_t parse_pattern(const char *text, uint64_t *value) {
    // A text that read_number64 refuses is sorted by its form: seventeen F digits are good
    // hexadecimal but too large and give 7, while "12g" gives 78.
    if (toka::backend::read_number64(text, 16, value)) return 0;
    return hexadecimal_text(text) ? 7 : 78;
}

// Called only when a command fails during the loops. Refused parameters or a failed allocation
// leave the results of the previous run in place.
void reset_results(toka_node *diagnostics) {
    for (const char *name : kResults) set_prop_val(diagnostics, name, "0");
}

// One loop can add to both counts, because the data are compared even when the reply reports an
// error.
struct Counts {
    int32_t send_errors = 0;
    int32_t miscompares = 0;
};

// Failed means that the command itself returned nonzero, which ends the run at once. An error
// status inside the reply is only counted, and the loops go on.
enum class Run { Done, NoMemory, Failed };

// The test's loops on one request buffer.
Run run_loops(const toka::backend::Address &a, int32_t instance, uint64_t pattern, uint32_t bytes,
              int32_t loops, Counts *counts) {
    toka::backend::FwRecord<toka::fw::dma_test> request;
    if (!request) return Run::NoMemory;
    toka::codec::View q = request->view();
    q.put_u32(kPattern, static_cast<uint32_t>(pattern));
    q.put_u32(kPattern + 4, static_cast<uint32_t>(pattern >> 32));
    q.put_u32(kByteCount, bytes);
    // Byte i takes the pattern's byte i % 8, lowest first: 0x1122334455667788 is laid out as 88 77
    // 66 55 44 33 22 11 and then repeats.
    for (uint32_t i = 0; i < bytes; ++i) q.put_u8(kSent + i, static_cast<uint8_t>(pattern >> (8 * (i % 8))));
    for (int32_t loop = 0; loop < loops; ++loop) {
        // Each loop sends the buffer as the previous reply left it.
        if (ioctl_ddr_dma_test(a.qm_port_number, *request, a.domain, a.phba_port, instance) != 0)
            return Run::Failed;
        if (q.u32(kStatus) != 0) ++counts->send_errors;
        if (std::memcmp(request->data() + kReturned, request->data() + kSent, bytes) != 0)
            ++counts->miscompares;
    }
    return Run::Done;
}

}  // namespace

uint32_t do_HostToDDRDMATest(toka_node *group, toka_node *action,
                             char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    toka_node *adapter = toka::backend::adapter_of(group);
    if (adapter == nullptr) return 1;
    if (const uint32_t refused = toka::backend::refuse_on_vondrel(get_qm_type(adapter)); refused != 0)
        return refused;
    toka::backend::Address a;
    if (!toka::backend::adapter_address(adapter, action, &a)) return 1;

    uint64_t pattern = 0;
    const uint32_t parsed = parse_pattern(params[0], &pattern);
    if (parsed == 78) return fail(toka::status::InvalidPattern);
    if (parsed != 0) return fail(toka::status::ValueOutOfRange);
    uint32_t bytes = 0, loop_count = 0;
    if (!toka::backend::read_number(params[1], &bytes) || !toka::backend::read_number(params[2], &loop_count))
        return fail(toka::status::InvalidValue);
    // The count is rounded down to whole 8-byte patterns and then capped: 13 becomes 8, and 5000
    // becomes 4096. Anything below 8 becomes 0, for which the comparison finds no difference.
    bytes &= ~7u;
    if (bytes > kMaxBytes) bytes = kMaxBytes;
    const int32_t loops = static_cast<int32_t>(loop_count);

    // The measured time spans the whole of run_loops, including allocating and filling the request
    // buffer.
    const struct timeval start = toka::host::clock().time_of_day();
    Counts counts;
    const Run run = run_loops(a, get_qm_instance(adapter), pattern, bytes, loops, &counts);
    if (run == Run::NoMemory) return toka::backend::allocation_failed();
    if (run == Run::Failed) {
        reset_results(group);
        return fail(toka::status::DdrDmaTestFailed);
    }
    const struct timeval end = toka::host::clock().time_of_day();
    const int32_t send_errors = counts.send_errors, miscompares = counts.miscompares;

    // Microseconds to milliseconds in single precision, truncated, as the results always were.
    const int64_t micros =
        (static_cast<int64_t>(end.tv_sec) - start.tv_sec) * 1000000 + (end.tv_usec - start.tv_usec);
    const float ms_float = static_cast<float>(micros) / 1000.0f;
    // Converting a float outside the int32_t range is undefined, so both ends are clamped first.
    // The upper constant rounds to 2147483648 in single precision, so every value that passes the
    // test fits. The difference can be negative if the clock is set back meanwhile.
    const int32_t ms = ms_float >= 2147483647.0f    ? INT32_MAX
                       : ms_float <= -2147483648.0f ? INT32_MIN
                                                    : static_cast<int32_t>(ms_float);
    const int32_t errors = send_errors + miscompares;
    // The time is shared out by the proportion of loops: 1000 ms, 10 loops and 2 errors give 800
    // here and 200 for the errors. The products need 64 bits, since 100000 ms times 50000 loops is
    // already 5000000000. Zero loops would divide by zero, hence the test.
    const int64_t complete_cycles = loops != 0 ? int64_t{ms} * (loops - errors) / loops : 0;
    const int64_t error_cycles = loops != 0 ? int64_t{errors} * ms / loops : 0;
    // The miscompare count appears twice because it serves as both ReceiveErrorCount and
    // DataMiscompareCount.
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
