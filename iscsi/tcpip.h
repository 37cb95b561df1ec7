// Handlers of this subsystem bound in this part of the tree.
#pragma once

#include <cstdint>

#include "engine/node.h"

// ---- Network/TCPIPConfiguration with its route and ARP tables ---------------------------------------
uint32_t handle_tcpip_properties(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_DefaultGateway(toka_node *property, char buffer[256], uint32_t op);
uint32_t do_DeleteDefaultGateway(toka_node *group, toka_node *action, char params[6][256]);
uint32_t do_DHCPEnable(toka_node *group, toka_node *action, char params[6][256]);
uint32_t do_DHCPDisable(toka_node *group, toka_node *action, char params[6][256]);
uint32_t do_ConfigureIPAddress(toka_node *group, toka_node *action, char params[6][256]);
uint32_t do_ConfigureVLAN(toka_node *group, toka_node *action, char params[6][256]);
uint32_t do_VLANDisable(toka_node *group, toka_node *action, char params[6][256]);
uint32_t do_Ping(toka_node *group, toka_node *action, char params[6][256]);
uint32_t do_AddRouteTableEntry(toka_node *group, toka_node *action, char params[6][256]);
uint32_t do_DeleteRouteTableEntry(toka_node *group, toka_node *action, char params[6][256]);
uint32_t do_RefreshRouteTableEntry(toka_node *group, toka_node *action, char params[6][256]);
uint32_t do_AddARPTableEntry(toka_node *group, toka_node *action, char params[6][256]);
uint32_t do_DeleteARPTableEntry(toka_node *group, toka_node *action, char params[6][256]);
uint32_t do_RefreshARPTableEntry(toka_node *group, toka_node *action, char params[6][256]);
