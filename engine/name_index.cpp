// Open addressing with linear probing, at most two thirds full. A table is bookkeeping of the store, not part
// of any node: it is not counted, and a table that cannot be made or grown only makes lookups below its
// group walk the child list again, never fails a node. Tables come from the tree pool, so that they go
// with it when a whole tree is let go at once; a table too large for the pool comes from the system and
// stands on a list of its own.
#include "engine/name_index.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/chain.h"
namespace toka::store {

namespace {

// A group keeps a table once it has more children than this.
constexpr uint32_t kWalkAtMost = 8;
constexpr uint32_t kFirstCapacity = 16;

// count 0 and node NULL: a free slot; count 0 and node kGone: the key's last holder went.
struct Entry {
    uint32_t key;
    uint32_t count;
    toka_node *node;  // the one child with this key while count is 1; NULL once it is not known
};

struct Table {
    uint32_t capacity;  // a power of two
    uint32_t used;      // slots that are not free
    bool pooled;        // from the tree pool; otherwise on the list of tables from the system
    // The tables from the system stand on one list, so that those of a tree let go at once are found.
    Table *prev;
    Table *next;
    Entry slots[];
};

Table *all_tables = nullptr;

toka_node *const kGone = reinterpret_cast<toka_node *>(uintptr_t{1});
// In child_index: a table could not be had; the group's lookups walk its list from then on.
Table *const kBroken = reinterpret_cast<Table *>(uintptr_t{1});

// ASCII case folding, as strcasecmp does it, by table.
struct Fold {
    uint8_t lower[256];
    constexpr Fold() : lower() {
        for (int c = 0; c < 256; ++c)
            lower[c] = static_cast<uint8_t>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
};
constexpr Fold kFold;

uint32_t mix(uint32_t hash, char c) {
    return (hash ^ kFold.lower[static_cast<uint8_t>(c)]) * 16777619u;
}

constexpr uint32_t kSeed = 2166136261u;

// The hash of a name's first 34 characters and their number.
struct NameHash {
    const char *name;
    uint32_t hash;
    uint32_t length;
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
uint32_t key_of(const toka_node *node) {
    const char *name = node->name != nullptr ? node->name : "";
    const NameHash named = (node->flags & NODE_STATIC_TEXT) != 0 ? static_name_hash(name) : hash_name(name);
    uint32_t hash = named.hash;
    uint32_t length = named.length;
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

uint32_t home_of(const Table *t, uint32_t key) {
    return (key ^ (key >> 15)) & (t->capacity - 1);
}

// The slot holding the key, or NULL.
Entry *find(Table *t, uint32_t key) {
    for (uint32_t i = home_of(t, key);; i = (i + 1) & (t->capacity - 1)) {
        Entry &e = t->slots[i];
        if (e.count == 0 && e.node == nullptr) return nullptr;
        if (e.key == key) return &e;
    }
}

Table *new_table(uint32_t capacity) {
    const size_t bytes = sizeof(Table) + capacity * sizeof(Entry);
    auto *t = static_cast<Table *>(toka_tree_scratch(static_cast<uint32_t>(bytes)));
    if (t != nullptr) {
        t->pooled = true;
    } else {
        t = static_cast<Table *>(std::calloc(1, bytes));
        if (t == nullptr) return nullptr;
        chain_push(all_tables, t);
    }
    t->capacity = capacity;
    return t;
}

void free_table(Table *t) {
    if (t->pooled) {
        toka_tree_scratch_free(t);
        return;
    }
    chain_unlink(all_tables, t);
    std::free(t);
}

// Counts one more holder of the key. The table has room: callers keep it at most two thirds full.
void put(Table *t, uint32_t key, toka_node *node) {
    if (Entry *e = find(t, key)) {
        e->node = e->count == 0 ? node : nullptr;
        ++e->count;
        return;
    }
    uint32_t i = home_of(t, key);
    while (t->slots[i].count != 0 || t->slots[i].node != nullptr) i = (i + 1) & (t->capacity - 1);
    t->slots[i] = Entry{key, 1, node};
    ++t->used;
}

// A table for `keys` keys, at most two thirds full.
uint32_t capacity_for(uint32_t keys) {
    uint32_t capacity = kFirstCapacity;
    while (capacity * 2 < keys * 3) capacity *= 2;
    return capacity;
}

// Moves the keys still held into a table that leaves room to grow; the keys whose holders all went
// are dropped.
Table *regrow(Table *old) {
    uint32_t live = 0;
    for (uint32_t i = 0; i < old->capacity; ++i) live += old->slots[i].count != 0;
    Table *t = new_table(capacity_for(live + 1));
    if (t == nullptr) return nullptr;
    for (uint32_t i = 0; i < old->capacity; ++i) {
        const Entry &e = old->slots[i];
        if (e.count == 0) continue;
        uint32_t j = home_of(t, e.key);
        while (t->slots[j].count != 0) j = (j + 1) & (t->capacity - 1);
        t->slots[j] = e;
        ++t->used;
    }
    free_table(old);
    return t;
}

// The table of a group whose children just outgrew a walk: every child's key, the new one included.
Table *table_of_children(const toka_node *group) {
    const group_payload *g = group_of(group);
    Table *t = new_table(capacity_for(g->child_count));
    if (t == nullptr) return nullptr;
    for (toka_node *c = g->first_child; c != group; c = c->next) put(t, key_of(c), c);
    return t;
}

}  // namespace

void index_add(toka_node *node) {
    toka_node *parent = node->parent;
    if (parent == nullptr || parent == node) return;
    group_payload *g = group_of(parent);
    ++g->child_count;
    auto *t = static_cast<Table *>(g->child_index);
    if (t == kBroken) return;
    if (t == nullptr) {
        if (g->child_count <= kWalkAtMost) return;
        t = table_of_children(parent);
        g->child_index = t != nullptr ? t : kBroken;
        return;
    }
    if ((t->used + 1) * 3 > t->capacity * 2) {
        Table *grown = regrow(t);
        if (grown == nullptr) {
            free_table(t);
            g->child_index = kBroken;
            return;
        }
        g->child_index = t = grown;
    }
    put(t, key_of(node), node);
}

void index_remove(toka_node *node) {
    toka_node *parent = node->parent;
    if (parent == nullptr || parent == node) return;
    group_payload *g = group_of(parent);
    if (g->child_count > 0) --g->child_count;
    auto *t = static_cast<Table *>(g->child_index);
    if (t == nullptr || t == kBroken) return;
    Entry *e = find(t, key_of(node));
    if (e == nullptr || e->count == 0) return;
    // Which sibling still holds the key is not kept: lookups of it walk the list.
    e->node = --e->count == 0 ? kGone : nullptr;
}

IndexAnswer index_find(const toka_node *parent, const char *name, toka_node **found) {
    auto *t = static_cast<Table *>(group_of(parent)->child_index);
    if (t == nullptr || t == kBroken) return IndexAnswer::Unknown;
    uint32_t key = kSeed;
    uint32_t length = 0;
    for (const char *p = name; *p != '\0'; ++p, ++length) {
        // Display names are at most 34 characters: a longer name is no child's.
        if (length + 1 >= TOKA_NAME_LEN) return IndexAnswer::Absent;
        key = mix(key, *p);
    }
    const Entry *e = find(t, key);
    if (e == nullptr || e->count == 0) return IndexAnswer::Absent;
    if (e->count != 1 || e->node == nullptr) return IndexAnswer::Unknown;
    *found = e->node;
    return IndexAnswer::Unique;
}

void index_release(group_payload *g) {
    if (g->child_index != nullptr && g->child_index != kBroken)
        free_table(static_cast<Table *>(g->child_index));
    g->child_index = nullptr;
}

void index_release_all() {
    while (all_tables != nullptr) free_table(all_tables);
}

}  // namespace toka::store
