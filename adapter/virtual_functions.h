// A virtual function's entry in the NIC driver's virtual-function table, read one value at a time.
#pragma once

#include <cstdint>

#include "toka/toka.h"

extern "C" {
// One value of a virtual function's entry, by property name ("TxRate", "VLANID", "MACAddress",
// "LinkStatus"). 0, or 1 when the driver refuses the request or the number has no entry.
uint32_t TOKA_get_vf_params(uint32_t qm_port_number, uint32_t number, char out[TOKA_VALUE_LEN],
                            const char *name);
}
