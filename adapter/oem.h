// Lookups that name an adapter, exported for clients; nothing inside the library calls them.
#pragma once

#include <cstdint>

#include "engine/node.h"
#include "toka/toka.h"

extern "C" {
// Stores every NIC function's IfName from the back end's interface names; 0.
TOKA_EXPORT uint32_t update_nic_ifname(void);
// The BusNumber text of the adapter's first function; 0 or 1.
TOKA_EXPORT uint32_t TOKA_get_pci_bus_number(toka_node *adapter, char out[TOKA_VALUE_LEN]);
// Writes each adapter's serial number (its bus number when it has none) into the table from row *count
// on, counting the rows written. 1 without an adapter.
TOKA_EXPORT uint32_t TOKA_enumerate_serial_numbers(uint32_t *count, char (*table)[TOKA_VALUE_LEN]);
// The serial number of the adapter the node belongs to, or its bus number; 1 above no adapter.
TOKA_EXPORT uint32_t TOKA_get_asic_serial_number(toka_node *node, char out[TOKA_VALUE_LEN]);
}
