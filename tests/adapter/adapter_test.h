// The fixture of the adapter subsystem's suites: a library started on a scenario that a test may change
// first, and the client calls the suites make (reads, writes and actions by path), each returning the
// result with the value or the last status.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sim/model_adapter.h"
#include "support/sim_fixture.h"

namespace toka::test {

struct Outcome {
    uint32_t result = 0;
    std::string value;    // a read's value
    uint32_t status = 0;  // the last status after the call
    std::string text;
};

class AdapterTest : public SimTest {
  protected:
    AdapterTest() { defer_init(); }
    void TearDown() override;

    // Loads the scenario, lets `prepare` change the host, starts the library and clears the journal.
    void start(const std::string &scenario, const std::function<void(sim::Host &)> &prepare = {});

    sim::Adapter &adapter(size_t i = 0) { return sim.host().adapters[i]; }
    sim::AdapterModel &model(size_t i = 0) { return sim::adapter_model(adapter(i)); }

    // A client's read, write or action; the path is of display names below ROOT ("Quilmar0/FFVName").
    static Outcome get(const std::string &property);
    static Outcome set(const std::string &property, const std::string &value);
    // Parameters by slot; a slot not given is sent as not given (0xFF).
    static Outcome act(const std::string &group, const std::string &action,
                       const std::vector<std::string> &params = {});
    static std::string stored(const std::string &property);

    // The firmware commands of (subsystem, opcode) since the journal was cleared.
    std::vector<sim::JournalEntry> sent(uint8_t subsystem, uint8_t opcode) const {
        return sim.commands(subsystem, opcode);
    }
};

// Every generation's scenario name.
inline const char *const kGenerations[] = {"qm2", "qm3", "vondrel", "ferrox", "pyx"};

}  // namespace toka::test
