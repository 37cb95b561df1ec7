#include "sim/answers.h"

#include <utility>
#include <vector>

#include "sim/answers_adapter.h"

namespace toka::sim {

void install_standard_answers(Simulator &sim) {
    install_identity_answers(sim);
    install_maintenance_answers(sim);
    install_controller_answers(sim);
    install_startup_answers(sim);
    install_adapter_answers(sim);
    install_iscsi_target_answers(sim);
    install_iscsi_session_answers(sim);
    install_iscsi_scsi_answers(sim);
    install_iscsi_discovery_answers(sim);
    // After the target answers: the network's discovery-record set adds the iSNS reachability.
    install_iscsi_net_answers(sim);
    install_port_answers(sim);
    // The commands that only read, by subsystem: what flash keeps stays as it was, so they cost the state
    // file nothing.
    const std::pair<uint8_t, std::vector<uint8_t>> reads[] = {
        {1, {0x01, 0x05, 0x06, 0x1B, 0x20, 0x25, 0x3A, 0x40, 0x42, 0x46, 0x47, 0x48, 0x49, 0x4C,
             0x4D, 0x4E, 0x51, 0x53, 0x54, 0x56, 0x5B, 0x5E, 0x66, 0x6C, 0x71, 0x72, 0x78, 0x79,
             0x7B, 0x7D, 0x80, 0x82, 0x85, 0x86, 0x93, 0x98, 0xA1, 0xA4, 0xA6, 0xA7, 0xAB, 0xC9}},
        {2, {0x06, 0x07, 0x08, 0x0A, 0x16, 0x18, 0x19, 0x1C, 0x1E, 0x3F}},
        {6, {0x06, 0x0E, 0x10, 0x1D, 0x1E, 0x20, 0x22, 0x2E, 0x2F, 0x30}},
        {11, {0x14, 0x15, 0x16, 0x17, 0x18}},
        {15, {0x01, 0x03}},
        {16, {0x01, 0x03, 0x04}},
        {18, {0x08, 0x0C}},
        {19, {0x03}},
    };
    for (const auto &[subsystem, opcodes] : reads)
        for (uint8_t opcode : opcodes) sim.reads_only(subsystem, opcode);
}

}  // namespace toka::sim
