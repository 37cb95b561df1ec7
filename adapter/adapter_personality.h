// The adapter's personality as its storage functions show it: read from the current profile or, on
// firmware without profile commands, from the legacy lists, and written for the next boot.
#pragma once

#include <cstdint>

#include "engine/node.h"

extern "C" {
// The storage functions (iSCSI or FCoE capable) of the current profile with their personality codes (1
// NIC, 2 iSCSI, 4 FCoE); mode 0 counts only enabled functions. 0; 213 (no profile commands) or 288
// (another failure, or the older descriptor form); 1 for more than 8 storage functions.
uint32_t TOKA_get_storage_functions(uint32_t qm_port_number, uint32_t domain, uint32_t phba_port,
                                    toka_node *adapter, uint32_t *count, uint32_t pf_numbers[8],
                                    uint32_t codes[8], uint8_t mode);
uint32_t TOKA_get_adapter_current_personality(uint32_t qm_port_number, uint32_t domain, uint32_t phba_port,
                                              toka_node *adapter, toka_node *personality);
uint32_t TOKA_get_legacy_adapter_current_personality(uint32_t qm_port_number, uint32_t domain,
                                                     uint32_t phba_port, toka_node *adapter,
                                                     toka_node *personality);
uint32_t TOKA_set_adapter_personality(uint32_t qm_port_number, uint32_t domain, uint32_t phba_port,
                                      toka_node *adapter, const char *text);
uint32_t TOKA_set_legacy_adapter_personality(uint32_t qm_port_number, uint32_t domain, uint32_t phba_port,
                                             toka_node *adapter, const char *text);
}
