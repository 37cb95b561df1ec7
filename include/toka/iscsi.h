/*
 * iscsi.h: the iSCSI subsystem's calls that the library exports by name: its start-up steps, the saved
 * records of targets and SendTargets portals, the login-options record fills and a few handlers.
 *
 * The persisted files live in "/scratch/Tarvek/": "savetgt.txt" holds one record per target portal or
 * session (22 comma-separated fields: adapter, function and logical HBA as display names, the target's
 * iSCSI name, address, port and ISID, the initiator name, twelve login-option texts with the target type
 * among them, the persistence), "savestp.txt" one per SendTargets portal, "intr_logopts.txt" the
 * initiator login options. Writers rewrite a file atomically under its lock. A record's key is its first
 * fields ("Quilmar0,iSCSIPhysicalHBA1,LogicalHBA0,..."). Group arguments are the tree's groups of those
 * names (a Quilmar adapter, an iSCSIPhysicalHBA function, a LogicalHBA, a Target below it).
 *
 * Conventions as in engine.h: a call leaves the last status as it was unless its contract says
 * otherwise; values are read through their handlers, which may send firmware commands and leave a
 * command's status.
 */
#ifndef TOKA_ISCSI_H
#define TOKA_ISCSI_H

#include <stdint.h>
#include <stdio.h>

#include "toka/login_options.h"
#include "toka/node.h"
#include "toka/toka.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The ISID argument that stands for a key without an ISID qualifier. */
#define TOKA_NO_ISID 0xFFFFFu

/* ---- start-up and client re-sync -------------------------------------------------------------------- */

/* Checks savetgt.txt, savestp.txt and intr_logopts.txt, each under its file lock, before any of them is
 * read. A damaged line (one with another number of fields than its file's records, one longer than a
 * record can be, or one whose first fields do not hold "Quilmar", "iSCSIPhysicalHBA" and "LogicalHBA")
 * costs only itself: the damaged lines go to a fresh set-aside file beside the
 * data file, "<name>.corrupt.<n>" (mode 0600, never one an earlier check wrote), and the data file keeps
 * its sound lines (a file without one is deleted). A file that cannot be read goes aside whole under such
 * a name; a link or anything else that is no regular file in a file's place is removed or set aside, and
 * what a rewrite that did not finish left behind is removed. Missing files are left alone, and a sound
 * file is only given mode 0600. Returns 0 always. */
TOKA_EXPORT uint32_t TOKA_check_for_corrupted_database(void);

/* Refreshes the extended timeout (ETO) of every Target without a session below the first LogicalHBA of
 * every iSCSI function from the function's controller attributes, adapter by adapter; the walk ends at
 * the first adapter without an iSCSI function. Returns 0 always; a failed read leaves the command's
 * status and ends that logical HBA's walk. */
TOKA_EXPORT uint32_t TOKA_refresh_backend_client_iscsi_targets(void);

/* ---- saved records ---------------------------------------------------------------------------------- */

/* The whole file as one NUL-terminated text from toka_dmalloc (the caller releases it with toka_dfree),
 * its length into *size and into *lines the number of newlines from the stream's current position up to
 * the first 0xFF byte. The stream is left at its end. Returns the text, or NULL for a NULL argument, an
 * empty or unseekable file, a short read or no memory (*size and *lines are then 0). */
TOKA_EXPORT char *TOKA_get_file_data(FILE *file, uint32_t *size, uint32_t *lines);

/* Splits the comma-separated `line` into its first `n` fields, each cut to 255 characters into one
 * 256-byte slot of `slots` (which must hold n slots), and compares the first `k` fields with the texts of
 * `key` without regard to case. Returns 0 when they match; 1 at the first that differs (the slots after
 * it keep what they held), when the line has fewer than k fields or k exceeds n, or for a NULL argument
 * or a negative count. */
TOKA_EXPORT uint32_t TOKA_get_iscsi_data_from_file(const char *line, char key[][TOKA_VALUE_LEN],
                                                   char slots[][TOKA_VALUE_LEN], int32_t n, int32_t k);

/* Whether a record is saved already, fields compared exactly. `kind` 1: a SendTargets portal record of
 * `ip` and `port` under the three groups; `kind` 0: a target record of `name`, `ip`, `port` and `isid`
 * (TOKA_NO_ISID: any ISID field). NULL texts count as "". Returns 1 when one is saved, else 0 (also for a
 * missing file, another kind, or groups that are not instances). */
TOKA_EXPORT uint32_t TOKA_check_for_duplicate_tgt(toka_node *adapter, toka_node *function, toka_node *lhba,
                                                  const char *name, const char *ip, const char *port,
                                                  int32_t kind, uint32_t isid);

/* Appends the target record of one portal of `target` (below the LogicalHBA `lhba`): `name`, `ip` and
 * `port`, no ISID, the initiator name and the initiator's login options, the target's TargetType and
 * `persistence` (NULL for ""); the target's TargetLoginOptions then take those options as cached values.
 * `unused` is not read. Returns 0 (also when the record is saved already, which then changes nothing),
 * or 1 for a NULL argument, a value that cannot be read or a file that cannot be written. */
TOKA_EXPORT uint32_t TOKA_add_target_into_file(toka_node *lhba, toka_node *target, const char *name,
                                               const char *ip, const char *port, const char *unused,
                                               const char *persistence);

/* Appends the record of a session of `target` to `ip` and `port` with the ISID `isid`, carrying the
 * target's iSCSI name, type and login options and `persistence` (NULL for ""). Returns 0 (also when the
 * record is saved already), or 1 for a NULL argument, a value that cannot be read or a file that cannot
 * be written. */
TOKA_EXPORT uint32_t TOKA_update_tgt_entry(toka_node *lhba, toka_node *target, const char *ip,
                                           const char *port, uint16_t isid, const char *persistence);

