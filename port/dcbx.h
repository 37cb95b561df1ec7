// Handlers of this subsystem bound in this part of the tree.
#pragma once

#include <cstdint>

#include "engine/node.h"

// ---- DCBX ---------------------------------------------------------------------------------------------
uint32_t handle_dcbx_port_vars(toka_node *property, char buffer[256], uint32_t op);
// A get may answer "N/A" without reading the DCBX record, depending on the adapter generation and
// its capability word.
uint32_t handle_DCBXState(toka_node *property, char buffer[256], uint32_t op);
// A set that changes the mode returns 0 and also leaves the reboot-needed status.
uint32_t handle_DCBXMode(toka_node *property, char buffer[256], uint32_t op);
// Same path as handle_dcbx_port_vars, so either one refreshes both counter groups.
uint32_t handle_dcbx_stats_props(toka_node *property, char buffer[256], uint32_t op);
// Works on the property's parent group, as the PG and application handlers do, so the property
// must be attached to its setting group before a call.
uint32_t handle_pfc_feature_vars(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_pg15_membership(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_pg_feature_vars(toka_node *property, char buffer[256], uint32_t op);
// Acts on a get only; other operations return 0.
uint32_t handle_bwg_props(toka_node *property, char buffer[256], uint32_t op);
uint32_t do_ConfigurePGSettings(toka_node *group, toka_node *action, char params[6][256]);
uint32_t handle_app_feature_vars(toka_node *property, char buffer[256], uint32_t op);
uint32_t group_AdministratorTLVSetting(toka_node *group);
uint32_t group_PeerTLVSetting(toka_node *group);
uint32_t group_OperationalTLVSettings(toka_node *group);
uint32_t do_AddApplicationTLV(toka_node *group, toka_node *action, char params[6][256]);
uint32_t do_DeleteApplicationTLV(toka_node *group, toka_node *action, char params[6][256]);
// On a virtual function a set is refused, while a get presets "N/A" and still tries the read.
uint32_t handle_apptlv_feature_vars(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_update_qcn_props(toka_node *property, char buffer[256], uint32_t op);

// Fills DCBXPortVars and DCBXStatistics of a port group from one counter read (60 bytes on Vondrel, 108
// on the others).
extern "C" uint32_t get_port_vars(uint32_t qm_port_number, uint32_t phba_port, uint32_t domainid,
                                  toka_node *port_group);
