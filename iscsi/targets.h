// The targets and target portals of a logical HBA: finding and creating them, reading the adapter's
// target list into the tree, restoring the saved targets, and removing a persistent login entry.
#pragma once

#include <cstdint>

#include "engine/node.h"
#include "toka/toka.h"

extern "C" {

// The Target whose TargetISCSIName equals the name without regard to case; NULL when none.
toka_node *find_target(toka_node *lhba, const char *name);
// The first TargetPortal of exactly that address and port (an empty one matches any); NULL when none.
toka_node *find_target_portal(toka_node *target, const char *address, const char *port);
// 0 with the instance number of the first portal of exactly that address and that port (any port when
// the port is empty); 1 when there is none.
uint32_t validate_target_portal(toka_node *target, int32_t *instance, const char *address, const char *port);
// A new TargetPortal with its three values, or NULL (nothing left behind).
toka_node *setup_portal(toka_node *target, const char *address, const char *port, const char *tag,
                        toka_node *creator, toka_node *action, action_param_block *params);
// A new Target of the name (type 0 Static, 1 Discovered) with the adapter's default extended timeout, or
// NULL: a target of that name exists, 256 are there already (status 156) or a value cannot be set.
toka_node *setup_target(toka_node *lhba, const char *name, toka_node *creator, toka_node *action,
                        action_param_block *params, uint32_t type);
namespace toka::iscsi {
// setup_target for a caller that has just found no target of the name on the logical HBA.
toka_node *setup_new_target(toka_node *lhba, const char *name, toka_node *creator, toka_node *action,
                            action_param_block *params, uint32_t type);
}  // namespace toka::iscsi
// The initiator name of LogicalHBA<n> next to the node into out: 0, or 1.
uint32_t get_initiator_name(toka_node *node, char out[TOKA_VALUE_LEN], int32_t lhba_instance);
// Reads the adapter's target list into the tree (selector 1: the new targets are Discovered): 0, or the
// failure with its status.
uint32_t get_all_targets(toka_node *lhba, uint32_t port, uint32_t domain, uint32_t phba, uint32_t selector,
                         toka_node *creator, toka_node *action, action_param_block *params);
// Restores the logical HBA's saved targets and portals from savetgt.txt: 0 or 1.
uint32_t add_target_from_file(toka_node *lhba);
// Removes the firmware's persistent login entry of a session, and unless keep is 1 its saved records:
// 0, or the failing command's result with status 127.
uint32_t delete_persistent(uint32_t port, uint32_t domain, uint32_t phba, toka_node *target, const char *name,
                           const char *address, const char *port_text, uint32_t isid, const char *initiator,
                           uint32_t keep);
// Start-up: restores the saved targets of the record key into the logical HBA, dropping records that
// name no portal: 0 or 1 (the file unchanged).
uint32_t TOKA_set_target_loginopts_prop(char key[3][TOKA_VALUE_LEN], toka_node *lhba);

}  // extern "C"

namespace toka::iscsi {
// The firmware form of an address text: its request type (1 IPv4, 16 IPv6) and 16 bytes.
uint8_t pack_address(const char *text, uint8_t out[16]);
}  // namespace toka::iscsi
