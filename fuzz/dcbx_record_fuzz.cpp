// The DCBX configuration record as the firmware might send it, in either version: the entry readers and
// the write built from it stay inside the record whatever its counts, flags and entries hold.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "port/dcbx_record.h"

namespace {

using namespace toka::port::dcbx;

template <typename Record>
int run(const uint8_t *data, size_t size) {
    Record reply{};
    std::memcpy(reply.data(), data + 1, size - 1 < Record::kSize ? size - 1 : Record::kSize);
    size_t sum = 0;
    for (size_t k = 0; k <= kTlvCount; ++k)
        sum += tlv_priorities(reply.data(), k) + tlv_valid(reply.data(), k);
    Record write;
    std::memset(write.data(), 0xAA, Record::kSize);
    build_write(reply, (data[0] & 2) ? 1 : -1, write);
    if (write.bytes[kReplyCount] != 0 || write.bytes[kNumPg] != 0) __builtin_trap();
    return sum == 0xFFFFFFFF ? 1 : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    return (data[0] & 1) != 0 ? run<V1>(data, size) : run<V0>(data, size);
}
