// The flushes to disk of this test program: its own fsync and fdatasync stand in front of the C
// library's, count each call and pass it on, so a test counts what the library flushed meanwhile.
#pragma once

#include <cstdint>

namespace toka::test {
uint64_t flushes();
}  // namespace toka::test
