// The LUN services of a target that the sessions, the login and the start-up share: the scan that
// rebuilds a target's LUNs from its live sessions, the host's rescan, and the reads behind the LUN
// properties.
#pragma once

#include <cstdint>

#include "engine/node.h"
#include "engine/status.h"
#include "toka/toka.h"

extern "C" {

// Rebuilds the Target's LUN instances from the REPORT LUNS replies of its live Sessions, the first LUN
// of each Session's batch recorded as made by the creator's action with the block. Writes "1" into
// `change` when the set of LUNs differs from the one before, "0" when not (untouched when no Session was
// scanned). 0; 42 without a Session; 90 when REPORT LUNS failed through a Session (the others were
// scanned); 1 when a LUN could not be made or a record is missing; or the purge's status.
uint32_t get_all_luns(toka_node *target, uint32_t domain, uint32_t phba, toka_node *creator,
                      toka_node *action, char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN],
                      char change[TOKA_VALUE_LEN]);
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
uint32_t rescan_luns(toka_node *target, uint32_t domain, uint32_t phba, const status::Entry *warning);
}  // namespace toka::iscsi
