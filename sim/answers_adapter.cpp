/*
 * Hands the simulator to one installer per area, each of which registers its own command handlers.
 */
#include "sim/answers_adapter.h"

namespace toka::sim {

void install_adapter_answers(Simulator &sim) {
    install_adapter_profile_answers(sim);
    install_adapter_identity_answers(sim);
    install_adapter_function_answers(sim);
    install_adapter_nic_answers(sim);
    install_adapter_factory_answers(sim);
}

}  // namespace toka::sim
