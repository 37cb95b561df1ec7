// The fault sweep of one multi-step action: the action run on a fresh simulated host once unfailed, to
// record where it ends (the tree with its stored values, the files under the host root, the simulated
// adapters' state, the last status), then once with each of its firmware commands failing in turn (twice:
// with a failure the status mapping explains with a message of its own, and with one it leaves
// unexplained, which the action must name itself), once with each of its allocations failing in turn and,
// where the row asks, once with each of its file operations failing in turn.
//
// Every failed run must either fail, with a non-zero result and a status with its message (never status
// 0, never the success status of the unfailed run), or succeed in exactly the recorded state with the
// recorded status. A row may name informational statuses: the ones a step's failure leaves on an action
// that goes on; a success with one of them is accepted as it stands. Every run also ends with every
// reported new tag naming a group or link that exists, the library closing cleanly, no device left open
// and the counted allocations back at their baseline.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "sim/sim.h"

namespace toka::test {

struct SweptAction {
    std::string name;
    std::string scenario = "ferrox";
    // The simulated host before start-up.
    std::function<void(sim::Simulator &)> prepare;
    // What the library does after start-up and before the action (its calls must succeed).
    std::function<void(sim::Simulator &)> arrange;
    // The group (a path of display names below ROOT), the action and its parameters; "\xff", and every
    // slot past the list, leaves a parameter out.
    std::string group, action;
    std::vector<std::string> params;
    // Without an action: a client's write of this value to the group's property of this name.
    std::string property, value;
    // Statuses a success may carry when a step failed whose failure the action reports this way.
    std::vector<uint32_t> informational;
    // Firmware commands ("subsystem/opcode") whose failure the action takes as an answer of defaults
    // and goes on from: a success after one of them failed may end elsewhere, with no status left.
    std::vector<std::string> tolerated;
    // How the unfailed run ends: its result is 0 or not, and its last status.
    struct {
        bool succeeds = true;
        uint32_t status = 0;
    } unfailed;
    // The action runs while OPEN_ISCSI_DRIVER_LOADED is set, as on a host whose software iSCSI stack runs
    // the iSCSI functions.
    bool software_stack = false;
    // Each file operation of the unfailed run (an open, rename, unlink, mkdir or chmod) also fails in turn.
    bool file_faults = false;
    // Every run that fails leaves the tree's nodes, the files and the adapters exactly as they were before
    // the action: a refusal changes nothing (the values reads refresh on the way aside).
    bool changes_nothing = false;
    // The action walks the adapter's ports in turn, each port's turn beginning with this command
    // ("subsystem/opcode", its first in the unfailed run's turn). A run that fails in one port's turn
    // still takes every later port's turn: each command the unfailed run sent in a later turn is sent.
    std::string port_turn;
};

struct ActionSweepReport {
    int32_t commands = 0, allocations = 0, file_operations = 0;  // of the unfailed run
    uint32_t status = 0;                                         // the unfailed run's last status
    bool succeeded = false;                                      // the unfailed run's result
    int32_t failed_runs = 0;                                     // faulted runs that reported a failure
    int32_t informational_runs = 0;  // faulted runs that succeeded with an informational status
    int32_t recorded_runs = 0;       // faulted runs that succeeded in the recorded state
};

// How a command is failed: the firmware's status 1 with additional status 43, an initiator error with a
// message of its own; and status 67, a failure the mapping gives no message.
constexpr uint8_t kSweepFirmwareStatus = 1;
constexpr uint16_t kSweepAdditionalStatus = 43;
constexpr uint8_t kSweepPlainFirmwareStatus = 67;

ActionSweepReport sweep_action(const SweptAction &action);

// A row by its name in test output.
void PrintTo(const SweptAction &action, std::ostream *out);

// Runs a client action by path (group below ROOT, action name) with the given parameters; returns the
// result. For the arrange steps of a row.
uint32_t run_client_action(const std::string &group, const std::string &action,
                           const std::vector<std::string> &params);

}  // namespace toka::test
