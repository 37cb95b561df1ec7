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
#define TOKA_ERR_NO_MEMORY 16 /* an allocation failed; TOKA_init leaves no tree behind */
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

/* ---- conventions of every call -------------------------------------------------------------------
 * Results: 0 is success; any other value is a failure (1 unless stated otherwise, or the status code
 * of the layer that failed). The last status is one process-wide code and text (at most 599 characters)
 * saying why the latest call failed, or what it wants the client to know after a success (a change that
 * takes effect after a reboot succeeds with an informational status). Every TOKA_ call below except
 * TOKA_get_last_status resets it to 0 and "" when it starts, so it always belongs to the latest call;
 * calls that fail only on their arguments leave it at 0.
 *
 * Tags are valid until their node is deleted or the library rebuilds its tree (when it finds that the
 * adapters' NIC functions changed, the call that found it fails and the tree is rebuilt when the call
 * returns); a client that keeps tags looks them up again after a failure. The library keeps its state
 * per process and is used from one thread at a time. */

/* ---- lifecycle and last status ------------------------------------------------------------------ */

/* Opens the library for one client. The first client of the process builds the tree: ROOT (tag 0)
 * with its properties TOKAServiceVersion, TOKAHierarchyVersion and TOKADebugLevel (tags 1 to 3), then
 * one group per adapter found. Later clients share that tree.
 * Returns 0, or 1 when the build failed (the client is then not counted and the tree stays empty).
 * A host without adapters is no failure: the result is 0, ROOT has its three properties only and the
 * last status is 313 (TOKA_ERR_NO_ADAPTER) with the back end's message. Resets the last status. */
TOKA_EXPORT uint32_t TOKA_init(void);

/* Closes the library for one client; the last one tears the tree down and closes the debug log, after
 * which every tag is invalid. A call without a matching TOKA_init does nothing.
 * Returns 0 always. Resets the last status. */
TOKA_EXPORT uint32_t TOKA_exit(void);

/* Copies the last status: its code into *code and its text, NUL-terminated, into `text`, which must
 * hold TOKA_STATUS_TEXT_LEN (600) bytes. Code 0 with "" means the latest call had nothing to report.
 * Returns 0, or 1 when either pointer is NULL. Does not reset the last status: it may be read again. */
TOKA_EXPORT uint32_t TOKA_get_last_status(uint32_t *code, char text[600]);

/* Live heap blocks of the library (allocations minus releases): back at its value from before the first
 * TOKA_init once the last TOKA_exit returned. */
TOKA_EXPORT extern int32_t toka_counter;

/* ---- tag lookup and navigation ------------------------------------------------------------------
 * Links are named aliases of other nodes. A link counts as the kind of the node it finally stands for
 * wherever a kind is compared. None of these calls stores a message: a failure is told by the result
 * alone, with the last status left at 0. */

/* The tag of the child of `parent` named `name` (a display name: an instance group's name is its
 * group name and number, Target3; compared without regard to case) into *tag. `kind` 0 finds a child
 * of any kind, 1 (TOKA_KIND_GROUP), 2 (TOKA_KIND_PROPERTY) or 3 (TOKA_KIND_ACTION) only one of that
 * kind; 3 also finds ROOT's global actions, and 4 to 7 find nothing. `parent` must be a group itself,
 * not a link to one. For a link child the link's own tag is returned.
 * Returns 0, or 1 when parent names no group, name or tag is NULL, kind is outside 0 to 7 or no child
 * matches. Resets the last status. */
TOKA_EXPORT uint32_t TOKA_get_node_tag(int32_t parent, const char *name, uint32_t *tag, int32_t kind);

/* The display name of the node into `name`, which must hold TOKA_NAME_LEN (35) bytes. `kind` must be
 * the node's kind (for a link: the kind of the node it stands for); 0 does not stand for any kind here.
 * A link reports its own name, under the kind it stands for and under 4 (TOKA_KIND_LINK) alike; kind 4
 * matches links only, so it tells a link from the node it stands for, and 5 to 7 match nothing.
 * Returns 0, or 1 when tag names no node, name is NULL, kind is outside 0 to 7 or does not match. The
 * last status is reset only once the arguments are accepted. */
TOKA_EXPORT uint32_t TOKA_get_node_name(int32_t tag, char name[35], int32_t kind);

