// What the port answers share: the port a command concerns, and the firmware's refusals.
#pragma once

#include <optional>

#include "sim/sim.h"

namespace toka::sim {

// The port model of the command's adapter for a port number; NULL beyond the adapter's four ports.
PortModel *port_at(Command &c, uint32_t port);
// The port the request header names.
PortModel *port_of(Command &c);

// A port or value the firmware does not have: status 2 with additional status 2 (a library failure 5).
inline Answer unknown_port() {
    return {2, 2, std::nullopt};
}
// A command this firmware does not know: status 1 with additional status 30 (the library's 213).
inline Answer unknown_command() {
    return {1, 30, std::nullopt};
}
// A feature the PHY or firmware lacks: status 66 (the library's 149).
inline Answer not_supported() {
    return {66, 0, std::nullopt};
}

void install_port_identity_answers(Simulator &sim);
void install_port_baset_answers(Simulator &sim);
void install_port_lldp_answers(Simulator &sim);
void install_port_dcbx_answers(Simulator &sim);
void install_port_diag_answers(Simulator &sim);

}  // namespace toka::sim
