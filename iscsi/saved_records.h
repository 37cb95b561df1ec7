// Operations on the saved records of targets and SendTargets portals: the whole-file reader, the field
// reader, the duplicate check, the per-target and per-session records, the target type, the removals,
// the portal lookups and the sync of the tree's targets with their records.
//
// Case rules: the duplicate check, the target type's key and the target sync compare fields exactly;
// the field reader, the removals, the type's target name and the portal lookups without regard to case.
#pragma once

#include <cstdint>
#include <cstdio>

#include "engine/node.h"
#include "toka/toka.h"

// The ISID argument that stands for a key without an ISID qualifier.
constexpr uint32_t TOKA_NO_ISID = 0xFFFFF;

extern "C" {

// The whole file as one toka_dmalloc'd, NUL-terminated text (the caller frees it), with its size and its
// number of newlines (counted from the current position up to a 0xFF byte); NULL for an empty or
// invalid file, a short read or a failed allocation.
TOKA_EXPORT char *TOKA_get_file_data(FILE *file, uint32_t *size, uint32_t *lines);
// Splits the line into its first n fields, each into a 256-byte slot (at most 255 characters), and
// compares the first k with the key texts without regard to case: 0 when they match, 1 at the first
// that differs (the slots after it keep what they held).
TOKA_EXPORT uint32_t TOKA_get_iscsi_data_from_file(const char *line, char key[][TOKA_VALUE_LEN],
                                                   char slots[][TOKA_VALUE_LEN], int32_t n, int32_t k);

// Kind 1: a SendTargets portal record of the address and port; kind 0: a target record of the name,
// address, port and (unless TOKA_NO_ISID) ISID. 1 when one is saved, else 0 (also for a missing file).
TOKA_EXPORT uint32_t TOKA_check_for_duplicate_tgt(toka_node *adapter, toka_node *function, toka_node *lhba,
                                                  const char *name, const char *ip, const char *port,
                                                  int32_t kind, uint32_t isid);
// Appends the per-target record of one portal, with the initiator's login options, and gives the target
// those options as cached values. 0 (also when the record is saved already) or 1.
TOKA_EXPORT uint32_t TOKA_add_target_into_file(toka_node *lhba, toka_node *target, const char *name,
                                               const char *ip, const char *port, const char *unused,
                                               const char *persistence);
// Appends the per-session record of a session to the address and port with the ISID qualifier, with the
// target's login options; 0 (also when saved already) or 1.
TOKA_EXPORT uint32_t TOKA_update_tgt_entry(toka_node *lhba, toka_node *target, const char *ip,
                                           const char *port, uint16_t isid, const char *persistence);
// Refreshes the target's cached TargetType from its first record; 0 (also without a file) or 1.
TOKA_EXPORT uint32_t get_target_type(toka_node *target);
// Kind 0: the target records of the name, address, port and (unless TOKA_NO_ISID) ISID; kind 1: the
// portal records of the address and port; kind 2: every target record of the logical HBA. 0 or 1.
TOKA_EXPORT uint32_t TOKA_remove_entry_from_file(toka_node *lhba, const char *name, const char *ip,
                                                 const char *port, int32_t isid, int32_t kind);
// 1 when a SendTargetPortal of the Discovery group has the address and port, else 0.
TOKA_EXPORT uint32_t check_for_stp_in_TOKA(toka_node *discovery, const char *ip, const char *port);
// Deletes the targets and portals of the logical HBA that have no record; 0, or 1 when a name cannot be
// read.
TOKA_EXPORT uint32_t TOKA_sync_targets_with_file(toka_node *lhba);
// 0 when savestp.txt holds the portal's record under LogicalHBA0 of the function, else 1.
TOKA_EXPORT uint32_t TOKA_sync_stp_with_file(toka_node *adapter, toka_node *function, toka_node *portal,
                                             toka_node *lhba, const char *ip, const char *port);

}  // extern "C"
