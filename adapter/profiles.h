// Handlers of this subsystem bound in this part of the tree.
#pragma once

#include <cstdint>

#include "engine/node.h"

// ---- ProfileManagement and its two profile views ----------------------------------------------------
uint32_t handle_RebootRequired(toka_node *property, char buffer[256], uint32_t op);
uint32_t do_SetProfileId(toka_node *group, toka_node *action, char params[6][256]);
uint32_t do_SaveProfile(toka_node *group, toka_node *action, char params[6][256]);
uint32_t do_SetFactoryDefaults(toka_node *group, toka_node *action, char params[6][256]);
uint32_t handle_IPLMaxFunctionNumber(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_SettableMaxFunctionNumber(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_MaxFunctionNumber(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_ConfiguredProfile_ProfileId(toka_node *property, char buffer[256], uint32_t op);
uint32_t do_SetMaxFunctionNumber(toka_node *group, toka_node *action, char params[6][256]);
uint32_t handle_AProf_SRIOVState(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_ConfiguredProfile_Port_MCType(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_ConfiguredProfile_Port_Function_Protocol(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_ProfileManagement_ConfiguredProfile_Port_Function_MACAddress(toka_node *property,
                                                                             char buffer[256], uint32_t op);
uint32_t handle_CProf_SRIOVState(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_AvailableProtocols(toka_node *property, char buffer[256], uint32_t op);

extern "C" {
// The protocols of the profile named by the id as Protocol instances of the Profile instance, with the
// function counts its port descriptors allow. 0 or 1.
uint32_t TOKA_get_profile_capacities(uint32_t id, toka_node *profile, toka_node *adapter);
}
