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

// ---- the interface refresh and the services other parts and subsystems call -------------------------
extern "C" {
// Asks the function's interface id, keeps it in the group's interface record and refreshes the address,
// mask, DHCP and VLAN properties: 0 or 1.
uint32_t get_all_interfaces(uint32_t port, uint32_t phba, uint32_t domain, toka_node *tcpip);
uint32_t get_if_info_params(uint32_t port, uint32_t interface_handle, toka_node *tcpip, uint32_t domain,
                            uint32_t phba);
// Deletes one IPv4 address record (16-byte address and mask fields); the group is not used.
uint32_t TOKA_delete_ip_from_firmware(uint32_t port, uint32_t interface_handle, toka_node *group,
                                      uint32_t domain, uint32_t phba, const uint8_t address[16],
                                      const uint8_t mask[16]);
// The port's maximum speed and MTU into the NICConfiguration group.
uint32_t TOKA_get_iscsi_ntwk_params(uint32_t port, uint32_t domain, uint32_t phba,
                                    toka_node *nic_configuration);
// The QoS maximum rate of the function as the group's MaxBitsPerSecond; for clients.
TOKA_EXPORT uint32_t get_nicphba_params(uint32_t port, toka_node *group);
}

// ---- the route and ARP tables -------------------------------------------------------------------------
extern "C" {
// Brings RouteTable in step with the firmware's route table: 0 or 1.
uint32_t get_routeEntry_attribs(uint32_t port, uint32_t domain, uint32_t phba, toka_node *tcpip);
// Rebuilds ARPTable from the firmware's ARP table; the first entry records the creator given: 0 or 1.
uint32_t get_Arp_Entry_attribs(uint32_t port, uint32_t domain, uint32_t phba, toka_node *tcpip,
                               toka_node *creator, toka_node *action, char params[6][256]);
// Deletes every route of the function: 0 or 1.
uint32_t TOKA_delete_available_routes(toka_node *iscsi_phba);
}
