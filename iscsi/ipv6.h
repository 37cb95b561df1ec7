// Handlers of this subsystem bound in this part of the tree.
#pragma once

#include <cstdint>

#include "engine/node.h"

// ---- Network/TCPIPConfiguration/IPv6Configuration ---------------------------------------------------
uint32_t handle_IPv6State(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_InitiatorLinkLocalAddress(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_InitiatorRoutableAddress(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_DefaultIPv6Gateway(toka_node *property, char buffer[256], uint32_t op);
uint32_t do_DeleteDefaultIPv6Gateway(toka_node *group, toka_node *action, char params[6][256]);
uint32_t do_AutoAssignEnable(toka_node *group, toka_node *action, char params[6][256]);
uint32_t do_AutoAssignDisable(toka_node *group, toka_node *action, char params[6][256]);
uint32_t do_ConfigureIPv6Address(toka_node *group, toka_node *action, char params[6][256]);

// ---- services of the IPv6 configuration -------------------------------------------------------------
extern "C" {
// The index-th address of the type (0x30 routable, 0x50 link-local) in its full IPv6 form, into a text
// of at least 40 characters; the text stays as it was when there is none. 0 or 1.
uint32_t TOKA_get_IPv6configuration_properties(uint32_t port, uint32_t domain, uint32_t phba, uint32_t type,
                                               char *text, uint32_t index);
// Deletes the address the named property of IPv6Configuration shows: 0 or 1.
uint32_t TOKA_delete_ipv6_address(toka_node *group, const char *property, uint32_t type, uint32_t port,
                                  uint32_t domain, uint32_t phba, uint32_t interface_handle);
// Deletes the gateway DefaultIPv6Gateway shows: 0 or 1.
uint32_t TOKA_delete_IPv6Gateway(uint32_t port, uint32_t domain, uint32_t phba, toka_node *group);
}
