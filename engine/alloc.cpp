// Counted allocation: every heap block of the tree goes through these two calls, so that a balanced
// teardown can be checked by comparing toka_counter with its value before the build.
//
// A tree is tens of thousands of small blocks of a handful of sizes (node records, payloads, instance
// records, back-end records) made and released together. Small blocks therefore come from pooled
// slabs, one free list per size class: making and releasing one is a few instructions, and a whole tree
// is built and torn down in time proportional to its size instead of the general allocator's
// coalescing. The records of tree nodes (toka_tree_alloc) have a pool of their own, so that the store
// can let a whole tree go by releasing that pool's slabs, without touching its records one by one; the
// store's own bookkeeping of a tree (toka_tree_scratch) shares that pool, uncounted.
//
// A pool's slabs are given up once none of its blocks is left, but kept for the next build rather than
// returned to the system: a client that opens and closes the library again and again would otherwise
// have the system unmap and fault in the same megabytes each time. What is kept is at most what the
// largest tree so far held at once, and goes back to the system when the library is unloaded. Under
// the sanitizers every block comes from the system allocator, so that they see each one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/node.h"

extern "C" {
int32_t toka_counter = 0;
}

namespace {

// Calls left until the injected failure; 0 when no failure is armed.
int32_t fail_countdown = 0;
uint32_t calls = 0;
uint32_t failures = 0;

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

// Every block is preceded by a header whose last four bytes name its size class (kLarge: from the
// system allocator). A block of toka_dmalloc stays aligned as malloc's is; a tree record needs no more
// than a pointer's alignment, and its shorter header is what keeps a node, or a property's payload, at
// the size of its record and not one granule more.
constexpr size_t kHeader = alignof(std::max_align_t);
constexpr size_t kTreeHeader = alignof(void *);
static_assert(kTreeHeader >= sizeof(uint32_t) && kHeader % kTreeHeader == 0);
constexpr size_t kGranule = 16;
// A group payload is the largest record of a tree; name tables of up to 128 entries fit as well.
constexpr size_t kMaxPooled = 4096;
constexpr size_t kClasses = kMaxPooled / kGranule;
constexpr uint32_t kLarge = 0xFFFFFFFFu;
constexpr uint32_t kLargeTree = 0xFFFFFFFEu;  // a tree record from the system allocator
constexpr uint32_t kTreeClass = 0x80000000u;  // marks a size class of the tree pool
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
    int32_t live = 0;     // blocks handed out and not yet released
    int32_t scratch = 0;  // of them, the uncounted ones
};

Pool pool;
Pool tree_pool;
int32_t large_tree_blocks = 0;

uint32_t slabs_held = 0;

// Slabs given up by a pool, for the next one that needs a slab.
struct Spare {
    Slab *slabs = nullptr;
    ~Spare() {
        for (Slab *s = slabs; s != nullptr;) {
            Slab *next = s->next;
            std::free(s);
            --slabs_held;
            s = next;
        }
        slabs = nullptr;
    }
};
Spare spare;

uint32_t *header_of(void *block) {
    return reinterpret_cast<uint32_t *>(static_cast<char *>(block) - sizeof(uint32_t));
}

size_t header_size(bool tree) {
    return tree ? kTreeHeader : kHeader;
}

void *from_slab(Pool &p, size_t cls, bool tree) {
    const size_t bytes = header_size(tree) + (cls + 1) * kGranule;
    if (p.carve == nullptr || static_cast<size_t>(p.carve_end - p.carve) < bytes) {
        Slab *slab = spare.slabs;
        if (slab != nullptr) {
            spare.slabs = slab->next;
        } else {
            slab = static_cast<Slab *>(std::malloc(kSlabBytes));
            if (slab == nullptr) return nullptr;
            ++slabs_held;
        }
        slab->next = p.slabs;
        p.slabs = slab;
        p.carve = reinterpret_cast<char *>(slab) + kHeader;
        p.carve_end = reinterpret_cast<char *>(slab) + kSlabBytes;
    }
    char *raw = p.carve;
    p.carve += bytes;
    return raw;
}

