// What start-up runs of this subsystem outside the tree: its steps and fills, in the order the table in
// startup/ runs them.
#pragma once

#include <cstdint>

#include "engine/node.h"

// ---- start-up loads: the adapter's firmware event log and its trace modules -------------------------
extern "C" {
// Replaces the adapter's EventLog entries with the firmware's; addressed through the given function.
uint32_t get_eventlog_entries(uint32_t qm_port_number, uint32_t domain, uint32_t port, toka_node *adapter);
uint32_t TOKA_extfat_modules(toka_node *adapter);
}
