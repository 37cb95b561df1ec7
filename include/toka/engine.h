/*
 * engine.h: the engine's calls beyond the tag API: counted memory, the debug log and its level, the
 * locks offered to clients, the library's file primitives, the hierarchy save and restore, the text
 * checks and the action-parameter lookup.
 *
 * Paths are host paths: the library resolves them under its host root ("/" on a real host). Unless a
 * call says otherwise it neither resets nor sets the last status (toka.h): what a call leaves there is
 * told by its contract, and a call that says nothing about it leaves the last status as it was.
 */
#ifndef TOKA_ENGINE_H
#define TOKA_ENGINE_H

#include <stdint.h>
#include <stdio.h>

#include "toka/node.h"
#include "toka/toka.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- counted memory -------------------------------------------------------------------------------
 * Blocks the library hands to clients (the field copies of services.h, the file text of iscsi.h) come
 * from this allocator and go back to it; toka_counter (toka.h) counts the blocks alive. */

/* A block of `size` bytes, not cleared; a size of 0 still gives a distinct block. NULL when no memory
 * is left. Counts one block in toka_counter. Release it with toka_dfree, never with free. */
TOKA_EXPORT void *toka_dmalloc(uint32_t size);

/* Releases a block of toka_dmalloc (or one a library call handed out as such) and counts it down.
 * NULL does nothing. */
TOKA_EXPORT void toka_dfree(void *block);

/* ---- debug log and level ----------------------------------------------------------------------------
 * The log is "/tmp/toka2d.log". A message is written when its source bit is in toka_debug_subsystem and
 * its level (1 FATAL, 2 CRITICAL, 3 ERROR, 4 WARNING, 5 INFORMATION, 6 DEBUG) does not exceed
 * toka_debug_level; level 0 writes nothing. The level survives restarts in the level file
 * "/scratch/Tarvek/libtoka.conf", whose key line is "TOKALogLevel " and the level in decimal. */

/* The open debug log: NULL while none is open. TOKA_init opens it for appending, the last TOKA_exit
 * closes it. Clients read it; they do not close or replace it. */
TOKA_EXPORT extern FILE *toka_log_fp;
/* The level in force, 0 to 6; 0 at load, then what the level file says. */
TOKA_EXPORT extern int32_t toka_debug_level;
/* The message sources written: bit 0 (1) the tag API's own calls, bit 1 (2) everything else; 3 at load
 * and never changed by the library. */
TOKA_EXPORT extern uint32_t toka_debug_subsystem;

/* Writes toka_debug_level into the level file: its two comment lines and the key line, as one new
 * version renamed over the old one (a reader meets the old file or the new, never a part).
 * Returns 0, or 1 when the file could not be written (the old one then stays). */
TOKA_EXPORT uint32_t TOKA_set_debug_level(void);

/* Reads the level file and sets toka_debug_level from its last key line that holds a level of 0 to 6.
 * A key line with any other level makes the file be written again with the level in force (which also
 * restores the comment lines). Returns 0, or 1 when the file does not open (the level is unchanged). */
TOKA_EXPORT uint32_t TOKA_get_debug_level(void);

/* What a client connect does: reads the level file, or creates it with the level in force when it is
 * missing, and gives it mode 0644. Returns 0 always. */
TOKA_EXPORT uint32_t TOKA_update_loglevel(void);

/* ---- locks for clients ------------------------------------------------------------------------------
 * Nothing inside the library takes these locks; they let cooperating clients exclude each other.
 * A marker lock is a file under "/tmp/": "/tmp/toka_lock_init.txt" guards start-up and
 * "/tmp/TOKA_ASIC_<name>.txt" work on the ASIC of that name. It is created exclusively, holds the
 * holder's process id, and is kept open by the holder: a marker whose holder died is reclaimed by the
 * next acquire. Only the process that took a marker can release it. */

