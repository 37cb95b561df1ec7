// The route and ARP tables of an iSCSI function's interface as the start-up and the erase use them.
#pragma once

#include <cstdint>

#include "engine/node.h"
#include "toka/toka.h"

extern "C" {
// Brings RouteTable in step with the firmware's route table: 0 or 1.
uint32_t get_routeEntry_attribs(uint32_t port, uint32_t domain, uint32_t phba, toka_node *tcpip);
// Rebuilds ARPTable from the firmware's ARP table; the first entry records the creator given: 0 or 1.
uint32_t get_Arp_Entry_attribs(uint32_t port, uint32_t domain, uint32_t phba, toka_node *tcpip,
                               toka_node *creator, toka_node *action,
                               char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);
// Deletes every route of the function: 0 or 1.
uint32_t TOKA_delete_available_routes(toka_node *iscsi_phba);
}
