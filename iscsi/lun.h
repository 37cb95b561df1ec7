// Handlers of this subsystem bound in this part of the tree.
#pragma once

#include <cstdint>

#include "engine/node.h"

// ---- LUN --------------------------------------------------------------------------------------------
uint32_t group_LUN(toka_node *group);
uint32_t handle_LUNNumber(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_lun_block_size(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_StdInquiry_properties(toka_node *property, char buffer[256], uint32_t op);
uint32_t do_StdInquiry(toka_node *group, toka_node *action, char params[6][256]);
uint32_t do_SCSIWrite(toka_node *group, toka_node *action, char params[6][256]);
uint32_t handle_LUNName(toka_node *property, char buffer[256], uint32_t op);

extern "C" {

// Rebuilds the Target's LUN instances from the REPORT LUNS replies of its live Sessions, the first LUN
// of each Session's batch recorded as made by the creator's action with the block. Writes "1" into
// `change` when the set of LUNs differs from the one before, "0" when not (untouched when no Session was
// scanned). 0; 42 without a Session; 90 when REPORT LUNS failed through a Session (the others were
// scanned); 1 when a LUN could not be made or a record is missing; or the purge's status.
uint32_t get_all_luns(toka_node *target, uint32_t domain, uint32_t phba, toka_node *creator,
                      toka_node *action, char params[6][256], char change[256]);
// The host's rescan after the LUNs changed; the adapter's LUNs need none: 0.
uint32_t scan_from_os(toka_node *target, uint32_t domain, uint32_t phba);
// The capacity, identity and host name of one LUN into its properties: 0 or a status; 1 when the Target
// has no Session or the LUN no record.
uint32_t get_read_capacity(uint32_t domain, uint32_t phba, toka_node *lun);
uint32_t get_std_inquiry_props(uint32_t port, uint32_t domain, uint32_t phba, toka_node *lun);
uint32_t get_lunname_prop(uint32_t domain, uint32_t phba, toka_node *lun);

}  // extern "C"

namespace toka::iscsi {
// The scan after a Target's sessions changed: its LUNs rebuilt as made by its ReScanLUNS action with an
// empty block, the host's rescan when they changed, and for 90 the warning (when given) as last status.
// The scan's result.
uint32_t rescan_luns(toka_node *target, uint32_t domain, uint32_t phba, const char *warning);
}  // namespace toka::iscsi
