// The registry of hierarchies and the node table: set-up, growth, lookup by name, by node and by tag.
#include <cstdint>
#include <cstring>

#include "engine/node.h"
#include "engine/store_internal.h"

hm_hierarchy *hierarchy_table[HIERARCHY_SLOTS] = {};
int32_t hierarchy_count = 0;
char toka_current_hierarchy[20] = {};
uint32_t persistency_priority = 1;

namespace {

constexpr int32_t kStep = 1024;

// Bumped whenever the registry changes, so get_node can keep its resolved descriptor.
uint32_t registry_generation = 1;

int find_slot(const hm_hierarchy *h) {
    for (int i = 0; i < hierarchy_count; ++i) {
        if (hierarchy_table[i] == h) return i;
    }
    return -1;
}

bool same_name(const char *a, const char *b) {
    return std::strcmp(a ? a : "", b ? b : "") == 0;
}

// A fresh node table and tag bitmap of `entries` tags, both zero-filled; false when out of memory or
// when the sizes do not fit the allocator.
bool allocate_tables(int64_t entries, toka_node ***table, uint8_t **bitmap) {
    const uint64_t table_bytes = static_cast<uint64_t>(entries) * sizeof(toka_node *);
    const uint64_t bitmap_bytes = static_cast<uint64_t>(entries) / 8 + 1;
    if (entries <= 0 || table_bytes > UINT32_MAX) return false;
    *table = static_cast<toka_node **>(toka_dmalloc(static_cast<uint32_t>(table_bytes)));
    *bitmap = static_cast<uint8_t *>(toka_dmalloc(static_cast<uint32_t>(bitmap_bytes)));
    if (*table == nullptr || *bitmap == nullptr) {
        toka_dfree(*table);
        toka_dfree(*bitmap);
        *table = nullptr;
        *bitmap = nullptr;
        return false;
    }
    std::memset(*table, 0, table_bytes);
    std::memset(*bitmap, 0, bitmap_bytes);
    return true;
}

void release_tables(hm_hierarchy *h) {
    toka_dfree(h->table);
    toka_dfree(h->tag_bitmap);
    h->table = nullptr;
    h->tag_bitmap = nullptr;
    h->capacity = 0;
    h->reserved = 0;
    h->first_free = 0;
}

// The capacity at which growth stops: the first step that covers the highest valid tag.
int64_t capacity_limit(const hm_hierarchy *h) {
    const int64_t highest = h->highest_valid_tag;
    return (highest + kStep - 1) / kStep * kStep;
}

// Whether two names of the current hierarchy's width hold the same bytes: a few word compares, since
// every lookup by tag asks.
bool same_name_bytes(const char *a, const char *b) {
    static_assert(sizeof toka_current_hierarchy == 20);
    uint64_t a0, a1, b0, b1;
    uint32_t a2, b2;
    std::memcpy(&a0, a, 8);
    std::memcpy(&a1, a + 8, 8);
    std::memcpy(&a2, a + 16, 4);
    std::memcpy(&b0, b, 8);
    std::memcpy(&b1, b + 8, 8);
    std::memcpy(&b2, b + 16, 4);
    return ((a0 ^ b0) | (a1 ^ b1) | (a2 ^ b2)) == 0;
}

// The descriptor the current hierarchy's name resolves to, kept with the name and the registry
// generation it was resolved under.
hm_hierarchy *cached_hierarchy = nullptr;
char cached_name[sizeof toka_current_hierarchy] = {};
uint32_t cached_generation = 0;

// Resolving again is rare (the registry or the name changed): kept out of line, so that the lookup by
// tag stays a few instructions.
[[gnu::noinline]] hm_hierarchy *resolve_current_hierarchy() {
    std::memcpy(cached_name, toka_current_hierarchy, sizeof cached_name);
    char name[sizeof toka_current_hierarchy + 1] = {};
    std::memcpy(name, toka_current_hierarchy, sizeof toka_current_hierarchy);
    cached_hierarchy = hm_find_hierarchy(name);
    cached_generation = registry_generation;
    return cached_hierarchy;
}

hm_hierarchy *current_hierarchy() {
    if (cached_generation == registry_generation && same_name_bytes(cached_name, toka_current_hierarchy))
        return cached_hierarchy;
    return resolve_current_hierarchy();
}

}  // namespace

