// The firmware records of the initiator's identity and targets: field offsets of the initiator name
// record, the discovery record's part this subsystem touches, the target id list and
// target record, and the persistent-entry deletion request.
#pragma once

#include <cstddef>
#include <cstdint>

namespace toka::iscsi::records {

// initiator_name_params (commands 0x06 and 0x07 of subsystem 6). Flags bit 0 is cleared before every
// fetch and save; the other bits and bytes 2 and 3 belong to the firmware and go back as fetched.
constexpr size_t kNameFlags = 0, kName = 4, kNameField = 224, kAlias = 228, kAliasField = 32;
constexpr size_t kMaxNameLength = kNameField - 1, kMaxAliasLength = kAliasField - 1;

// discovery_params (commands 0x1C and 0x1D of subsystem 2): the flags word (bit 0 iSNS discovery), the
// initiator name and the iSNS servers, each its address type, address and port.
constexpr size_t kDiscoveryFlags = 544, kDiscoveryInitiatorName = 548, kDiscoveryInitiatorNameField = 224,
                 kDiscoveryServerCount = 772, kDiscoveryServers = 776, kServerSize = 28, kServerType = 3,
                 kServerAddress = 4, kServerPort = 24;
constexpr uint32_t kDiscoveryIsns = 0x01;

// Target id list (command 0x1E of subsystem 6): request selector and bits, reply count and entries.
constexpr size_t kTargetIdListSize = 64000, kTargetIdSelector = 0, kTargetIdBits = 4, kTargetIdCount = 0,
                 kTargetIdEntries = 4, kTargetIdEntrySize = 8;
constexpr uint32_t kTargetIdBitsValue = 0x0E;

// Target record (command 0x20 of subsystem 6), its length asked first with target_probe.
constexpr size_t kTargetId = 0, kTargetName = 4, kTargetNameField = 224, kTargetGroupCount = 260,
                 kTargetGroups = 264, kGroupStride = 552, kGroupTag = 0, kGroupPortalCount = 2,
                 kGroupPortals = 4, kPortalStride = 548, kPortalType = 3, kPortalAddress = 4,
                 kPortalPort = 24;

// persistent_target_delete (command 0x1C of subsystem 6).
constexpr size_t kDeleteName = 0, kDeleteFixed = 224, kDeleteType = 227, kDeleteAddress = 228,
                 kDeletePort = 248, kDeleteIsid = 252, kDeleteInitiator = 256, kDeleteInitiatorField = 224;
constexpr uint16_t kFixedWord = 24;
constexpr uint32_t kIsidValid = 0x80000000u;

// Address types of login and persistent-entry requests.
constexpr uint8_t kRequestIpv4 = 1, kRequestIpv6 = 16;
// A text longer than this is an IPv6 address.
constexpr size_t kMaxIpv4Text = 15;

}  // namespace toka::iscsi::records
