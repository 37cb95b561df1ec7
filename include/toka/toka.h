/*
 * toka.h: the client interface of the Toka management library.
 *
 * Every adapter is presented as a tree of groups, properties and actions. Clients address each node by
 * an integer tag, read and write property values as NUL-terminated texts in 256-byte buffers and run
 * actions with six text parameters. Every call returns 0 for success; the reason for a failure (and
 * informational results after a success) is read with TOKA_get_last_status.
 *
 * The header is plain C and 32-bit clean: every record crossing this interface has a fixed layout.
 */
#ifndef TOKA_TOKA_H
#define TOKA_TOKA_H

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define TOKA_EXPORT __attribute__((visibility("default")))
#else
#define TOKA_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- sizes of the texts that cross the interface ------------------------------------------------ */
#define TOKA_VALUE_LEN 256          /* property values and action parameters, NUL included */
#define TOKA_NAME_LEN 35            /* node names, NUL included */
#define TOKA_STATUS_TEXT_LEN 600    /* last-status messages, NUL included */
#define TOKA_DESC_LEN 1780          /* descriptions, NUL included */
#define TOKA_PARAM_COUNT 6          /* parameters of one action */
#define TOKA_NEW_TAGS_CAPACITY 4097 /* tags an action may report through its new-tag array */

/* ---- status codes of the engine (other layers add their own) ------------------------------------ */
#define TOKA_SUCCESS 0
#define TOKA_ERR_GENERIC 1
#define TOKA_ERR_NO_HANDLER 3
#define TOKA_ERR_LINKED 4
#define TOKA_ERR_INVALID_VALUE 6
#define TOKA_ERR_OUT_OF_RANGE 7
#define TOKA_ERR_WRONG_LENGTH 8
#define TOKA_ERR_PARAM_MISSING 9
#define TOKA_ERR_READ_ONLY 10
#define TOKA_ERR_ARRAY_TOO_SMALL 11
#define TOKA_ERR_VF_REFUSED 256
#define TOKA_ERR_NO_ADAPTER 313

/* ---- node kinds, access flags and value types -------------------------------------------------- */
#define TOKA_KIND_GROUP 1
#define TOKA_KIND_PROPERTY 2
#define TOKA_KIND_ACTION 3
#define TOKA_KIND_LINK 4

#define TOKA_ACCESS_RO 1u
#define TOKA_ACCESS_RW 2u

#define TOKA_TYPE_STRING 0
#define TOKA_TYPE_INTEGER 1
#define TOKA_TYPE_IPV4 2
#define TOKA_TYPE_MASK 3
#define TOKA_TYPE_LIST 4

/* ---- records filled for clients ----------------------------------------------------------------- */

/* What TOKA_get_node_description writes: 1,792 bytes. */
typedef struct node_desc_info {
    char description[1780];
    uint8_t kind;
    uint8_t value_type;
    uint8_t unused[2];
    int32_t min;
    int32_t max;
} node_desc_info;

/* How a persistent group or link was made: 1,544 bytes. */
typedef struct persistence_info {
    uint32_t action_tag;
    uint32_t creator_tag;
    char params[6][256];
} persistence_info;

/* One action parameter as the action object holds it and the parameter query copies it: 2,084 bytes. */
typedef struct action_param {
    uint8_t mandatory;
    char name[35];
    char description[1780];
    uint8_t value_type;
    char valid_values[256];
    uint8_t reserved[3];
    int32_t min;
    int32_t max;
} action_param;

/* What TOKA_get_param_info writes: 12,508 bytes. */
typedef struct param_info {
    int32_t count;
    action_param params[6];
} param_info;

/* The layouts above are the interface: every size and offset is fixed. */
#ifdef __cplusplus
#define TOKA_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define TOKA_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif
TOKA_STATIC_ASSERT(sizeof(node_desc_info) == 1792, "node_desc_info is 1,792 bytes");
TOKA_STATIC_ASSERT(offsetof(node_desc_info, kind) == 1780, "node_desc_info.kind at 1780");
TOKA_STATIC_ASSERT(offsetof(node_desc_info, value_type) == 1781, "node_desc_info.value_type at 1781");
TOKA_STATIC_ASSERT(offsetof(node_desc_info, min) == 1784, "node_desc_info.min at 1784");
TOKA_STATIC_ASSERT(offsetof(node_desc_info, max) == 1788, "node_desc_info.max at 1788");
TOKA_STATIC_ASSERT(sizeof(persistence_info) == 1544, "persistence_info is 1,544 bytes");
TOKA_STATIC_ASSERT(offsetof(persistence_info, creator_tag) == 4, "persistence_info.creator_tag at 4");
TOKA_STATIC_ASSERT(offsetof(persistence_info, params) == 8, "persistence_info.params at 8");
TOKA_STATIC_ASSERT(sizeof(action_param) == 2084, "action_param is 2,084 bytes");
TOKA_STATIC_ASSERT(offsetof(action_param, name) == 1, "action_param.name at 1");
TOKA_STATIC_ASSERT(offsetof(action_param, description) == 36, "action_param.description at 36");
TOKA_STATIC_ASSERT(offsetof(action_param, value_type) == 1816, "action_param.value_type at 1816");
TOKA_STATIC_ASSERT(offsetof(action_param, valid_values) == 1817, "action_param.valid_values at 1817");
TOKA_STATIC_ASSERT(offsetof(action_param, reserved) == 2073, "action_param.reserved at 2073");
TOKA_STATIC_ASSERT(offsetof(action_param, min) == 2076, "action_param.min at 2076");
TOKA_STATIC_ASSERT(offsetof(action_param, max) == 2080, "action_param.max at 2080");
TOKA_STATIC_ASSERT(sizeof(param_info) == 12508, "param_info is 12,508 bytes");
TOKA_STATIC_ASSERT(offsetof(param_info, params) == 4, "param_info.params at 4");

