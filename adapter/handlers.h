// Handlers of the adapter group and its NIC-function related subgroups: controller identity and versions,
// profiles, link reconfiguration, personality, NC-SI, VPD and the adapter's CIM identity.
#pragma once

#include <cstdint>

#include "engine/node.h"

// ---- Quilmar ----------------------------------------------------------------------------------------
uint32_t handle_AdvancedMode(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_ControllerStatus(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_qm_controller_properties(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_qm_controller_additional_properties(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_qm_temperature(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_PCIExpressLinkSpeed(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_PCIExpressBusWidth(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_FFVName(toka_node *property, char buffer[256], uint32_t op);
uint32_t do_ResetFactoryDefaults(toka_node *group, toka_node *action, char params[6][256]);

// ---- LinkReconfiguration ----------------------------------------------------------------------------
uint32_t handle_ConfiguredLinkConfigID(toka_node *property, char buffer[256], uint32_t op);
uint32_t do_SetLinkConfigFactoryDefaults(toka_node *group, toka_node *action, char params[6][256]);
uint32_t do_SetLinkConfigID(toka_node *group, toka_node *action, char params[6][256]);

// ---- FRUVPD -----------------------------------------------------------------------------------------
uint32_t handle_fru_vpd_data(toka_node *property, char buffer[256], uint32_t op);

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

// ---- NICCIM -----------------------------------------------------------------------------------------
uint32_t handle_PortControllerName(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_ControllerType(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_ProtocolSupported(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_MaxSupportedController(toka_node *property, char buffer[256], uint32_t op);

// ---- Personality ------------------------------------------------------------------------------------
uint32_t handle_ConfiguredPersonality(toka_node *property, char buffer[256], uint32_t op);
uint32_t do_SetPersonality(toka_node *group, toka_node *action, char params[6][256]);

// ---- NCSI and its two configuration blocks ----------------------------------------------------------
uint32_t handle_get_ncsi_version(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_ncsi_static_configuration(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_ncsi_dynamic_configuration(toka_node *property, char buffer[256], uint32_t op);
