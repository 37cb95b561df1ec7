// How a wrapper runs its descriptor: the shared runner and the two header values it scopes.
#pragma once

#include <cstdint>

#include "firmware/ioctl_descriptors.h"
#include "firmware/state.h"

namespace toka::ioctl {

// The device a descriptor's route names, given the wrapper's transport or adapter argument.
uint32_t transport_of(Route route, uint32_t argument);

// Sends the descriptor's command with the given payload length, in the descriptor's header version.
uint32_t run(Id id, uint32_t qm_port_number, void *payload, uint32_t length, uint8_t domain, uint8_t port,
             uint32_t route_argument);
uint32_t run_size_query(Id id, uint32_t qm_port_number, void *probe, uint16_t *response_length,
                        uint8_t domain, uint8_t port, uint32_t route_argument);

// Raises the header version for one command and clears it on every way out.
class VersionScope {
  public:
    explicit VersionScope(uint8_t version) : active_(version == 1) {
        if (active_) toka_glob.cmd_version = 1;
    }
    ~VersionScope() {
        if (active_) toka_glob.cmd_version = 0;
    }
    VersionScope(const VersionScope &) = delete;
    VersionScope &operator=(const VersionScope &) = delete;

  private:
    bool active_;
};

// Names one PCI function (its number plus one) in the headers sent while it lives.
class FunctionScope {
  public:
    explicit FunctionScope(int16_t pf_number_plus_one) { toka_glob.pf_number = pf_number_plus_one; }
    ~FunctionScope() { toka_glob.pf_number = 0; }
    FunctionScope(const FunctionScope &) = delete;
    FunctionScope &operator=(const FunctionScope &) = delete;
};

}  // namespace toka::ioctl
