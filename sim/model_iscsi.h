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
    bool operator==(const TargetPortal &) const = default;
};

struct KnownTarget {
    uint32_t id = 0;
    std::string name;
    std::string alias;
    std::vector<TargetPortal> portals;
    bool operator==(const KnownTarget &) const = default;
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
    // The login options of the request (its bytes 528 to 1127), with which the firmware logs the entry in
    // again after a power cycle.
    std::array<uint8_t, 600> login_options{};
    bool operator==(const PersistentEntry &) const = default;
};

// What a portal asks of a login: CHAP (none, required or allowed), one-way or mutual with the names and
// secrets it expects, each digest required or forbidden, or no answer at all.
struct LoginPolicy {
    enum class Chap { None, Required, Allowed } chap = Chap::None;
    bool mutual = false;
    std::string initiator_user, initiator_secret;  // what the target expects of the initiator
    std::string target_user, target_secret;        // what the initiator must expect of the target (mutual)
    enum class Digest { Any, Required, Forbidden } header = Digest::Any, data = Digest::Any;
    bool unreachable = false;
    bool no_such_target = false;
    // An add-persistent-target request is stored whatever its options; its session opens only when the
    // policy lets the login in. With this set, a refused request is answered like a refused login.
    bool judge_persistent = false;
    bool operator==(const LoginPolicy &) const = default;
};

// One session as the firmware holds it, with its one connection.
struct Session {
    uint32_t handle = 0;
    uint32_t state = 1;  // bit 0 open
    uint32_t flags = 0;  // bit 0 not persistent, bit 8 boot
    uint16_t isid = 0;
    uint16_t tsih = 0;
    std::string target, initiator;
    std::array<uint8_t, 20> session_options{};
    std::array<uint8_t, 580> connection_options{};
    uint32_t connection_handle = 0;
    uint32_t connection_flags = 1;  // bit 0 logged in, bit 2 redirected
    uint16_t cid = 1;
    uint8_t type = 1;
    Address destination{};
    uint16_t port = 3260;
    uint16_t source_port = 49152;
    Address redirect{};
    uint16_t redirect_port = 0;
    uint32_t eto = 30;
    // What the session-attribute command reports.
    std::string alias;
    struct Counters {
        uint32_t commands = 0, responses = 0;
        uint64_t sent_octets = 0, received_octets = 0;
        uint32_t digest_errors = 0, timeouts = 0;
        bool operator==(const Counters &) const = default;
    } counters;
    bool operator==(const Session &) const = default;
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
    // Login policies by portal address and port; a portal without one lets every login in.
    std::vector<std::pair<std::pair<Address, uint16_t>, LoginPolicy>> policies;
    std::vector<Session> sessions;
    uint32_t next_session = 0x2000;
    uint16_t next_tsih = 1;
    size_t session_config_size = 276;
    int failing_logouts = 0;  // the next logouts answered with I/O pending
    // Sessions a login command opens report themselves not persistent, whatever entries there are.
    bool logins_not_persistent = false;
    // Replies that claim more sessions, or session records more connections, than they carry.
    std::optional<uint32_t> claimed_session_count;
    std::optional<uint16_t> connection_count;
    bool operator==(const IscsiInitiator &) const = default;
};

struct Adapter;
// A Ferrox adapter leaves the factory with both iSCSI configuration regions of each port in flash,
// each holding one entry of the boot firmware's own.
void seed_iscsi_regions(Adapter &adapter);

}  // namespace toka::sim
