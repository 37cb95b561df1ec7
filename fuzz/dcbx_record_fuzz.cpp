// The DCBX configuration record as the firmware might send it, in either version: the entry readers and
// the write built from it stay inside the record whatever its counts, flags and entries hold.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "port/dcbx_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace toka::port::dcbx;
    if (size < 1) return 0;
    const int version = data[0] & 1;
    const size_t record_size = version == 1 ? kV1Size : kV0Size;
    std::vector<uint8_t> reply(record_size, 0);
    std::memcpy(reply.data(), data + 1, size - 1 < record_size ? size - 1 : record_size);
    size_t sum = 0;
    for (size_t k = 0; k <= kTlvCount; ++k)
        sum += tlv_priorities(reply.data(), k) + tlv_valid(reply.data(), k);
    std::vector<uint8_t> write(record_size, 0xAA);
    build_write(reply.data(), version, (data[0] & 2) ? 1 : -1, write.data());
    if (write[kReplyCount] != 0 || write[kNumPg] != 0) __builtin_trap();
    return sum == 0xFFFFFFFF ? 1 : 0;
}