/* ---- lifecycle and last status ------------------------------------------------------------------ */
TOKA_EXPORT uint32_t TOKA_init(void);
TOKA_EXPORT uint32_t TOKA_exit(void);
TOKA_EXPORT uint32_t TOKA_get_last_status(uint32_t *code, char text[600]);

/* Live heap blocks of the library (allocations minus releases). */
TOKA_EXPORT extern int32_t toka_counter;

/* ---- tag lookup and navigation ------------------------------------------------------------------
 * Links are named aliases of other nodes. TOKA_get_node_tag wants a real group as parent and returns a
 * link child's own tag; the calls that list children, describe nodes and count instances follow links.
 * TOKA_get_child_tags filters: 1 groups, 2 properties, 3 actions (then ROOT's global actions), 5
 * read-only, 6 writable, 7 read-write properties; 0 and 4 select nothing. Its array has no capacity
 * argument: it must hold every child of the group. TOKA_get_persistent_nodes takes the capacity in
 * *count and returns 11 when the array is too small. */
TOKA_EXPORT uint32_t TOKA_get_node_tag(int32_t parent, const char *name, uint32_t *tag, int32_t kind);
TOKA_EXPORT uint32_t TOKA_get_node_name(int32_t tag, char name[35], int32_t kind);
TOKA_EXPORT uint32_t TOKA_get_parent_tag(int32_t tag, uint32_t *parent);
TOKA_EXPORT uint32_t TOKA_get_child_tags(int32_t group, uint32_t tags[], uint32_t *count, int32_t filter);
TOKA_EXPORT uint32_t TOKA_get_node_description(int32_t tag, node_desc_info *out);
TOKA_EXPORT uint32_t TOKA_get_valid_instances(int32_t parent, const char *class_name, uint32_t numbers[],
                                              uint32_t *count);
TOKA_EXPORT uint32_t TOKA_get_persistent_nodes(uint32_t tags[], int32_t *count);
TOKA_EXPORT uint32_t TOKA_get_persistence_info(int32_t tag, persistence_info *out);
TOKA_EXPORT uint32_t TOKA_refresh_group(int32_t tag);

/* Comma-separated list helpers (mode 1: without regard to case, 0: exact). */
TOKA_EXPORT char *toka_internal_list_search(const char *list, const char *item, int32_t mode);
TOKA_EXPORT uint32_t toka_internal_list_del(char *list, const char *item, int32_t mode);
TOKA_EXPORT uint32_t toka_internal_list_add(char list[256], const char *item, int32_t mode);

/* ---- property values ----------------------------------------------------------------------------
 * The property must be a child of the group (either may be a link). A read writes at most `length`
 * bytes, NUL included, and shows a secret as "********" (or "" when none is set). A write is refused
 * with last status 10 for a read-only property and 6, 7 or 8 for a value that fails its check; the
 * value must end within 256 bytes, and a valid IPv6 address is returned in its full form. */
TOKA_EXPORT uint32_t TOKA_get_property_val(uint32_t group, int32_t property, char value[256], int32_t length);
TOKA_EXPORT uint32_t TOKA_set_property_val(uint32_t group, int32_t property, char *value, uint32_t length);

/* ---- actions ------------------------------------------------------------------------------------
 * Runs one of the group's actions, or a global action, with six parameter slots; a slot whose first
 * byte is 0xFF was not given (status 9 for a mandatory parameter; an optional one arrives cleared).
 * When new_tags is not NULL it must hold TOKA_NEW_TAGS_CAPACITY tags: position 0 is zeroed, and the
 * tags of the groups the action made are written from position 0 on when the call returns. */
TOKA_EXPORT uint32_t TOKA_do_action(uint32_t group, int32_t action, char params[6][256], uint32_t *new_tags);
TOKA_EXPORT uint32_t TOKA_get_param_info(int32_t action, param_info *out);

#ifdef __cplusplus
}
#endif

#endif /* TOKA_TOKA_H */
