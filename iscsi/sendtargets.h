// SendTargets discovery as the other parts of the subsystem use it: one discovery through a portal, the
// refresh of every portal of a logical HBA, and the reading of an answer into targets and portals.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/node.h"
#include "toka/toka.h"

namespace toka::iscsi::sendtargets {
// The SendTargets buffer and the layout of its answer: a target count, then per target an address count,
// its name and 32 bytes per address (a target without addresses still takes one), each its address type,
// address, port and portal group tag.
constexpr uint32_t kBufferSize = 64000;
constexpr size_t kTargetCount = 0, kEntries = 4;
constexpr size_t kEntryHeader = 228, kAddressSize = 32, kNameField = 224;
constexpr size_t kEntryAddressCount = 0, kEntryName = 4;
constexpr size_t kAddressType = 3, kAddress = 4, kAddressPort = 24, kAddressTag = 28;
// The request: the session's handle, the u32 kind (1 the first answer, 2 the rest) and the text; the
// rest of a partial answer asks from the u16 count already received for a u16 count more.
constexpr size_t kRequestHandle = 0, kRequestKind = 4, kRequestText = 8, kRequestTextWidth = 256;
constexpr size_t kMoreReceived = 0, kMoreWanted = 2;
constexpr uint32_t kKindFirst = 1, kKindMore = 2;
}  // namespace toka::iscsi::sendtargets

extern "C" {

// Turns a SendTargets answer of `length` bytes into Discovered targets and portals with their records:
// 0, or 1 when a target it lists was not added (those added stay).
uint32_t BuildTargetInfoList(const uint8_t *answer, uint32_t length, toka_node *lhba, toka_node *portal,
                             toka_node *action, char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);
// One discovery through the portal, slot 1 naming a target or empty for all: 0 or a failure. The discovery
// session is logged out on every path once the login succeeded.
uint32_t discover_targets(toka_node *portal, toka_node *action,
                          char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);
// The saved targets, the adapter's target list, a discovery through every portal, then the sessions and
// LUNs: 0, or 1 (status 79 counting the portals that failed).
uint32_t refresh_targets(toka_node *lhba, uint32_t domain, uint32_t phba, toka_node *creator,
                         toka_node *action, char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);

}  // extern "C"
