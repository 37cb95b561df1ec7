// iSCSI-subsystem handlers that the NIC-function template binds: the function's logical link, its port
// speed and its network boot methods.
#pragma once

#include <cstdint>

#include "engine/node.h"

uint32_t handle_nic_logical_link_status(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_portspeed(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_AvailableNetworkBootMethods(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_networkboot_config(toka_node *property, char buffer[256], uint32_t op);