int32_t hm_setup_hierarchy(hm_hierarchy *h) {
    if (h == nullptr) return -1;
    const int slot = find_slot(h);
    if (slot < 0 && hierarchy_count >= HIERARCHY_SLOTS) return -1;
    toka_node **table = nullptr;
    uint8_t *bitmap = nullptr;
    if (!allocate_tables(kStep, &table, &bitmap)) return -1;
    if (slot >= 0) {
        // Set up again (a rebuild after a failed build): whatever the old tables hold goes first, and
        // the descriptor keeps its slot.
        toka::store::drop_trees(h);
        release_tables(h);
    }
    h->table = table;
    h->tag_bitmap = bitmap;
    h->capacity = kStep;
    h->reserved = kStep;
    h->first_free = 0;
    h->roots = 0;
    h->foreign_records = false;
    if (h->highest_valid_tag <= 0) h->highest_valid_tag = TOKA_HIGHEST_VALID_TAG;
    persistency_priority = 1;
    if (slot < 0) hierarchy_table[hierarchy_count++] = h;
    ++registry_generation;
    return 0;
}

int32_t reinit_hm(hm_hierarchy *h) {
    if (h == nullptr || h->table == nullptr) return -1;
    const int64_t capacity = static_cast<int64_t>(h->capacity) + kStep;
    if (capacity > INT32_MAX) return -1;
    if (capacity > h->reserved) {
        const int64_t limit = capacity_limit(h) > capacity ? capacity_limit(h) : capacity;
        int64_t reserve = static_cast<int64_t>(h->reserved) * 2;
        if (reserve < capacity) reserve = capacity;
        if (reserve > limit) reserve = limit;
        toka_node **table = nullptr;
        uint8_t *bitmap = nullptr;
        if (!allocate_tables(reserve, &table, &bitmap)) return -1;
        std::memcpy(table, h->table, static_cast<size_t>(h->capacity) * sizeof(toka_node *));
        std::memcpy(bitmap, h->tag_bitmap, (static_cast<size_t>(h->capacity) + 7) / 8);
        toka_dfree(h->table);
        toka_dfree(h->tag_bitmap);
        h->table = table;
        h->tag_bitmap = bitmap;
        h->reserved = static_cast<int32_t>(reserve);
    }
    h->capacity = static_cast<int32_t>(capacity);
    return 0;
}

hm_hierarchy *hm_find_hierarchy(const char *name) {
    if (name == nullptr) return nullptr;
    for (int i = 0; i < hierarchy_count; ++i) {
        if (same_name(hierarchy_table[i]->name, name)) return hierarchy_table[i];
    }
    return nullptr;
}

hm_hierarchy *hm_find_hierarchy_by_node(const toka_node *node) {
    for (int i = 0; i < hierarchy_count; ++i) {
        if (toka::store::holds(hierarchy_table[i], node)) return hierarchy_table[i];
    }
    return nullptr;
}

toka_node *hm_get_root(const char *name) {
    hm_hierarchy *h = hm_find_hierarchy(name);
    return h != nullptr ? h->root : nullptr;
}

void hm_release_hierarchy(hm_hierarchy *h) {
    const int slot = find_slot(h);
    if (slot < 0) return;
    toka::store::drop_trees(h);
    release_tables(h);
    for (int i = slot; i + 1 < hierarchy_count; ++i) hierarchy_table[i] = hierarchy_table[i + 1];
    hierarchy_table[--hierarchy_count] = nullptr;
    ++registry_generation;
}

hm_hierarchy *hm_current_hierarchy() {
    return current_hierarchy();
}

toka_node *get_node(int32_t tag) {
    return node_at(current_hierarchy(), tag);
}
