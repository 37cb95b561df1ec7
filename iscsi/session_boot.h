// Boot sessions: the marks a session carries as the adapter's boot session (the firmware's flag and, on
// Ferrox, the boot-target entry in flash), the moves of a boot session between the firmware and the
// host's software iSCSI stack, and the guard that keeps a function's IPv4 settings under a boot session.
#pragma once

#include <cstdint>

#include "engine/node.h"
#include "toka/toka.h"

namespace toka::iscsi {

// Whether the node sits on a Ferrox adapter, the only generation with flash regions.
bool on_ferrox(toka_node *node);

// Adds the session's boot-target entry to flash: 0, or the region operation's failure with status 306.
uint32_t add_boot_entry(uint32_t port, uint32_t domain, uint32_t phba, toka_node *session);

// Clears a boot session's flag in the firmware and, on Ferrox, removes its boot-target entry.
enum class Unmark { Done, NoRecord, FlagKept, EntryKept };
Unmark unmark_boot_session(toka_node *session, uint32_t port, uint32_t domain, uint32_t phba, bool ferrox);

// The software stack's calls a boot session's removal makes before it logs the firmware session out; a
// test puts its own in their place.
struct SoftwareStackCalls {
    int32_t (*get_iface)(toka_node *owner, char name[TOKA_VALUE_LEN], char address[TOKA_VALUE_LEN],
                         int32_t kind);
    int32_t (*check_session)(const char *address, const char *target_name, const char *port,
                             const char *iface);
    int32_t (*logout)(const void *handle, toka_node *session);
    int32_t (*add_target)(const char *target_name, const char *address, const char *port, const char *extra,
                          toka_node *group);
};
SoftwareStackCalls &software_stack_calls();

}  // namespace toka::iscsi

extern "C" {

// 0 when no session of the function is marked as a boot session; 1 with status 44 otherwise. The IPv4
// actions refuse to change the address settings under an active boot session.
uint32_t check_for_boot_session(toka_node *iscsi_phba);

// Moves a boot session between the firmware and the software stack ("True" to the firmware, "False"
// away from it): 0 or a status.
uint32_t TOKA_refresh_boot_session(uint32_t port, uint32_t domain, uint32_t phba, toka_node *target,
                                   toka_node *session, const uint8_t *record, const char *value);
// Logs a boot session out of the firmware and removes it from the tree: 0, or 1 (also after three
// failed logouts).
uint32_t TOKA_remove_boot_session(uint32_t port, uint32_t domain, uint32_t phba, toka_node *target,
                                  toka_node *session, const uint8_t *record);

}  // extern "C"
