// Constructors of the port groups, their instance groups and the NIC functions. Each makes one instance
// with its fixed subtree under the given parent and returns it, or NULL when the parent has no free
// instance number, is not where the group lives, or a node cannot be made (nothing is left behind).
// creator, action and params record how the instance was made; callers outside an action pass NULL.
#pragma once

#include "engine/node.h"

// Below Quilmar: one group per port (at most 4) and one per NIC function (at most 32).
toka_node *initialize_PortDiscoveryAndConfiguration(toka_node *parent, toka_node *creator, toka_node *action,
                                                    action_param_block *params);
toka_node *initialize_NICPhysicalHBA(toka_node *parent, toka_node *creator, toka_node *action,
                                     action_param_block *params);

// Below NICPhysicalHBA: one group per SR-IOV virtual function (at most 64).
toka_node *initialize_NICLogicalHBA(toka_node *parent, toka_node *creator, toka_node *action,
                                    action_param_block *params);

// Below PortDiscoveryAndConfiguration/ChannelManagement: one group per channel (at most 16).
toka_node *initialize_Channel(toka_node *parent, toka_node *creator, toka_node *action,
                              action_param_block *params);

// Below DCBX/PriorityGroups/<setting>: one group per priority group (at most 8 per setting).
toka_node *initialize_AdministratorPGSetting_PG(toka_node *parent, toka_node *creator, toka_node *action,
                                                action_param_block *params);
toka_node *initialize_PeerPGSetting_PG(toka_node *parent, toka_node *creator, toka_node *action,
                                       action_param_block *params);
toka_node *initialize_OperationalPGSettings_PG(toka_node *parent, toka_node *creator, toka_node *action,
                                               action_param_block *params);

// Below DCBX/ApplicationTLVGroups/<setting>: one group per application TLV (at most 15 per setting).
toka_node *initialize_AdministratorTLVSetting_ApplicationTLV(toka_node *parent, toka_node *creator,
                                                             toka_node *action, action_param_block *params);
toka_node *initialize_PeerTLVSetting_ApplicationTLV(toka_node *parent, toka_node *creator, toka_node *action,
                                                    action_param_block *params);
toka_node *initialize_OperationalTLVSettings_ApplicationTLV(toka_node *parent, toka_node *creator,
                                                            toka_node *action, action_param_block *params);
