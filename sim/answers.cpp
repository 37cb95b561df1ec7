#include "sim/answers.h"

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
}

}  // namespace toka::sim
