// The one number rule where an adapter handler reads a number a client gives: the engine's check of an
// integer lets leading blanks through, the handler refuses them.
#include <ostream>
#include <string>
#include <vector>

#include "adapter/adapter_test.h"

namespace toka::test {
namespace {

// A client's number with a blank before it, given to an action or, with a value, written to the property
// the group and the name give.
struct BlankLedNumber {
    const char *scenario;
    const char *group;
    const char *action;  // the action, or the property a value is written to
    std::vector<std::string> params;
    const char *value = nullptr;  // a property write's value
};

std::ostream &operator<<(std::ostream &os, const BlankLedNumber &c) {
    return os << c.group << "/" << c.action << " on " << c.scenario;
}

class BlankLedNumbers : public AdapterTest, public ::testing::WithParamInterface<BlankLedNumber> {};

TEST_P(BlankLedNumbers, AreRefusedAsInvalidValues) {
    const BlankLedNumber &c = GetParam();
    start(c.scenario);
    const std::string path = std::string(c.group) + "/" + c.action;
    const Outcome o = c.value != nullptr ? set(path, c.value) : act(c.group, c.action, c.params);
    EXPECT_EQ(o.result, 1u);
    EXPECT_EQ(o.status, 6u);
    EXPECT_EQ(o.text, "Invalid Value.");
}

constexpr char kConfigured[] = "Quilmar0/ProfileManagement/ConfiguredProfile";
constexpr char kBoot[] = "Quilmar0/NICPhysicalHBA0/NetworkBootConfiguration";

INSTANTIATE_TEST_SUITE_P(
    Handlers, BlankLedNumbers,
    ::testing::Values(BlankLedNumber{"ferrox", kConfigured, "SetMaxFunctionNumber", {" 7"}},
                      BlankLedNumber{"ferrox", "Quilmar0/LinkReconfiguration", "SetLinkConfigID", {" 2"}},
                      BlankLedNumber{"ferrox", "Quilmar0", "ResetFactoryDefaults", {" 3"}},
                      BlankLedNumber{"ferrox", "Quilmar0/ProfileManagement", "SetProfileId", {"\t3"}},
                      BlankLedNumber{"ferrox", kConfigured, "ProfileId", {}, " 3"},
                      BlankLedNumber{
                          "qm2", "Quilmar0/NCSI/NCSIDynamicConfiguration0", "MgmtVLANId", {}, " 5"},
                      BlankLedNumber{"qm3", kBoot, "ConfigureVLAN", {" 5"}},
                      BlankLedNumber{"qm3", kBoot, "ConfigureVLAN", {"5", " 3"}}));

}  // namespace
}  // namespace toka::test
