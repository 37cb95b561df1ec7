// Constructors of the adapter group and of the adapter-level instance groups. Each makes one instance
// with its fixed subtree under the given parent and returns it, or NULL when the parent has no free
// instance number, is not where the group lives, or a node cannot be made (nothing is left behind).
// creator, action and params record how the instance was made; callers outside an action pass NULL.
#pragma once

#include "engine/node.h"

toka_node *initialize_Quilmar(toka_node *parent, toka_node *creator, toka_node *action,
                              action_param_block *params);

// Below Quilmar/LinkReconfiguration and Quilmar/ProfileManagement.
toka_node *initialize_LinkConfig(toka_node *parent, toka_node *creator, toka_node *action,
                                 action_param_block *params);
toka_node *initialize_Profile(toka_node *parent, toka_node *creator, toka_node *action,
                              action_param_block *params);
toka_node *initialize_Profile_Protocol(toka_node *parent, toka_node *creator, toka_node *action,
                                       action_param_block *params);
toka_node *initialize_ActiveProfile_Port(toka_node *parent, toka_node *creator, toka_node *action,
                                         action_param_block *params);
toka_node *initialize_ActiveProfile_Port_Function(toka_node *parent, toka_node *creator, toka_node *action,
                                                  action_param_block *params);
toka_node *initialize_ConfiguredProfile_Port(toka_node *parent, toka_node *creator, toka_node *action,
                                             action_param_block *params);
toka_node *initialize_ConfiguredProfile_Port_Function(toka_node *parent, toka_node *creator,
                                                      toka_node *action, action_param_block *params);

// Below Quilmar/NCSI, Quilmar/ExtFATData and Quilmar/EventLog.
toka_node *initialize_NCSIStaticConfiguration(toka_node *parent, toka_node *creator, toka_node *action,
                                              action_param_block *params);
toka_node *initialize_NCSIDynamicConfiguration(toka_node *parent, toka_node *creator, toka_node *action,
                                               action_param_block *params);
toka_node *initialize_ExtFATModule(toka_node *parent, toka_node *creator, toka_node *action,
                                   action_param_block *params);
toka_node *initialize_ExtFATMode(toka_node *parent, toka_node *creator, toka_node *action,
                                 action_param_block *params);
toka_node *initialize_EventLogEntry(toka_node *parent, toka_node *creator, toka_node *action,
                                    action_param_block *params);