/* The tag of the node's parent into *parent: 0 for ROOT (its own parent) and for ROOT's children; a
 * link gives the group that holds it. Returns 0, or 1 when tag names no node or parent is NULL. Resets
 * the last status. */
TOKA_EXPORT uint32_t TOKA_get_parent_tag(int32_t tag, uint32_t *parent);

/* The tags of the children of `group` (a group or a link to one) that `filter` selects, in child order,
 * into `tags`, and their number into *count. Filters: 1 groups, 2 properties, 3 actions (for any group
 * but ROOT followed by ROOT's global actions), 5 read-only properties, 6 writable properties, 7
 * read-write properties; 0 and 4 select nothing. A link child is listed by its own tag.
 * `tags` has no capacity argument, and the call writes as many tags as it selects: the array must hold
 * every child of the group the filter may select, and for filter 3 ROOT's global actions too. In the
 * tree the library builds, no group has more than 1,024 instance children (the route-table and
 * event-log entries) and a few dozen fixed ones, and the schema has no global action, so 2,048 tags
 * always suffice; links a client or a hierarchy restore adds to a group count as its children as well.
 * Returns 0, or 1 when group names no group or link to one, tags or count is NULL or filter is outside
 * 0 to 7. Resets the last status. */
TOKA_EXPORT uint32_t TOKA_get_child_tags(int32_t group, uint32_t tags[], uint32_t *count, int32_t filter);

/* Describes the node (links followed to the node they stand for) into *out: its description and kind,
 * and for a property its value type (TOKA_TYPE_...), minimum and maximum. For a string the bounds are
 * its length in characters, for an integer its range; for the other types they bound nothing. The
 * valid values of a list are not part of the record. Returns 0, or 1 when tag names no node or out is
 * NULL. Resets the last status. */
TOKA_EXPORT uint32_t TOKA_get_node_description(int32_t tag, node_desc_info *out);

/* The instance numbers of the instance group `class_name` ("Target") under `parent` (a group or a link
 * to one), ascending, into `numbers`, and their number into *count; count 0 when there is none.
 * `numbers` has no capacity argument: it must hold the group's maximum number of instances, at most
 * that many are written. That maximum is below 65,536; in the tree the library builds none is above
 * 1,024 (RouteTableEntry and EventLogEntry), so 1,024 numbers always suffice there.
 * Returns 0, or 1 when parent names no group or link to one or an argument is NULL. Resets the last
 * status. */
TOKA_EXPORT uint32_t TOKA_get_valid_instances(int32_t parent, const char *class_name, uint32_t numbers[],
                                              uint32_t *count);

/* The tags of the groups and links that actions created and that still exist, in creation order.
 * On entry *count is the capacity of `tags`; on success it receives the number written.
 * Returns 0; 1 when an argument is NULL or no working memory could be had; 11 (TOKA_ERR_ARRAY_TOO_SMALL)
 * when more nodes exist than the capacity allows (the first *count entries are then written and *count
 * is left as it was). Resets the last status. */
TOKA_EXPORT uint32_t TOKA_get_persistent_nodes(uint32_t tags[], int32_t *count);

/* How a group or link listed by TOKA_get_persistent_nodes was made, into *out: the tag of the creating
 * action, the tag of the group it ran on and its six parameter values. Returns 0, or 1 when tag names
 * no group or link, out is NULL, the node was not made by an action, or the action or the group it ran
 * on no longer exists. Resets the last status. */
TOKA_EXPORT uint32_t TOKA_get_persistence_info(int32_t tag, persistence_info *out);

/* Runs the refresh of the group (not through a link): the group re-reads the adapter and rebuilds its
 * instance children, so tags below it may change. Returns 0 always, also for a tag that names no group
 * or a group without refresh; a refresh that failed leaves its code and message in the last status,
 * which is reset first. */
TOKA_EXPORT uint32_t TOKA_refresh_group(int32_t tag);

/* ---- comma-separated lists ----------------------------------------------------------------------
 * Helpers for lists of at most 255 characters in 256-byte buffers, such as valid-value lists. `mode` 1
 * compares items without regard to case, 0 exactly; any other mode matches nothing. They touch neither
 * the tree nor the last status. */

/* Where `item` stands in `list` as a whole field: a pointer into list, or NULL when it is absent or
 * list is NULL. item must not be NULL. */
