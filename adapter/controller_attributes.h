// Controller attributes: the one firmware reply (cntr_attribs, backend/cntr_attribs.h) that tells who
// made an adapter, what it is, which firmware it runs and in what state, and the PCI identity, port,
// driver and iSCSI limits of each of its physical functions. Start-up reads it once per function and
// publishes it through the fill routines here.
#pragma once

#include <cstdint>

#include "engine/node.h"
#include "toka/toka.h"

extern "C" {

// Zeroes the 540-byte record and reads the controller attributes into it. 0, or 1 with status 109 when
// the command fails (at once, without a command, for a missing record).
uint32_t TOKA_get_cntr_attribs(uint32_t qm_port_number, uint32_t phba_port, uint32_t domain,
                               uint32_t transport, uint8_t attributes[540]);

// The adapter's identity, firmware versions and state, and capabilities. 1 when the group or record is
// missing, when the attributes failed (nothing is stored) or when a property is missing.
uint32_t TOKA_update_cntr_attribs(toka_node *adapter, const uint8_t *attributes, int32_t failed);

// The function's PCI identity, port number, driver and, for an iSCSI function, its protocol limits;
// protocol 1 iSCSI or 2 NIC. 1 when the group, record or PCI subgroup is missing or the driver version
// cannot be stored (always so when the attributes failed).
uint32_t TOKA_update_driver_attribs(uint32_t qm_port_number, toka_node *function, uint32_t protocol,
                                    const uint8_t *attributes, uint32_t failed);

// Sets the switch type when the firmware runs in the function mode that needs it. Always 0.
TOKA_EXPORT uint32_t TOKA_update_switch_type(toka_node *adapter, uint32_t qm_port_number, uint32_t domain,
                                             uint32_t phba_port);

}  // extern "C"

namespace toka::adapter {
// The FirmwareStatus text of the status byte.
const char *firmware_status_text(uint8_t status);
// The Capabilities text of the capability bits: the set names joined by ",", or "Invalid".
void capabilities_text(uint32_t bits, char out[256]);
// Stores the four firmware versions and FirmwareStatus of the record into the adapter group; every
// store is tried, and false tells that one of the properties was missing.
bool store_firmware_state(toka_node *adapter, const uint8_t *attributes);
}  // namespace toka::adapter
