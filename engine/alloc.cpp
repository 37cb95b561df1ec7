// Counted allocation: every heap block of the tree goes through these two calls, so that a balanced
// teardown can be checked by comparing toka_counter with its value before the build.
//
// A tree is tens of thousands of small blocks of a handful of sizes (node records, payloads, instance
// records, back-end records) made and released together. Small blocks therefore come from pooled
// slabs, one free list per size class: making and releasing one is a few instructions, and a whole tree
// is built and torn down in time proportional to its size instead of the general allocator's
// coalescing. The slabs go back to the system once no counted block is left. Under the sanitizers every
// block comes from the system allocator, so that they see each one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/node.h"

extern "C" {
int32_t toka_counter = 0;
}

namespace {

// Calls left until the injected failure; 0 when no failure is armed.
int32_t fail_countdown = 0;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooled = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif
#else
constexpr bool kPooled = true;
#endif

// Every block starts with a header that names its size class (kLarge: from the system allocator), so
// that the payload stays aligned as malloc's is.
constexpr size_t kHeader = alignof(std::max_align_t);
constexpr size_t kGranule = 16;
constexpr size_t kMaxPooled = 2048;  // a group payload is the largest record of a tree
constexpr size_t kClasses = kMaxPooled / kGranule;
constexpr uint32_t kLarge = 0xFFFFFFFFu;
constexpr size_t kSlabBytes = 64 * 1024;

struct FreeBlock {
    FreeBlock *next;
};

struct Slab {
    Slab *next;
};

struct Pool {
    FreeBlock *free[kClasses] = {};
    Slab *slabs = nullptr;
    // Where the newest slab's unused tail begins and ends.
    char *carve = nullptr;
    char *carve_end = nullptr;
};

Pool pool;

uint32_t *header_of(void *block) {
    return reinterpret_cast<uint32_t *>(static_cast<char *>(block) - kHeader);
}

void *from_slab(size_t cls) {
    const size_t bytes = kHeader + (cls + 1) * kGranule;
    if (pool.carve == nullptr || static_cast<size_t>(pool.carve_end - pool.carve) < bytes) {
        auto *slab = static_cast<Slab *>(std::malloc(kSlabBytes));
        if (slab == nullptr) return nullptr;
        slab->next = pool.slabs;
        pool.slabs = slab;
        pool.carve = reinterpret_cast<char *>(slab) + kHeader;
        pool.carve_end = reinterpret_cast<char *>(slab) + kSlabBytes;
    }
    char *raw = pool.carve;
    pool.carve += bytes;
    return raw;
}

// With no counted block left, every pooled block is free: the slabs go back to the system.
void release_slabs() {
    for (Slab *s = pool.slabs; s != nullptr;) {
        Slab *next = s->next;
        std::free(s);
        s = next;
    }
    pool = Pool{};
}

void *allocate(uint32_t size) {
    const size_t cls = size == 0 ? 0 : (static_cast<size_t>(size) - 1) / kGranule;
    if (!kPooled || cls >= kClasses) {
        char *raw = static_cast<char *>(std::malloc(kHeader + (size != 0 ? size : 1)));
        if (raw == nullptr) return nullptr;
        *reinterpret_cast<uint32_t *>(raw) = kLarge;
        return raw + kHeader;
    }
    char *raw;
    if (FreeBlock *b = pool.free[cls]) {
        pool.free[cls] = b->next;
        raw = reinterpret_cast<char *>(b);
    } else {
        raw = static_cast<char *>(from_slab(cls));
        if (raw == nullptr) return nullptr;
    }
    *reinterpret_cast<uint32_t *>(raw) = static_cast<uint32_t>(cls);
    return raw + kHeader;
}

void release(void *block) {
    uint32_t *header = header_of(block);
    const uint32_t cls = *header;
    if (cls == kLarge) {
        std::free(header);
        return;
    }
    auto *b = reinterpret_cast<FreeBlock *>(header);
    b->next = pool.free[cls];
    pool.free[cls] = b;
}

uint32_t calls = 0;
uint32_t failures = 0;
}  // namespace

void toka_fail_allocation(int32_t n) {
    fail_countdown = n > 0 ? n : 0;
}

bool toka_allocation_failure_armed() {
    return fail_countdown > 0;
}

uint32_t toka_allocation_calls() {
    return calls;
}

uint32_t toka_failed_allocations() {
    return failures;
}

extern "C" {

void *toka_dmalloc(uint32_t size) {
    ++calls;
    if (fail_countdown > 0 && --fail_countdown == 0) {
        ++failures;
        return nullptr;
    }
    // A zero-sized request still yields a distinct block, so NULL always means failure.
    void *block = allocate(size);
    if (block != nullptr)
        ++toka_counter;
    else
        ++failures;
    return block;
}

void toka_dfree(void *block) {
    if (block == nullptr) return;
    --toka_counter;
    release(block);
    if (toka_counter == 0 && pool.slabs != nullptr) release_slabs();
}

}  // extern "C"
