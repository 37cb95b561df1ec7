// Controller attributes: the one firmware reply (cntr_attribs, backend/cntr_attribs.h) that tells who
// made an adapter, what it is, which firmware it runs and in what state, and the PCI identity, port,
// driver and iSCSI limits of each of its physical functions. Start-up reads it once per function and
// publishes it through the fill routines here.
#pragma once

#include <cstdint>

#include "engine/node.h"
#include "toka/adapter.h"
#include "toka/toka.h"

namespace toka::adapter {
// The FirmwareStatus text of the status byte.
const char *firmware_status_text(uint8_t status);
// The Capabilities text of the capability bits: the set names joined by ",", or "Invalid".
void capabilities_text(uint32_t bits, char out[TOKA_VALUE_LEN]);
// Stores the four firmware versions and FirmwareStatus of the record into the adapter group; every
// store is tried, and false tells that one of the properties was missing.
bool store_firmware_state(toka_node *adapter, const uint8_t *attributes);
}  // namespace toka::adapter
