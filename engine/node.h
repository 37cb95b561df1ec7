// The node store: the records of the management tree, the tag allocator and the counted allocator.
#pragma once

#include <cstddef>
#include <cstdint>

#include "toka/engine.h"
#include "toka/toka.h"

struct toka_node;

// The parameter block of one action call: slot i carries parameter i.
typedef char action_param_block[TOKA_PARAM_COUNT][TOKA_VALUE_LEN];

typedef uint32_t (*prop_handler)(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
// The operation a property handler is called with: read the value into the buffer, or apply the
// already validated value the buffer holds.
constexpr uint32_t TOKA_OP_GET = 0;
constexpr uint32_t TOKA_OP_SET = 1;
typedef uint32_t (*group_refresh_fn)(toka_node *group);
typedef uint32_t (*action_handler)(toka_node *group, toka_node *action,
                                   char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);

enum node_kind : uint32_t { NODE_GROUP = 1, NODE_PROPERTY = 2, NODE_ACTION = 3, NODE_LINK = 4 };

enum value_type : uint8_t {
    VT_STRING = 0,
    VT_INTEGER = 1,
    VT_IPV4 = 2,
    VT_MASK = 3,
    VT_LIST = 4,
};

enum access_flags : uint32_t { ACCESS_RO = 1, ACCESS_RW = 2 };

// Property flags beyond the access bits. A secret is never shown to clients, saved or logged.
enum prop_flags : uint32_t { PROP_SECRET = 1u << 0 };

// Every node of a tree is one of these: its fields are laid out so that the record takes 64 bytes.
struct toka_node {
    int32_t tag;
    uint16_t kind;   // node_kind
    uint16_t flags;  // node_flags
    char *name;
    char *description;
    toka_node *parent;
    toka_node *next;
    toka_node *prev;
    void *payload;
    uint32_t link_count;
    // Numbered when the node enters a tree, never reused: a handle kept beside a tag (the plug-in's
    // object ids) tells a node from a later one that received the same tag.
    uint32_t serial;
};
static_assert(sizeof(toka_node) == 64);

// Node flags. NODE_STATIC_TEXT: name and description are the schema's own static text, referenced
// rather than copied, and never freed with the node. NODE_TREE_RECORD, set by the store when it links
// the node: the record is the tree's own (a link, an instance group or a node below one) and is freed
// with it; ROOT and the records it holds directly are static and stay.
enum node_flags : uint32_t { NODE_STATIC_TEXT = 1u << 0, NODE_TREE_RECORD = 1u << 1 };

struct instance_record {
    uint8_t *bitmap;  // this parent combination's row of the constructor's instance bitmap
    toka_node *next_instance;
    toka_node *prev_instance;
    uint16_t max_instances;
    uint16_t base;
    int32_t number;  // -1 marks the instance anchor
};

// What walks of the tree read stands together at the front; the creating action's parameters, read
// only by persistence and save, stand last.
struct group_payload {
    toka_node *first_child;
    toka_node *last_child;
    group_refresh_fn refresh;
    instance_record *instance;
    toka_node *creator;
    toka_node *action;
    uint32_t persistency_priority;
    uint32_t child_count;  // children linked below the group (the store's own count)
    void *backend;         // the back end's record (nhandle); never touched by the node store
    // The anchors of the instance rings below this group, chained through each anchor's own
    // next_anchor: one per group name that has instances here, so finding a ring never walks the
    // instances themselves.
    toka_node *anchors;
    toka_node *next_anchor;
    // The creating action's parameters (see store_params); NULL when every parameter is empty.
    char (*params)[TOKA_VALUE_LEN];
    // The index of the children's names (engine/name_index.h); NULL while the group has few children.
    void *child_index;
};

// A property's value, kept at its length: a short value in place, a longer one in a counted block of
// its own, and a schema default referenced where it stands until the first write. All-zero bytes are
// the empty value, so a payload cleared with memset holds "". Written only through store_value, which
// keeps the bytes after a value in place zero: `local` can be copied whole.
struct prop_value {
    const char *text;  // NULL: the value is `local`
    char local[23];
    uint8_t owned;  // 1: `text` is this value's own counted block
    operator const char *() const { return text != nullptr ? text : local; }
    const char *c_str() const { return *this; }
};

// Laid out, like the node, to take 64 bytes: a tree holds more properties than anything else.
struct prop_payload {
    prop_value value;
    prop_handler handler;
    // The comma-separated valid values: the schema's static text, shared by every instance ("" for
    // none), at most 255 characters.
    const char *valid_values;
    int32_t min;
    int32_t max;
    uint16_t access;  // access_flags
    uint8_t type;
    uint8_t flags;  // prop_flags
};
static_assert(sizeof(prop_payload) == 64);

struct link_payload {
    toka_node *target;
    toka_node *creator;
    toka_node *action;
    char (*params)[TOKA_VALUE_LEN];  // as a group's
    uint32_t persistency_priority;
};

// One static, never-written description per action, in the layout the parameter query copies out.
struct action_object {
    action_handler handler;  // NULL: not implemented
    uint8_t global;          // 1: kept under ROOT and offered on every group
    int32_t param_count;
    action_param params[TOKA_PARAM_COUNT];
};

struct hm_hierarchy {
    toka_node *root;
    const char *name;
    int32_t capacity;  // tags the table offers; grows in steps of 1024
    toka_node **table;
    uint8_t *tag_bitmap;
    int32_t highest_valid_tag;  // a tag above it is never handed out
    // Every tag below first_free is in use, so the lowest-free search starts there instead of at 0.
    int32_t first_free;
    // Entries the table and bitmap blocks really hold (>= capacity): storage grows geometrically so
    // that a large tree is not copied once per 1024 nodes.
    int32_t reserved;
    // Trees the table holds (nodes that are their own parent).
    int32_t roots;
    // A node whose records did not all come from toka_tree_alloc was linked: its trees go record by
    // record, never by releasing the tree pool at once.
    bool foreign_records;
};

constexpr int32_t TOKA_HIGHEST_VALID_TAG = 226759224;
constexpr int HIERARCHY_SLOTS = 5;

// ---- process-wide state -------------------------------------------------------------------------
extern hm_hierarchy *hierarchy_table[HIERARCHY_SLOTS];
extern int32_t hierarchy_count;
extern hm_hierarchy hierarchy_name_;
extern char toka_current_hierarchy[20];
extern uint32_t persistency_priority;

// ---- counted allocation -------------------------------------------------------------------------
// A block for a record of a tree node (the node, its name, payload, instance record, value or parameter
// block), counted and failing like toka_dmalloc and released with toka_dfree. Such blocks have a pool
// of their own, which the store may let go whole when a tree goes.
void *toka_tree_alloc(uint32_t size);
bool toka_is_tree_block(const void *block);
// The bytes a pooled block holds (at least what was asked for); 0 for a block from the system allocator.
uint32_t toka_block_capacity(const void *block);
// Releases every block toka_tree_alloc handed out and toka_dfree has not taken back, at once, for a
// store that knows none of them is referenced any more. It can only when none came from the system
// allocator (under the sanitizers every block does); otherwise it does nothing.
bool toka_can_release_tree_blocks();
void toka_release_tree_blocks();
// A zeroed block of the store's own bookkeeping of a tree, from the tree pool but neither counted nor
// failed on purpose, and released with toka_tree_scratch_free or with the pool. NULL when the size is
// beyond the pool's classes, when there is no pool (under the sanitizers) or no memory: the caller then
// takes its block from the system.
void *toka_tree_scratch(uint32_t size);
void toka_tree_scratch_free(void *block);
// Slabs the pools took from the system and hold, in use or kept for the next build.
uint32_t toka_pool_slabs();
// Test hook: the n-th toka_dmalloc call from now (1 = the next) returns NULL, once; n <= 0 disables it.
void toka_fail_allocation(int32_t n);
// Whether the armed failure is still to come.
bool toka_allocation_failure_armed();
// toka_dmalloc calls, and those that returned NULL (injected or not), since the library was loaded. A
// layer that must not go on after any allocation failed below it compares the second before and after.
uint32_t toka_allocation_calls();
uint32_t toka_failed_allocations();

// ---- bitfields ----------------------------------------------------------------------------------
uint8_t *alloc_bitfield(uint32_t n);
void free_bitfield(uint8_t *bits);
// A row of instance bits that a constructor keeps for as long as the library is loaded: when the store
// lets a whole tree go at once, it clears every registered row instead of each instance's bit.
void toka_register_instance_row(uint8_t *bits, int32_t n);
void toka_clear_instance_rows();
int32_t is_set(const uint8_t *bits, int32_t n, int32_t i);
int32_t get_first_one(const uint8_t *bits, int32_t n);
int32_t get_first_zero(const uint8_t *bits, int32_t n);
// The lowest clear index in [from, n); -1 when there is none.
int32_t get_first_zero_from(const uint8_t *bits, int32_t n, int32_t from);
int32_t set_bit(uint8_t *bits, int32_t n, int32_t i);
int32_t clear_bit(uint8_t *bits, int32_t n, int32_t i);

// ---- registry of hierarchies --------------------------------------------------------------------
int32_t hm_setup_hierarchy(hm_hierarchy *h);
int32_t reinit_hm(hm_hierarchy *h);
hm_hierarchy *hm_find_hierarchy(const char *name);
hm_hierarchy *hm_find_hierarchy_by_node(const toka_node *node);
toka_node *hm_get_root(const char *name);
// Deletes the tree the descriptor still holds (without the link-count test), releases its tables and
// takes it out of the registry. Does nothing for a descriptor that is not registered.
void hm_release_hierarchy(hm_hierarchy *h);

// ---- nodes --------------------------------------------------------------------------------------
toka_node *get_node(int32_t tag);
// The hierarchy get_node looks tags up in (the current one), NULL when there is none; and a lookup in a
// hierarchy already found, for a caller that looks up several tags at once.
hm_hierarchy *hm_current_hierarchy();
inline toka_node *node_at(const hm_hierarchy *h, int32_t tag) {
    return h != nullptr && tag >= 0 && tag < h->capacity ? h->table[tag] : nullptr;
}
uint32_t node_exists(const toka_node *node);
int32_t add_node(toka_node *node, hm_hierarchy *h);
toka_node *get_first_instance(toka_node *group, const char *class_name);
toka_node *get_dynamic_ancester(toka_node *node);
uint32_t delete_node(toka_node *node);
toka_node *create_link(toka_node *parent, const char *name, toka_node *target, toka_node *creator,
                       toka_node *action, char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);

// ---- values and parameter blocks -----------------------------------------------------------------
// Stores a property's value, cut to 255 characters; the text may be the value itself. False when a
// long value's block cannot be allocated: the value is left as it was.
bool store_value(prop_payload *p, const char *text);
// Makes static text that outlives the property (a schema default) its value without copying it.
void refer_value(prop_payload *p, const char *static_text);
// Releases a long value's block; the value is "" afterwards.
void release_value(prop_payload *p);
// Copies six parameters into a group's or link's parameter block, allocating the block on first use;
// all-empty parameters need none. False when the block cannot be allocated (nothing changed then).
bool store_params(char (**block)[TOKA_VALUE_LEN], const char (*params)[TOKA_VALUE_LEN]);
void release_params(char (**block)[TOKA_VALUE_LEN]);

// ---- small accessors shared by every layer --------------------------------------------------------
inline group_payload *group_of(const toka_node *n) {
    return static_cast<group_payload *>(n->payload);
}
inline prop_payload *prop_of(const toka_node *n) {
    return static_cast<prop_payload *>(n->payload);
}
inline link_payload *link_of(const toka_node *n) {
    return static_cast<link_payload *>(n->payload);
}
inline const action_object *action_of(const toka_node *n) {
    return static_cast<const action_object *>(n->payload);
}
inline bool is_instance_group(const toka_node *n) {
    return n && n->kind == NODE_GROUP && n->payload && group_of(n)->instance;
}
// Follows links until a node that is not a link; NULL stays NULL.
toka_node *final_target(toka_node *n);
// The display name: "%s%d" for an instance group, the plain name otherwise. Always NUL-terminated.
void display_name(const toka_node *n, char out[TOKA_NAME_LEN]);

// ---- library lifecycle --------------------------------------------------------------------------
// Builds the tree (descriptor, ROOT with its three properties, then the back end's start-up): 0, or 1
// when the build failed, in which case nothing of it is left.
uint32_t init_hm();
// Tears the tree down: the back end first, then every registered hierarchy.
void exit_hm();
uint32_t init_hm_data();
void exit_hm_data();
// Clients that opened the library and have not closed it yet.
int32_t toka_client_count();
