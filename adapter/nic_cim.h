// Handlers of this subsystem bound in this part of the tree.
#pragma once

#include <cstdint>

#include "engine/node.h"
#include "toka/toka.h"

// ---- NICCIM -----------------------------------------------------------------------------------------
uint32_t handle_PortControllerName(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_ControllerType(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_ProtocolSupported(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_MaxSupportedController(toka_node *property, char buffer[256], uint32_t op);

// ---- NICPhysicalHBA/CIM -------------------------------------------------------------------------------
uint32_t handle_ProtocolIfType(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_LinkTechnology(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_Quilmar_NICPhysicalHBA_CIM_Capabilities(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_EnabledCapabilities(toka_node *property, char buffer[256], uint32_t op);

// ---- a NIC function's IP endpoint -------------------------------------------------------------------
// Exported and bound to no template property: each stores into its own property what the host's
// interface queries give ("N/A" here), "0.0.0.0" or "0000:0000:0000:0000" where the interface type
// excludes the address family.
extern "C" {
TOKA_EXPORT uint32_t handle_CIM_IPProtocolEndPointName(toka_node *property, char buffer[256], uint32_t op);
TOKA_EXPORT uint32_t handle_CIM_IPProtocolIfType(toka_node *property, char buffer[256], uint32_t op);
TOKA_EXPORT uint32_t handle_CIM_IPv4Address(toka_node *property, char buffer[256], uint32_t op);
TOKA_EXPORT uint32_t handle_NICPhysicalHBA_CIM_SubnetMask(toka_node *property, char buffer[256], uint32_t op);
TOKA_EXPORT uint32_t handle_CIM_GateWay(toka_node *property, char buffer[256], uint32_t op);
TOKA_EXPORT uint32_t handle_CIM_IPv6GateWay(toka_node *property, char buffer[256], uint32_t op);
TOKA_EXPORT uint32_t handle_CIM_IPv6Address(toka_node *property, char buffer[256], uint32_t op);
TOKA_EXPORT uint32_t handle_CIM_AddressOrigin(toka_node *property, char buffer[256], uint32_t op);
}