/* Takes the start-up marker. When it is held by a live process, waits three seconds and looks once
 * more (the call never loops; a caller that wants to wait longer calls again).
 * Returns 0 taken, or 1 when it is still busy or the marker cannot be created. */
TOKA_EXPORT uint32_t toka_init_acquire_lock(void);
/* Releases the start-up marker this process holds and deletes it. Returns 0, or 1 when this process
 * does not hold it (the marker is then left alone, also when someone replaced it meanwhile). */
TOKA_EXPORT uint32_t toka_init_release_lock(void);

/* As toka_init_acquire_lock, for the marker of the ASIC `asic_name`. A name that is NULL or empty,
 * holds '/' or "..", or would make a marker path of more than 255 characters is refused with 1 before
 * any file is touched. Returns 0 taken, or 1. */
TOKA_EXPORT uint32_t toka_acquire_lock(const char *asic_name);
/* As toka_init_release_lock, for the marker of the ASIC `asic_name` (names refused as for the acquire).
 * Returns 0 released, or 1. */
TOKA_EXPORT uint32_t toka_release_lock(const char *asic_name);

/* Set-up and clean-up hooks kept for clients: they do nothing. Return 0 always. */
TOKA_EXPORT uint32_t toka_lock_init(void);
TOKA_EXPORT uint32_t toka_lock_free(void);

/* An exclusive advisory lock over the whole open file, waiting until it is granted. The lock belongs
 * to the open file: closing another descriptor of the same file does not drop it, and a second lock
 * through a stream opened separately, even in the same process, waits like any other.
 * Returns 0 locked, or 1 for a NULL stream or a refused lock (logged at level 3). */
TOKA_EXPORT uint32_t toka_lock_file(FILE *stream);
/* Drops the lock toka_lock_file took; closing the file drops it as well. Returns 0, or 1 for a NULL
 * stream or a failed unlock (logged at level 3). */
TOKA_EXPORT uint32_t toka_unlock_file(FILE *stream);

/* ---- file primitives ----------------------------------------------------------------------------------
 * The library's own files (everything below "/scratch/Tarvek/", the debug and plug-in logs, the marker
 * files) are opened without following a symbolic link, and those that hold iSCSI records and secrets
 * are created readable by their owner only (0600; the others 0644). Any other path is opened as given. */

/* Opens `path` with the fopen mode `mode` under the rules above. Returns the stream, or NULL for a NULL
 * argument or a file that does not open (a library file that is a symbolic link does not). Close it with
 * TOKA_file_close. */
TOKA_EXPORT FILE *TOKA_file_open(const char *path, const char *mode);
/* Closes a stream of TOKA_file_open; NULL does nothing. */
TOKA_EXPORT void TOKA_file_close(FILE *stream);
/* Deletes the file at `path` when the caller can read it (an access test for reading): the file is
 * unlinked, and a symbolic link is unlinked itself, never what it points to (a link whose target cannot
 * be read, or is gone, stays). A directory, an unreadable or missing file and a NULL path are left alone.
 * Failures are not reported. */
TOKA_EXPORT void TOKA_delete_file(const char *path);

/* ---- hierarchy save and restore ---------------------------------------------------------------------
 * The configurable state of the tree as text records, one per line, fields separated by '|':
 *   GROUP|<group path>|<creator path>|<action path>[|<parameter>...]   a group an action made
 *   PROPERTY|<property path>|<value>                                    a property value
 *   SYMLINK|<link name>|<parent path>|<target path>                     a link an action made
 * A path is "ROOT" followed by "/<display name>" for each node below ROOT down to the node, at most 255
 * characters. Inside a field '%', '|', CR and LF are written as %25, %7C, %0D and %0A. Secret properties
 * are never written. The stream is the client's: the library neither opens, rewinds nor closes it. */

