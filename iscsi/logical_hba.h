// Handlers of this subsystem bound in this part of the tree.
#pragma once

#include <cstdint>

#include "engine/node.h"

// ---- LogicalHBA -------------------------------------------------------------------------------------
uint32_t handle_iSCSIPhysicalHBA_LogicalHBA_Enabled(toka_node *property, char buffer[256], uint32_t op);
// The 256 in these declarations is not enforced, since an array parameter is only a pointer in
// C++: the caller must bring a buffer of that size.
uint32_t handle_name_params(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_initiator_loginoptions(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_authentication_initiator_loginoptions(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_MaxBytesPerSecond(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_MaxIosPerSecond(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_NodeAttr_properties(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_intrInstStat_properties(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_intrLoginStat_properties(toka_node *property, char buffer[256], uint32_t op);
// Of params, the compiler checks the row length of 256 but not the count of six, so a shorter
// block would be accepted silently.
uint32_t do_AddTarget(toka_node *group, toka_node *action, char params[6][256]);
uint32_t do_DeleteTarget(toka_node *group, toka_node *action, char params[6][256]);

// ---- the statistics queries: each refreshes its properties of the logical HBA's iSCSIStatistics ------
extern "C" {
// Port, domain and phba share one type, so swapped arguments still compile. With C linkage the
// symbol carries no parameter types either: change declaration and definition together.
uint32_t get_NodeAttr_Params(uint32_t port, uint32_t domain, uint32_t phba, toka_node *lhba);
uint32_t get_intr_stats_Params(uint32_t port, uint32_t domain, uint32_t phba, toka_node *lhba);
uint32_t get_login_stats_Params(uint32_t port, uint32_t domain, uint32_t phba, toka_node *lhba);
}
