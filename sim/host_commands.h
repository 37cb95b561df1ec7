// The simulated host's command runner: the host tools the library runs, answered as a host with the
// scenario's adapters would answer them, and no program ever started.
//
//   ip link set IF vf N mac M | vlan V | rate R ...   the virtual function's settings, applied to the
//                                                      NIC driver's table of the function named IF
//   ifconfig IF [up | down]                            the interface's listing, or its state changed
//   ethtool -i IF | -h | -f IF FILE                    driver information, help, a flash of a firmware
//                                                      file from the host's firmware directory
//   lspci -D -d VENDOR:DEVICE | -x -s ADDRESS          the adapters' PCI functions, a configuration header
//   modinfo qm2net, uname -r                           the NIC driver's module and the host's release
//
// Any other program is not on the host (run returns -1). Every argument list is recorded; failures can
// be scripted for tests.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "host/host.h"

namespace toka::sim {

class Simulator;
struct Function;

class HostCommands final : public host::Commands {
  public:
    explicit HostCommands(Simulator &sim) : sim_(sim) {}
    int run(const std::vector<std::string> &argv, host::CommandResult &result) override;

    const std::vector<std::vector<std::string>> &runs() const { return runs_; }
    void clear_runs() { runs_.clear(); }
    // The next `count` runs exit with this status without changing anything.
    void fail_next(int count, int exit_code = 1) {
        failures_ = count;
        exit_code_ = exit_code;
    }
    // The next runs cannot be started at all.
    void refuse_start(bool refuse) { refuse_start_ = refuse; }

  private:
    Function *interface(const std::string &name);
    void ip_link(const std::vector<std::string> &argv, host::CommandResult &result);
    void ifconfig(const std::vector<std::string> &argv, host::CommandResult &result);
    void ethtool(const std::vector<std::string> &argv, host::CommandResult &result);
    void flash(const std::string &ifname, const std::string &file, host::CommandResult &result);
    void lspci(const std::vector<std::string> &argv, host::CommandResult &result);

    Simulator &sim_;
    std::vector<std::vector<std::string>> runs_;
    std::set<std::string> down_;  // interfaces taken down; every other one is up
    int failures_ = 0;
    int exit_code_ = 1;
    bool refuse_start_ = false;
};

}  // namespace toka::sim
