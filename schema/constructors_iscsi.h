// Constructors of the iSCSI function and the instance groups below it. Each makes one instance with its
// fixed subtree under the given parent and returns it, or NULL when the parent has no free instance
// number, is not where the group lives, or a node cannot be made (nothing is left behind). creator,
// action and params record how the instance was made; a group made with an action is persistent.
#pragma once

#include "engine/node.h"

// Below Quilmar: one group per iSCSI PCI function (at most 8).
toka_node *initialize_iSCSIPhysicalHBA(toka_node *parent, toka_node *creator, toka_node *action,
                                       action_param_block *params);

// Below the function's Network/TCPIPConfiguration/RouteTable (at most 1024), .../ARPTable (at most 64)
// and iSNS (at most 4).
toka_node *initialize_RouteTableEntry(toka_node *parent, toka_node *creator, toka_node *action,
                                      action_param_block *params);
toka_node *initialize_ARPTableEntry(toka_node *parent, toka_node *creator, toka_node *action,
                                    action_param_block *params);
toka_node *initialize_iSNSServer(toka_node *parent, toka_node *creator, toka_node *action,
                                 action_param_block *params);

// Below iSCSIPhysicalHBA: the function's one logical HBA, always LogicalHBA0.
toka_node *initialize_LogicalHBA(toka_node *parent, toka_node *creator, toka_node *action,
                                 action_param_block *params);

// Below LogicalHBA (at most 256) and LogicalHBA/Discovery (at most 128).
toka_node *initialize_Target(toka_node *parent, toka_node *creator, toka_node *action,
                             action_param_block *params);
toka_node *initialize_SendTargetPortal(toka_node *parent, toka_node *creator, toka_node *action,
                                       action_param_block *params);

// Below Target: portals (at most 64), sessions (at most 64) and LUNs (at most 256).
toka_node *initialize_TargetPortal(toka_node *parent, toka_node *creator, toka_node *action,
                                   action_param_block *params);
toka_node *initialize_Session(toka_node *parent, toka_node *creator, toka_node *action,
                              action_param_block *params);
toka_node *initialize_LUN(toka_node *parent, toka_node *creator, toka_node *action,
                          action_param_block *params);

// Below Session: its one connection.
toka_node *initialize_Connection(toka_node *parent, toka_node *creator, toka_node *action,
                                 action_param_block *params);