/* Refreshes the target's cached TargetType from its first saved record ("Static" while
 * OPEN_ISCSI_DRIVER_LOADED is set). Returns 0 (also without a file or a record), or 1 when the target's
 * name or place cannot be read. */
TOKA_EXPORT uint32_t get_target_type(toka_node *target);

/* Removes saved records of the LogicalHBA `lhba`, compared without regard to case. `kind` 0: the target
 * records of `name`, `ip`, `port` and `isid` (TOKA_NO_ISID: any ISID); 1: the SendTargets portal records
 * of `ip` and `port`; 2: every target record of the logical HBA. NULL texts count as "". Returns 0, or 1
 * for another kind, a group that is no LogicalHBA or a file that cannot be rewritten. */
TOKA_EXPORT uint32_t TOKA_remove_entry_from_file(toka_node *lhba, const char *name, const char *ip,
                                                 const char *port, int32_t isid, int32_t kind);

/* Whether a SendTargetPortal of the Discovery group has the IPAddress `ip` and PortNumber `port`
 * (compared without regard to case). Returns 1 yes, else 0 (also for a NULL argument or a failed read). */
TOKA_EXPORT uint32_t check_for_stp_in_TOKA(toka_node *discovery, const char *ip, const char *port);

/* Deletes the Targets of the LogicalHBA that have no saved record, and the TargetPortals of the others
 * that have none. Returns 0 (also without a file), or 1 for a group that is no LogicalHBA or a target
 * whose name cannot be read (no target is deleted then). */
TOKA_EXPORT uint32_t TOKA_sync_targets_with_file(toka_node *lhba);

/* Whether "savestp.txt" holds a record of `ip` and `port` under LogicalHBA0 of the function (compared
 * without regard to case); the two middle groups are not read. Returns 0 yes, 1 no (also for a missing
 * file, a NULL text or groups that are not instances). */
TOKA_EXPORT uint32_t TOKA_sync_stp_with_file(toka_node *adapter, toka_node *function, toka_node *portal,
                                             toka_node *lhba, const char *ip, const char *port);

/* ---- login options ------------------------------------------------------------------------------------
 * The twelve login-option texts of an owner (the LogicalHBA's InitiatorLoginOptions, a SendTargetPortal's
 * or a Target's login-options group) stand for the 600-byte record of toka/login_options.h. */

/* Fills `record` from the texts of the login-options `group` and its Authentication group: mode 1 fills
 * nothing, 3 the CHAP part only (and only with `chap` 1), 0 and 2 the CHAP part (with `chap` 1), each
 * digest byte from its text (1 for "CRC32C") when its flag is 1 and 0 otherwise, then the InitialR2T and
 * ImmediateData bits. Returns 0; 1 for a NULL record, a mode above 3 or a group without Authentication;
 * or the status of a failed read, with the record filled so far. */
TOKA_EXPORT uint32_t conditional_get_login_options(toka_node *group, login_options *record, uint32_t mode,
                                                   uint32_t header_digest, uint32_t data_digest,
                                                   uint32_t chap);

/* Copies the texts of one owner's login-options group `source` to `destination`: the CHAP method, names
 * and secrets of the Authentication groups always, as cached values; unless the mode is 3 also
 * InitialR2T (through the destination's handler), ImmediateData and the two digests (through its
 * handlers, or as cached values into a TargetLoginOptions group). Returns 0, or 1 for a mode above 3 or
 * a group without Authentication. */
TOKA_EXPORT uint32_t copy_login_options(toka_node *destination, toka_node *source, uint32_t mode);

/* A property handler no template binds, for a property of a Target's TargetLoginOptions group: `buffer`
 * holds TOKA_VALUE_LEN (256) bytes and `op` is TOKA_OP_GET (0) or TOKA_OP_SET (1). A read loads the
 * target's saved record into all twelve cached values and copies the property's value into the buffer;
 * a write changes the field in the target's saved records, then the cached value, and re-creates the
 * target's dead sessions with the new options (without the digest rules the bound handler applies).
 * Returns 0, or 1 when the property has no such owner or the record cannot be read or written (the
 * failing layer's status then in the last status). */
TOKA_EXPORT uint32_t handle_target_loginopts(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);

/* ---- network, sessions ----------------------------------------------------------------------------------
 */

/* Reads the iSCSI function's MAC address (one firmware command addressed by the device index `port`,
 * logical HBA `domain` and physical port `phba`) and stores it as "xx-xx-xx-xx-xx-xx" into the group's
 * MACAddress property when the asking property is named MACAddress, else into PermanentMACAddress.
 * Returns 0; 1 for a NULL group or property, a failed command (its status then in the last status) or a
 * group without that property. */
TOKA_EXPORT uint32_t TOKA_get_iscsi_ntwk_mac(uint32_t port, uint32_t domain, uint32_t phba,
                                             toka_node *nic_configuration, toka_node *asking);

/* Reads the QoS maximum rate of the NIC function of device index `port` and stores it as the group's
 * MaxBitsPerSecond. Returns 0; 1 for a NULL group; the command's status on failure, with last status 114. */
TOKA_EXPORT uint32_t get_nicphba_params(uint32_t port, toka_node *group);

/* Removes the Session group `session` of `target` (with its Connection) from the tree only, nothing
 * being sent to the firmware, then rescans the target's LUNs. The two numbers are not read. Returns the
 * deletion's result (0 done), or 1 for a NULL group or a session without a Connection. */
TOKA_EXPORT uint32_t TOKA_cleanup_sessions(toka_node *target, toka_node *session, uint32_t domain,
                                           uint32_t phba);

#ifdef __cplusplus
}
#endif

#endif /* TOKA_ISCSI_H */
