// The simulated firmware's iSCSI initiator of one function: its name record, QoS limits, discovery
// record, target database and persistent login entries.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/model_iscsi_net.h"

namespace toka::sim {

// One portal of a target, in a portal group of its own.
struct TargetPortal {
    uint16_t group_tag = 1;
    uint8_t type = kIpv4;
    Address address{};
    uint16_t port = 3260;
};

struct KnownTarget {
    uint32_t id = 0;
    std::string name;
    std::string alias;
    std::vector<TargetPortal> portals;
};

// A login the firmware repeats by itself: added by the add-persistent-target command, taken away by
// the delete-persistent-target command.
struct PersistentEntry {
    std::string target;
    uint8_t type = 1;  // 1 IPv4, 16 IPv6
    Address address{};
    uint16_t port = 0;
    uint16_t isid = 0;
    std::string initiator;
    uint32_t flags = 0;
};

struct IscsiInitiator {
    // The name record: the flags and bytes 2 and 3 are the firmware's own and kept as last written.
    uint16_t name_flags = 0x0005;
    std::array<uint8_t, 2> opaque{0x5A, 0xA5};
    std::string name = "iqn.1998-01.com.vmware:esx-host";
    std::string alias = "esx-host";
    uint32_t max_ios = 0;
    uint32_t max_throughput = 0;  // units of 1/1024 MB per second
    std::array<uint8_t, 888> discovery{};
    std::vector<KnownTarget> targets;
    // A reply that claims more targets, or a record more portal groups, than it carries.
    std::optional<uint32_t> claimed_target_count;
    std::optional<uint32_t> claimed_group_count;
    std::vector<PersistentEntry> persistent;
};

}  // namespace toka::sim
