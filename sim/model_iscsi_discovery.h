// The simulated SendTargets service: the discovery portals the initiator can log in to, the targets each
// one reports, how it pages its answer, and what it was asked.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sim/model_iscsi.h"

namespace toka::sim {

struct DiscoveredTarget {
    std::string name;
    std::vector<TargetPortal> portals;
    bool operator==(const DiscoveredTarget &) const = default;
};

struct SendTargetsPortal {
    Address address{};
    uint16_t port = 3260;
    std::vector<DiscoveredTarget> targets;
    // At most this many targets an answer (0: all); a longer list is answered in part with status 31 and
    // continued by the SendTargets-info command.
    size_t page = 0;
    // Bit 0 of the login reply's byte 4: the session can carry a SendTargets request.
    bool carries_text = true;
    // An answer of these bytes instead of the one built from the targets (a target that misbehaves).
    std::optional<std::vector<uint8_t>> raw_answer;
    std::vector<std::string> requests;  // the SendTargets texts received
    bool operator==(const SendTargetsPortal &) const = default;
};

// A continuation request as received: the counts of targets received and still wanted.
struct Continuation {
    uint16_t received = 0;
    uint16_t wanted = 0;
    bool operator==(const Continuation &) const = default;
};

struct SendTargetsService {
    std::vector<SendTargetsPortal> portals;
    // The firmware configuration's two target limits, whose sum is the most targets the adapter keeps.
    uint32_t max_targets = 256, max_extra_targets = 0;
    // Open discovery sessions by handle: the portal and how many of its targets were answered.
    struct Open {
        size_t portal = 0;
        size_t answered = 0;
        bool operator==(const Open &) const = default;
    };
    std::map<uint32_t, Open> sessions;
    uint32_t next_session = 0x7000;
    std::vector<Continuation> continuations;
    int logins = 0, logouts = 0;
    bool operator==(const SendTargetsService &) const = default;
};

}  // namespace toka::sim
