// Handlers of this subsystem bound in this part of the tree.
#pragma once

#include <cstdint>

#include "engine/node.h"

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
