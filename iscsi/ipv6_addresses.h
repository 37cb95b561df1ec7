// The IPv6 addresses and gateway of an iSCSI function's interface as the start-up and the IPv6 actions
// read and delete them.
#pragma once

#include <cstdint>

#include "engine/node.h"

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