/* Appends the records to the stream: first every group and link an action made, in creation order (a
 * group's GROUP record with the PROPERTY records of its own properties), then the PROPERTY records of
 * `start` (ROOT when NULL) and of the groups below it that no action made. A property is written when
 * its access flags (1 read-only, 2 read-write) share a bit with `access_mask` (2: the read-write ones,
 * 3: all); each value is read through TOKA_get_property_val, and a property whose read fails is left
 * out. Write errors on the stream are not detected. Each read is a client call, so the last status is
 * that of the last read. */
TOKA_EXPORT void save_node(toka_node *start, FILE *stream, uint32_t access_mask);

/* Replays every record of the stream, in order, through the handlers: a GROUP record runs the action
 * on the creator group with the saved parameters (slots not saved are ""; nothing is validated), a
 * PROPERTY record gives the value to the property's handler (the read-only test is not applied), a SYMLINK record makes the link (not persistent: a later save leaves it out).
 * Records that name no node, have too few fields or lines longer than 16,384 characters are skipped,
 * and so is a PROPERTY record whose value the property's check refuses (what TOKA_set_property_val
 * refuses with status 6, 7 or 8), before any handler sees it; a last line without its newline (a save
 * cut off) is not replayed; both are logged.
 * When a replayed group gets another instance number than it had, the later records below it follow
 * it. Returns 0 always; failing handlers leave their own last status, which later records may
 * overwrite. */
TOKA_EXPORT uint32_t restore_hm(FILE *stream);

/* The path of `node` (as above, display names, cut to 255 characters) into `out`, which must hold
 * TOKA_VALUE_LEN (256) bytes; "" for a NULL node. Returns 0 always. */
TOKA_EXPORT uint32_t get_full_path(toka_node *node, char out[TOKA_VALUE_LEN]);

/* The node a path names: "ROOT" alone is ROOT; otherwise the first component stands for ROOT and is not
 * compared, every further component but the last is looked up as a group (display names compared
 * without regard to case, links followed) and the last with `kind` (0 any, 1 group, 2 property, 3
 * action, which also finds ROOT's global actions). A link found last is returned as it is.
 * Returns the node, or NULL for a NULL path, a path without '/', or a component that is missing. */
TOKA_EXPORT toka_node *internal_get_node_path(const char *path, uint32_t kind);

/* Reads one line of the stream into `buffer` of `size` bytes, its newline replaced by NUL.
 * Returns 1 for a line ended by its newline, 0 at the end of the stream (a last line without newline is
 * dropped: the buffer is left empty), on a read error or for a NULL or empty buffer, and 2 when the line does not fit: the stream is then moved back to the
 * line's start, so the caller can read it again with a larger buffer (a stream that cannot be moved back
 * gives 0). */
TOKA_EXPORT uint32_t toka_get_line(FILE *stream, char *buffer, uint32_t size);

/* Replaces every `separator` of `text` by NUL. Returns the number of fields (1 + the separators; 1 for
 * an empty text), or 0 for NULL. */
TOKA_EXPORT uint32_t toka_split(char *text, char separator);

/* The steps of save_node, each usable on its own. */
/* Walks `node` and everything below it (children in order, depth first) and puts every group and link
 * of creation number p (1 and up) into table[p - 1], when p - 1 < entries. NULL arguments do nothing. */
TOKA_EXPORT void enumerate_nodes(toka_node *node, toka_node **table, uint32_t entries);
/* The records of one node: a link's SYMLINK record; for a group an action made, its GROUP record and
 * the PROPERTY records of its own properties; for any other group, its PROPERTY records only. */
TOKA_EXPORT void dump_node(toka_node *node, FILE *stream, uint32_t access_mask);
/* The GROUP record of a group an action made (nothing for any other node). */
TOKA_EXPORT void dump_group(toka_node *group, FILE *stream);
/* The PROPERTY records of the group's own properties that `access_mask` selects, each value read
 * through TOKA_get_property_val (a failed read leaves the property out). */
TOKA_EXPORT void dump_properties(toka_node *group, FILE *stream, uint32_t access_mask);
/* The PROPERTY records of the group (when no action made it) and, recursively, of its child groups that
 * no action made; groups an action made, and everything below them, are not entered. */
