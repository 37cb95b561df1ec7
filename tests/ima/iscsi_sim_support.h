// What the plug-in's suites on the simulated iSCSI initiator share: a host (Ferrox unless the suite picks
// another scenario) with its logical HBAs, targets, portals and sessions made through the real actions,
// ids by path, the simulated firmware's initiator and sessions, the default CHAP settings file, and the
// check that no credential reached a log or standard output.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

#include "ima_support.h"
#include "sim/model.h"
#include "support/tree_helpers.h"

namespace ima_test {

class IscsiSimTest : public SimImaTest {
  protected:
    explicit IscsiSimTest(std::string scenario = "ferrox") : SimImaTest(std::move(scenario)) {}
    void SetUp() override;
    void TearDown() override;

    static constexpr char kLhba[] = "Quilmar0/iSCSIPhysicalHBA0/LogicalHBA0";
    static std::string target(int n) { return std::string(kLhba) + "/Target" + std::to_string(n); }
    static std::string portal(int t, int p) { return target(t) + "/TargetPortal" + std::to_string(p); }
    static std::string session(int t, int s) { return target(t) + "/Session" + std::to_string(s); }

    // An action by group path, an empty text standing for a parameter not given.
    static toka::test::ActionRun act(const std::string &group, const std::string &action,
                                     const std::vector<std::string> &params = {});
    // AddTarget on LogicalHBA0 (which logs in) and AddTargetPortal on a target ("a.b.c.d", port 3260).
    void add_target(const std::string &name, const std::string &ip);
    void add_portal(int target, const std::string &ip);
    // The value a property's record holds (secrets unmasked), without running its handler.
    static std::string stored(const std::string &path);
    // The target's firmware sessions on the first iSCSI function.
    toka::sim::IscsiInitiator &initiator();
    void refresh(const std::string &group);

    // The plug-in's settings file with the default name "quilmar" and this secret, at this mode.
    void configure_defaults(mode_t mode, const std::string &secret);

    // None of the texts is in the plug-in log, the debug log or what the test wrote to standard output.
    void expect_quiet(const std::vector<std::string> &texts, const std::string &where);

  private:
    bool capturing_ = false;
    std::string captured_;
};

// A CHAP parameter record with a name, a secret and a level word.
IMA_INITIATOR_AUTHPARMS chap_parms(const std::string &name, const std::string &secret, uint32_t level = 0);

}  // namespace ima_test