// With none of its blocks left, every block of the pool is free: the slabs are kept for the next build.
void release_slabs(Pool &p) {
    Slab *last = p.slabs;
    while (last->next != nullptr) last = last->next;
    last->next = spare.slabs;
    spare.slabs = p.slabs;
    p = Pool{};
}

size_t class_of(uint32_t size) {
    return size == 0 ? 0 : (static_cast<size_t>(size) - 1) / kGranule;
}

char *from_pool(Pool &p, size_t cls, bool tree) {
    char *raw;
    if (FreeBlock *b = p.free[cls]) {
        p.free[cls] = b->next;
        raw = reinterpret_cast<char *>(b);
    } else {
        raw = static_cast<char *>(from_slab(p, cls, tree));
        if (raw == nullptr) return nullptr;
    }
    ++p.live;
    char *block = raw + header_size(tree);
    *header_of(block) = static_cast<uint32_t>(cls) | (tree ? kTreeClass : 0);
    return block;
}

void *allocate(uint32_t size, bool tree) {
    const size_t cls = class_of(size);
    if (!kPooled || cls >= kClasses) {
        char *raw = static_cast<char *>(std::malloc(kHeader + (size != 0 ? size : 1)));
        if (raw == nullptr) return nullptr;
        char *block = raw + kHeader;
        *header_of(block) = tree ? kLargeTree : kLarge;
        if (tree) ++large_tree_blocks;
        return block;
    }
    return from_pool(tree ? tree_pool : pool, cls, tree);
}

void release(void *block) {
    const uint32_t cls = *header_of(block);
    if (cls == kLarge || cls == kLargeTree) {
        if (cls == kLargeTree) --large_tree_blocks;
        std::free(static_cast<char *>(block) - kHeader);
        return;
    }
    const bool tree = (cls & kTreeClass) != 0;
    Pool &p = tree ? tree_pool : pool;
    auto *b = reinterpret_cast<FreeBlock *>(static_cast<char *>(block) - header_size(tree));
    b->next = p.free[cls & ~kTreeClass];
    p.free[cls & ~kTreeClass] = b;
    if (--p.live == 0 && p.slabs != nullptr) release_slabs(p);
}

void *counted(uint32_t size, bool tree) {
    ++calls;
    if (fail_countdown > 0 && --fail_countdown == 0) {
        ++failures;
        return nullptr;
    }
    // A zero-sized request still yields a distinct block, so NULL always means failure.
    void *block = allocate(size, tree);
    if (block != nullptr)
        ++toka_counter;
    else
        ++failures;
    return block;
}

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

void *toka_tree_alloc(uint32_t size) {
    return counted(size, true);
}

bool toka_is_tree_block(const void *block) {
    if (block == nullptr) return false;
    const uint32_t cls = *header_of(const_cast<void *>(block));
    return cls != kLarge && cls != kLargeTree && (cls & kTreeClass) != 0;
}

uint32_t toka_block_capacity(const void *block) {
    if (block == nullptr) return 0;
    const uint32_t cls = *header_of(const_cast<void *>(block));
    if (cls == kLarge || cls == kLargeTree) return 0;
    return static_cast<uint32_t>(((cls & ~kTreeClass) + 1) * kGranule);
}

bool toka_can_release_tree_blocks() {
    return kPooled && large_tree_blocks == 0;
}

void toka_release_tree_blocks() {
    if (!toka_can_release_tree_blocks()) return;
    toka_counter -= tree_pool.live - tree_pool.scratch;
    if (tree_pool.slabs != nullptr) release_slabs(tree_pool);
}

void *toka_tree_scratch(uint32_t size) {
    const size_t cls = class_of(size);
    if (!kPooled || cls >= kClasses) return nullptr;
    char *block = from_pool(tree_pool, cls, true);
    if (block == nullptr) return nullptr;
    ++tree_pool.scratch;
    std::memset(block, 0, size);
    return block;
}

uint32_t toka_pool_slabs() {
    return slabs_held;
}

void toka_tree_scratch_free(void *block) {
    --tree_pool.scratch;
    release(block);
}

extern "C" {

void *toka_dmalloc(uint32_t size) {
    return counted(size, false);
}

void toka_dfree(void *block) {
    if (block == nullptr) return;
    --toka_counter;
    release(block);
}

}  // extern "C"
