// Open addressing with linear probing, at most half full. The table is the hierarchy's own and goes with
// its tables. It takes its memory from the system, not the counted allocator, like the instance rows:
// it is bookkeeping of the store, not part of any node, and a table that cannot grow only makes lookups
// walk the child list again, never fails a node.
#include "engine/name_index.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace toka::store {

namespace {

struct Entry {
    const toka_node *parent;  // nullptr: free; kTombstone: removed
    uint64_t key;
    toka_node *node;  // the one child with this key while count is 1; nullptr once it is not known
    uint32_t count;
};

struct Index {
    Entry *slots;
    size_t capacity;  // a power of two
    size_t used;      // live entries and tombstones
    bool broken;      // a growth failed: the index no longer covers every child
};

const toka_node *const kTombstone = reinterpret_cast<const toka_node *>(uintptr_t{1});
constexpr size_t kFirstCapacity = 1024;

Index *index_of(const hm_hierarchy *h) {
    return static_cast<Index *>(h->names);
}

// ASCII case folding, as strcasecmp does it, by table.
struct Fold {
    uint8_t lower[256];
    constexpr Fold() : lower() {
        for (int c = 0; c < 256; ++c)
            lower[c] = static_cast<uint8_t>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
};
constexpr Fold kFold;

uint64_t mix(uint64_t hash, char c) {
    return (hash ^ kFold.lower[static_cast<uint8_t>(c)]) * 0x100000001b3ull;
}

constexpr uint64_t kSeed = 0xcbf29ce484222325ull;

// The hash of a name's first 34 characters and their number.
struct NameHash {
    const char *name;
    uint64_t hash;
    size_t length;
};

NameHash hash_name(const char *name) {
    NameHash h{name, kSeed, 0};
    for (const char *p = name; *p != '\0' && h.length + 1 < TOKA_NAME_LEN; ++p, ++h.length)
        h.hash = mix(h.hash, *p);
    return h;
}

// Template names are static text that thousands of nodes share: their hashes are remembered by address.
NameHash static_name_hash(const char *name) {
    static NameHash cache[4096];
    NameHash &slot = cache[(reinterpret_cast<uintptr_t>(name) >> 3) & 4095];
    if (slot.name != name) slot = hash_name(name);
    return slot;
}

// The key of a node's display name (its name, and an instance's number in decimal), cut to 34
// characters as display_name cuts it.
uint64_t key_of(const toka_node *node) {
    const char *name = node->name != nullptr ? node->name : "";
    const NameHash named = (node->flags & NODE_STATIC_TEXT) != 0 ? static_name_hash(name) : hash_name(name);
    uint64_t hash = named.hash;
    size_t length = named.length;
    if (!is_instance_group(node)) return hash;
    char digits[12];
    int count = 0;
    int64_t number = group_of(node)->instance->number;
    const bool negative = number < 0;
    if (negative) number = -number;
    do {
        digits[count++] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number != 0);
    if (negative) digits[count++] = '-';
    while (count > 0 && length + 1 < TOKA_NAME_LEN) {
        hash = mix(hash, digits[--count]);
        ++length;
    }
    return hash;
}

size_t slot_of(const Index *x, const toka_node *parent, uint64_t key) {
    const uint64_t h = key ^ (reinterpret_cast<uintptr_t>(parent) * 0x9e3779b97f4a7c15ull);
    return static_cast<size_t>(h ^ (h >> 29)) & (x->capacity - 1);
}

Entry *find(Index *x, const toka_node *parent, uint64_t key) {
    for (size_t i = slot_of(x, parent, key);; i = (i + 1) & (x->capacity - 1)) {
        Entry &e = x->slots[i];
        if (e.parent == nullptr) return nullptr;
        if (e.parent == parent && e.key == key) return &e;
    }
}

// Rebuilds the table at a capacity that leaves it at most a third full, dropping the tombstones: a table
// that only filled with tombstones keeps its size.
bool grow(Index *x) {
    size_t live = 0;
    for (size_t i = 0; i < x->capacity; ++i)
        live += x->slots[i].parent != nullptr && x->slots[i].parent != kTombstone;
    size_t capacity = kFirstCapacity;
    while (capacity < (live + 1) * 3) capacity *= 2;
    auto *slots = static_cast<Entry *>(std::calloc(capacity, sizeof(Entry)));
    if (slots == nullptr) return false;
    Entry *old = x->slots;
    const size_t old_capacity = x->capacity;
    x->slots = slots;
    x->capacity = capacity;
    x->used = 0;
    for (size_t i = 0; i < old_capacity; ++i) {
        const Entry &e = old[i];
        if (e.parent == nullptr || e.parent == kTombstone) continue;
        size_t j = slot_of(x, e.parent, e.key);
        while (x->slots[j].parent != nullptr) j = (j + 1) & (capacity - 1);
        x->slots[j] = e;
        ++x->used;
    }
    std::free(old);
    return true;
}

Index *ensure(hm_hierarchy *h) {
    if (h->names == nullptr) {
        auto *x = static_cast<Index *>(std::calloc(1, sizeof(Index)));
        if (x == nullptr) return nullptr;
        h->names = x;
    }
    return index_of(h);
}

}  // namespace

void index_add(hm_hierarchy *h, toka_node *node) {
    if (node->parent == nullptr || node->parent == node) return;
    Index *x = ensure(h);
    if (x == nullptr) return;  // never made: lookups walk the lists
    if (x->broken) return;
    if ((x->used + 1) * 2 > x->capacity && !grow(x)) {
        x->broken = true;
        return;
    }
    const uint64_t key = key_of(node);
    if (Entry *e = find(x, node->parent, key)) {
        ++e->count;
        e->node = nullptr;
        return;
    }
    size_t i = slot_of(x, node->parent, key);
    while (x->slots[i].parent != nullptr && x->slots[i].parent != kTombstone) i = (i + 1) & (x->capacity - 1);
    if (x->slots[i].parent == nullptr) ++x->used;
    x->slots[i] = Entry{node->parent, key, node, 1};
}

void index_remove(hm_hierarchy *h, toka_node *node) {
    Index *x = index_of(h);
    if (x == nullptr || x->broken || x->capacity == 0) return;
    if (node->parent == nullptr || node->parent == node) return;
    Entry *e = find(x, node->parent, key_of(node));
    if (e == nullptr) return;
    if (--e->count == 0) {
        e->parent = kTombstone;
        e->node = nullptr;
    } else {
        // Which sibling still holds the name is not kept: lookups of it walk the list.
        e->node = nullptr;
    }
}

IndexAnswer index_find(const hm_hierarchy *h, const toka_node *parent, const char *name, toka_node **found) {
    Index *x = h != nullptr ? index_of(h) : nullptr;
    if (x == nullptr || x->broken || x->capacity == 0) return IndexAnswer::Unknown;
    uint64_t key = kSeed;
    size_t length = 0;
    for (const char *p = name; *p != '\0'; ++p, ++length) {
        // Display names are at most 34 characters: a longer name is no child's.
        if (length + 1 >= TOKA_NAME_LEN) return IndexAnswer::Absent;
        key = mix(key, *p);
    }
    const Entry *e = find(x, parent, key);
    if (e == nullptr) return IndexAnswer::Absent;
    if (e->count != 1 || e->node == nullptr) return IndexAnswer::Unknown;
    *found = e->node;
    return IndexAnswer::Unique;
}

void index_release(hm_hierarchy *h) {
    Index *x = index_of(h);
    if (x == nullptr) return;
    std::free(x->slots);
    std::free(x);
    h->names = nullptr;
}

}  // namespace toka::store
