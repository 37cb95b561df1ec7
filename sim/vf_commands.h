// The host's "ip link set IF vf N ..." as the simulated NIC driver sees it: a Commands face that
// applies the settings to the virtual-function table of the NIC function with that interface name and
// records every argument list it was given. Any other program, an unknown interface or virtual
// function, or a scripted failure exits nonzero.
#pragma once

#include <string>
#include <vector>

#include "host/host.h"
#include "sim/sim.h"

namespace toka::sim {

class VfCommands final : public host::Commands {
  public:
    explicit VfCommands(Simulator &sim) : sim_(sim) {}
    int run(const std::vector<std::string> &argv, host::CommandResult &result) override;

    const std::vector<std::vector<std::string>> &runs() const { return runs_; }
    // The next `count` runs exit with this status without changing anything.
    void fail_next(int count, int exit_code = 1) {
        failures_ = count;
        exit_code_ = exit_code;
    }
    // The next runs cannot be started at all.
    void refuse_start(bool refuse) { refuse_start_ = refuse; }

  private:
    Simulator &sim_;
    std::vector<std::vector<std::string>> runs_;
    int failures_ = 0;
    int exit_code_ = 1;
    bool refuse_start_ = false;
};

}  // namespace toka::sim
