// The iSNS settings of an iSCSI function kept in step with the firmware's discovery parameters, as the
// start-up fills them.
#pragma once

#include <cstdint>

#include "engine/node.h"
#include "toka/toka.h"

extern "C" {
// Makes the function's iSNSServer instances agree with server entry 0 of the firmware; the parameter
// block is overwritten with the new instance's address and port. 0 or a status.
uint32_t get_all_isns(toka_node *phba, uint32_t port, uint32_t domain, uint32_t phba_port, toka_node *creator,
                      toka_node *action, char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);
// Stores iSNSEnabled of the iSNS group: 0 or a status.
uint32_t get_discovery_params(uint32_t port, uint32_t domain, uint32_t phba, toka_node *isns);
}