TOKA_EXPORT char *toka_internal_list_search(const char *list, const char *item, int32_t mode);
/* Removes the item with one comma. Returns 0, or 1 for a NULL argument or an absent item. */
TOKA_EXPORT uint32_t toka_internal_list_del(char *list, const char *item, int32_t mode);
/* Appends the item, after a comma unless the list is empty. Returns 0, or 1 for a NULL argument, an
 * item already present, or a result longer than 255 characters (the list is then unchanged). */
TOKA_EXPORT uint32_t toka_internal_list_add(char list[256], const char *item, int32_t mode);

/* ---- property values ---------------------------------------------------------------------------- */

/* Reads the value of `property`, a child of `group` (either may be a link; a property link must stand
 * for a property of the same group), through its handler, which may ask the adapter. Writes at most
 * `length` bytes into `value`, NUL included (nothing for a length of 0 or below); TOKA_VALUE_LEN (256)
 * holds every value. A secret reads "********" when one is set and "" when none is.
 * Returns 0; 1 when the pair is refused (a tag that names no node, a property that is no child of the
 * group, value NULL, length above 256), with the last status left at 0; otherwise the handler's status,
 * with its message in the last status. Resets the last status. */
TOKA_EXPORT uint32_t TOKA_get_property_val(uint32_t group, int32_t property, char value[256], int32_t length);

/* Writes `value`, a NUL-terminated text that must end within 256 bytes, to `property`, a child of
 * `group` (as for the read). The engine refuses a read-only property and checks the value against the
 * property's type, bounds and valid values before its handler applies it; an IPv6 address that passes
 * is given its full form and copied back into `value` when `length` leaves room for it. `length` is
 * refused above 256 and otherwise bounds only that copy.
 * Returns 0; 1 when refused: last status 10 (TOKA_ERR_READ_ONLY) "Read only property", 6
 * (TOKA_ERR_INVALID_VALUE) "Invalid value.", 7 (TOKA_ERR_OUT_OF_RANGE) "Value out of range. Valid range
 * is from MIN to MAX." or 8 (TOKA_ERR_WRONG_LENGTH) "Number of characters should be from MIN to MAX.",
 * or 0 for the argument refusals of the read; 3 (TOKA_ERR_NO_HANDLER) when the property has no
 * handler; otherwise the handler's status with its message. A success may leave an informational
 * status. Resets the last status. */
TOKA_EXPORT uint32_t TOKA_set_property_val(uint32_t group, int32_t property, char *value, uint32_t length);

/* ---- actions ------------------------------------------------------------------------------------ */

/* Runs `action` on `group` (either may be a link): one of the group's own actions, or a global action
 * of ROOT. `params` holds six NUL-terminated values of at most 255 characters, slot i for parameter i
 * as TOKA_get_param_info lists them; a slot whose first byte is 0xFF was not given. Each given
 * parameter is checked as a property value is; an optional one not given reaches the action as "".
 * The block is written: slots not given are cleared and addresses may take their full form.
 * When `new_tags` is not NULL it must hold TOKA_NEW_TAGS_CAPACITY (4,097) tags: position 0 is set to 0
 * and the tags of the groups the action made and that still exist when it returns are written from
 * position 0 on, in creation order, with no count; a client that zero-fills the array finds the end at
 * the first 0 (a 0 follows them when a group the action made went again). Nothing is written there
 * once the call has returned.
 * Returns 0; 1 when refused: last status 9 (TOKA_ERR_PARAM_MISSING) "NAME: Parameter missing." for a
 * mandatory parameter not given, or 6, 7, 8 as for a property write with the parameter's name in front
 * of the message, or 0 for a tag that names no node, a wrong kind, an action the group does not offer,
 * a NULL block or an action without handler; otherwise the action's status with its message. Groups an
 * action made before it failed and did not undo stay, and their tags are reported. A success may leave an
 * informational status. Resets the last status. */
TOKA_EXPORT uint32_t TOKA_do_action(uint32_t group, int32_t action, char params[6][256], uint32_t *new_tags);

/* The parameters of the action (links followed) into *out: their number and the six records in slot
 * order, those beyond the number all zero. Returns 0, or 1 when action names no action or link to one,
 * or out is NULL. Resets the last status. */
TOKA_EXPORT uint32_t TOKA_get_param_info(int32_t action, param_info *out);

#ifdef __cplusplus
}
#endif

#endif /* TOKA_TOKA_H */
