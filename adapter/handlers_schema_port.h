// Adapter-subsystem handlers that the port and NIC-function templates bind: a port's flow control and
// the NIC function's MTU, MAC addresses, bandwidth, SR-IOV, VEPA, network boot, CIM identity, erase
// and virtual functions.
#pragma once

#include <cstdint>

#include "engine/node.h"

// ---- PortDiscoveryAndConfiguration --------------------------------------------------------------------
uint32_t handle_flow_control_properties(toka_node *property, char buffer[256], uint32_t op);

// ---- NICPhysicalHBA -----------------------------------------------------------------------------------
uint32_t group_NICPhysicalHBA(toka_node *group);
// These are second declarations of functions that handlers.h also declares. For a property handler
// both forms reduce to a plain char pointer, so the 256 here only documents the size the caller
// must provide.
uint32_t handle_IsRoCEEnabled(toka_node *property, char buffer[256], uint32_t op);
// The operation code is ignored: each call refreshes the MTU through the group's port and then
// copies the stored text to the buffer.
uint32_t handle_nic_MTUSize(toka_node *property, char buffer[256], uint32_t op);
// Get and set take different paths here. Only a get fills the buffer; a set returns the result of
// a call that is not given the buffer.
uint32_t handle_NICPhysicalHBA_MACAddress(toka_node *property, char buffer[256], uint32_t op);
// A get needs the factory address already stored in the group, and a set is refused.
uint32_t handle_NICPhysicalHBA_PermanentMACAddress(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_nic_bandwidth_softcap(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_NICPhysicalHBA_SRIOVState(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_VEPAState(toka_node *property, char buffer[256], uint32_t op);
// The 6 is dropped from the parameter type but the 256 stays in it. Changing the 256 here alone
// would declare an overload with no definition instead of the function in handlers.h.
uint32_t do_EraseNICConfiguration(toka_node *group, toka_node *action, char params[6][256]);

// ---- NICPhysicalHBA/NetworkBootConfiguration ----------------------------------------------------------
uint32_t handle_VolatileMACAddress(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_vlan_properties(toka_node *property, char buffer[256], uint32_t op);
uint32_t do_SetNetworkBoot(toka_node *group, toka_node *action, char params[6][256]);
uint32_t do_NICPhysicalHBA_NetworkBootConfiguration_ConfigureVLAN(toka_node *group, toka_node *action,
                                                                  char params[6][256]);

// ---- NICPhysicalHBA/CIM -------------------------------------------------------------------------------
uint32_t handle_ProtocolIfType(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_LinkTechnology(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_Quilmar_NICPhysicalHBA_CIM_Capabilities(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_EnabledCapabilities(toka_node *property, char buffer[256], uint32_t op);

// ---- NICLogicalHBA ------------------------------------------------------------------------------------
uint32_t handle_niclogicalhba_macaddress(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_niclogicalhba_vlanid(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_LinkStatus(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_niclogicalhba_txrate(toka_node *property, char buffer[256], uint32_t op);