TOKA_EXPORT void dump_static_groups(toka_node *group, FILE *stream, uint32_t access_mask);

/* ---- text checks ------------------------------------------------------------------------------------
 * Checks of user text before it reaches the firmware. They keep no state and work on the caller's
 * buffers only. Beware the results: the IPv4 and MAC checks return 1 for valid, the IPv6 and iSCSI-name
 * checks 0. Only validateISCSIName sets the last status. */

/* Checks a dotted IPv4 address of at most 15 characters: four decimal groups of 0 to 255 (leading
 * zeros allowed) separated by three dots, nothing else, no empty group but an empty first one (read as
 * 0). `out` (4 bytes) receives the groups read, also for an invalid text. Then the mode's rule: 0 refuses
 * 0.0.0.0; 1 host addresses (not 0.0.x.x, 127.x.x.x or 255.x.x.x); 2 as 1 and no last group 0 or 255;
 * 3 as 1, no 224 to 247 in the first group and no last group 255; 5 only a contiguous network mask
 * (128.0.0.0 to 255.255.255.255); 4 and every mode above 5 check the form only.
 * Returns 1 valid, 0 invalid (also for a NULL argument or a text of 0 or more than 15 characters). */
TOKA_EXPORT uint32_t validateIPAddress(char *text, uint8_t out[4], uint32_t mode);

/* Checks an IPv6 address of at most 39 characters: up to eight groups of one to four hexadecimal digits
 * separated by ':', with at most one "::" that stands for the groups left out; a text that begins with
 * ':' or has a dotted IPv4 tail is invalid. A valid text is rewritten in place into its full form:
 * eight groups of four upper-case digits, 39 characters and the NUL, so the buffer must hold 40 bytes;
 * an invalid text is left as it was. Returns 0 valid, or 6 (TOKA_ERR_INVALID_VALUE), also for NULL. */
TOKA_EXPORT uint32_t validateIPv6Address(char *text);
/* The same check under the engine's name. */
TOKA_EXPORT uint32_t toka_validate_ipv6(char *text);

/* Checks a MAC address of at most 17 characters: six groups of one or two hexadecimal digits separated
 * by five ':' or '-' (mixed freely), no empty group but an empty first one (read as 0). `out` (6 bytes)
 * receives the groups read, also for an invalid text. Returns 1 valid, 0 invalid (also for NULL). */
TOKA_EXPORT uint32_t validateMACAddress(char *text, uint8_t out[6]);

/* Reads `text` as a number in `base` (2 to 36; '0' to '9' are 0 to 9, letters of either case 10 to 35)
 * up to its end or its first character that is not a digit of the base, in 32-bit arithmetic. The
 * digits read are overwritten with their values, so the text is scratch afterwards. Returns the value
 * (0 for an empty text, NULL or a base outside 2 to 36). */
TOKA_EXPORT uint32_t convert(char *text, int32_t base);

/* Checks an iSCSI name of 1 to 223 characters: letters, digits, '-', '.' and ':' only (its prefix and
 * structure are not checked). `out` (224 bytes) receives the name lower-cased. Returns 0 valid, the last
 * status left alone; 1 invalid (also for a NULL argument), with last status 30 "Invalid iSCSI name.
 * Please use valid iSCSI name as per RFC 3722." and `out` possibly holding a part of the copy. */
TOKA_EXPORT uint32_t validateISCSIName(char *name, char out[224]);

/* ---- action parameters ----------------------------------------------------------------------------- */

/* The parameter record of `action` (an action node; links are not followed) whose name equals `name`
 * without regard to case: a pointer into the action's static description, never to be written or
 * freed. Returns NULL for a NULL argument, a node that is not an action, or a name no parameter has. */
TOKA_EXPORT action_param *toka_internal_get_param(toka_node *action, const char *name);

#ifdef __cplusplus
}
#endif

#endif /* TOKA_ENGINE_H */
