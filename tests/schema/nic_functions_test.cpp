// The NIC functions as clients see them: NICPhysicalHBA with its static subgroups in order, defaults and
// bounds, its refresh callback, the limits of 32 functions per adapter and 64 virtual functions per
// function, and whole functions built and torn down.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adapter/handlers.h"
#include "engine/node.h"
#include "schema/constructors_adapter.h"
#include "schema/constructors_port.h"
#include "support/fixture.h"
#include "support/tree_helpers.h"
#include "toka/toka.h"

namespace {

using namespace toka::test;
// Number 0 is the function the fixture makes, so functions added by the tests themselves start at
// 1.
constexpr const char *kNIC = "Quilmar0/NICPhysicalHBA0";

// Every test starts with one NIC function under the adapter and no virtual functions. The helper
// below() turns a path relative to that function into a full one.
class NICFunctionsTest : public toka::test::SubtreeTest {
  protected:
    // The base gets the constructor to run and the path at which the new group is expected.
    NICFunctionsTest() : SubtreeTest(initialize_NICPhysicalHBA, kNIC) {}

    // A reference to the base's pointer and not a copy, so it follows whatever the base assigns to
    // group_ after this object is constructed.
    toka_node *&nic_ = group_;
};

// Whole lists are compared, so a missing, extra or moved child fails the test. Anyone adding a
// property has to put it at the right place here and raise the totals in the node count test.
TEST_F(NICFunctionsTest, NICFunctionHoldsItsChildrenInOrder) {
    EXPECT_EQ(group_of(nic_)->persistency_priority, 0u);
    // Compares function pointers: the group must hold this very callback. The subgroups are
    // checked further down to have none.
    EXPECT_EQ(group_of(nic_)->refresh, group_NICPhysicalHBA) << "the refresh rebuilds the virtual functions";
    struct Case {
        std::string path;
        Names children;
    } cases[] = {
        {"",
         {"VPD",
          "vNIC",
          "NetworkBootConfiguration",
          "IsRoCEEnabled",
          "IsVF",
          "PortNumber",
          "MTUSize",
          "MaxMTUSize",
          "LogicalLinkStatus",
          "IfName",
          "MACAddress",
          "PermanentMACAddress",
          "FactoryDefaultMACAddress",
          "MinBitsPerSecond",
          "MaxBitsPerSecond",
          "PortSpeed",
          "SRIOVState",
          "VEPAState",
          "EraseNICConfiguration",
          "CIM",
          "PCI",
          "Driver"}},
        {"VPD",
         {"VPDData0", "VPDData1", "VPDData2", "VPDData3", "VPDData4", "VPDData5", "VPDData6", "VPDData7",
          "VPDData8"}},
        {"vNIC", {"vNICEnabled", "vNICName", "OuterVLANID", "MinBandwidth", "MaxBandwidth"}},
        {"NetworkBootConfiguration",
         {"AvailableNetworkBootMethods", "NetworkBootMethod", "NetworkBootState", "VolatileMACAddress",
          "VLANId", "VLANPriority", "SetNetworkBoot", "ConfigureVLAN"}},
        {"CIM", {"ProtocolIfType", "LinkTechnology", "Capabilities", "EnabledCapabilities"}},
        {"PCI",
         {"VendorID", "DeviceID", "SubsysDeviceID", "SubsysVendorID", "BusNumber", "DeviceNumber",
          "FunctionNumber", "DumpNICPCIConfigRegion"}},
        {"Driver", {"DriverName", "DriverVersion"}},
    };
    for (const Case &c : cases) {
        const toka_node *g = node_at(below(c.path));
        ASSERT_NE(g, nullptr) << c.path;
        EXPECT_EQ(children(g), c.children) << c.path;
        // The row with the empty path is the function itself, whose refresh callback was checked
        // above and is not null.
        if (!c.path.empty()) {
            EXPECT_EQ(group_of(g)->refresh, nullptr) << c.path;
        }
    }
    // With 6 as the second argument the listing keeps just these four of the function's 22
    // children. It looks at direct children only: VolatileMACAddress, one level down, is missing
    // here and appears in the list of its own group.
    EXPECT_EQ(child_names(nic_->tag, 6),
              (Names{"MACAddress", "PermanentMACAddress", "SRIOVState", "VEPAState"}));
    EXPECT_EQ(child_names(node_at(below("NetworkBootConfiguration"))->tag, 6), (Names{"VolatileMACAddress"}));
    for (const char *g : {"VPD", "vNIC", "CIM", "PCI", "Driver"})
        EXPECT_EQ(child_names(node_at(below(g))->tag, 6), Names{}) << g;
}

// The properties add up from the lists above: 15 of the function's own, 9 in VPD, 5 in vNIC, 6 in
// NetworkBootConfiguration, 4 in CIM, 7 in PCI and 2 in Driver make 48. The function itself is not
// among the 6 groups.
TEST_F(NICFunctionsTest, NICFunctionHasItsFullNodeCount) {
    const auto count = count_below(nic_->tag);
    EXPECT_EQ(count.groups, 6);
    EXPECT_EQ(count.properties, 48);
    EXPECT_EQ(count.actions, 4);
}

// What min and max mean depends on the type. For type 1 they are the range of the number, as 64 to
// 9000 for MTUSize. For type 0 they are lengths, so a MAC address has 17 and 17. For vNICEnabled,
// of type 4 with the words True and False, they are 4 and 5, the lengths of the two words.
TEST_F(NICFunctionsTest, PropertiesStartAtTheirDefaultsWithTheirBounds) {
    struct Case {
        const char *path;
        const char *value;
        uint8_t type;
        int32_t min, max;
    } cases[] = {
        {"IsRoCEEnabled", "False", 4, 4, 5},
        {"IsVF", "False", 4, 4, 5},
        {"PortNumber", "0", 1, 0, 3},
        {"MTUSize", "1500", 1, 64, 9000},
        {"MaxMTUSize", "9000", 1, 64, 9000},
        {"LogicalLinkStatus", "Unknown", 4, 2, 7},
        {"IfName", "1", 0, 1, 32},
        {"MACAddress", "00:00:00:00:00:00", 0, 17, 17},
        {"PermanentMACAddress", "00:00:00:00:00:00", 0, 17, 17},
        {"FactoryDefaultMACAddress", "00:00:00:00:00:00", 0, 17, 17},
        {"MinBitsPerSecond", "0", 1, 0, 1000},
        {"MaxBitsPerSecond", "0", 1, 0, 1000},
        {"PortSpeed", "0 (Link Down)", 4, 3, 13},
        {"SRIOVState", "Disabled", 4, 7, 8},
        {"VEPAState", "Disabled", 4, 7, 8},
        {"VPD/VPDData0", "", 0, 0, 256},
        {"VPD/VPDData8", "", 0, 0, 256},
        {"vNIC/vNICEnabled", "False", 4, 4, 5},
        {"vNIC/vNICName", "1", 0, 1, 32},
        {"vNIC/OuterVLANID", "0", 1, 0, 4094},
        {"vNIC/MinBandwidth", "0", 1, 0, 1000},
        // "0" although the bounds start at 10: nothing validates a template value.
        {"vNIC/MaxBandwidth", "0", 1, 10, 1000},
        {"NetworkBootConfiguration/AvailableNetworkBootMethods", "PXE", 4, 3, 4},
        {"NetworkBootConfiguration/NetworkBootMethod", "PXE", 4, 3, 4},
        {"NetworkBootConfiguration/NetworkBootState", "Enabled", 4, 2, 3},
        {"NetworkBootConfiguration/VolatileMACAddress", "00:00:00:00:00:00", 0, 17, 17},
        {"NetworkBootConfiguration/VLANId", "0", 1, 0, 4095},
        {"NetworkBootConfiguration/VLANPriority", "0", 1, 0, 7},
        {"CIM/ProtocolIfType", "1", 0, 1, 32},
        {"CIM/EnabledCapabilities", "1", 0, 1, 64},
        {"PCI/VendorID", "0", 1, 0, 65535},
        {"PCI/BusNumber", "0", 1, 0, 255},
        {"PCI/DeviceNumber", "0", 1, 0, 32},
        {"PCI/FunctionNumber", "0", 1, 0, 8},
        {"Driver/DriverName", "QM2NET", 0, 2, 10},
        {"Driver/DriverVersion", "2", 0, 2, 6},
    };
    for (const Case &c : cases) {
        const std::string path = below(c.path);
        const uint32_t prop = tag_at(path);
        // Fatal, because the next lines read the node at this path and would otherwise follow a
        // null pointer.
        ASSERT_NE(prop, kNoTag) << path;
        // The stored values: the link and boot handlers ask the firmware of a function this bare group lacks.
        EXPECT_STREQ(prop_of(node_at(path))->value, c.value) << path;
        // The value above is read from the node, but type and bounds are taken from the property's
        // description, looked up by its tag.
        const auto info = description_of(prop);
        ASSERT_TRUE(info.has_value()) << path;
        EXPECT_EQ(info->value_type, c.type) << path;
        EXPECT_EQ(info->min, c.min) << path;
        EXPECT_EQ(info->max, c.max) << path;
    }
    // The same values as the iSCSI function's vNIC lists.
    EXPECT_STREQ(prop_of(node_at(below("vNIC/vNICEnabled")))->valid_values, "True,False");
}

// Checks first what each action says about its parameters, then that the engine acts on it.
TEST_F(NICFunctionsTest, ActionsDescribeTheirParameters) {
    struct Param {
        const char *name;
        uint8_t mandatory, type;
        const char *valid;
        int32_t min, max;
    };
    struct Case {
        const char *path;
        std::vector<Param> params;
    } cases[] = {
        {"EraseNICConfiguration", {}},
        {"NetworkBootConfiguration/SetNetworkBoot",
         {{"NetworkBootState", 1, 4, "Enabled,Disabled", 7, 8},
          {"NetworkBootMethod", 0, 4, "PXE,iBFT", 3, 4}}},
        {"NetworkBootConfiguration/ConfigureVLAN",
         {{"VLANId", 1, 1, "", 0, 4095}, {"Priority", 0, 1, "", 0, 7}}},
        {"PCI/DumpNICPCIConfigRegion", {{"RegisterOffset", 1, 1, "", 0, 252}, {"Count", 1, 1, "", 1, 64}}},
    };
    for (const Case &c : cases) {
        const uint32_t tag = tag_at(below(c.path));
        ASSERT_NE(tag, kNoTag) << c.path;
        const auto info = params_of(tag);
        ASSERT_TRUE(info.has_value()) << c.path;
        // Fatal, as the loop below indexes info->params up to the expected count and would read
        // past the end if fewer were described.
        ASSERT_EQ(info->count, static_cast<int32_t>(c.params.size())) << c.path;
        for (size_t i = 0; i < c.params.size(); ++i) {
            EXPECT_STREQ(info->params[i].name, c.params[i].name) << c.path;
            EXPECT_EQ(info->params[i].mandatory, c.params[i].mandatory) << c.params[i].name;
            EXPECT_EQ(info->params[i].value_type, c.params[i].type) << c.params[i].name;
            EXPECT_STREQ(info->params[i].valid_values, c.params[i].valid) << c.params[i].name;
            EXPECT_EQ(info->params[i].min, c.params[i].min) << c.params[i].name;
            EXPECT_EQ(info->params[i].max, c.params[i].max) << c.params[i].name;
        }
    }

    // Marks a parameter that is left out, in place of a value.
    const char *absent = "\xFF";
    // The statuses follow from the descriptions above. {absent, "3"} gives 9 because VLANId is
    // mandatory, whereas {"4096", absent} gives 7: Priority is optional, so only the 4096 beyond
    // 4095 counts. "UEFI" is not in the list "PXE,iBFT" and gives 6. A Count of "0" or "65" lies
    // just outside 1 to 64.
    struct Refusal {
        const char *path;
        std::vector<std::string> params;
        uint32_t status;
    } refusals[] = {
        {"NetworkBootConfiguration/ConfigureVLAN", {"4096", absent}, 7},
        {"NetworkBootConfiguration/ConfigureVLAN", {absent, "3"}, 9},
        {"NetworkBootConfiguration/ConfigureVLAN", {"10", "8"}, 7},
        {"NetworkBootConfiguration/SetNetworkBoot", {"Enabled", "UEFI"}, 6},
        {"PCI/DumpNICPCIConfigRegion", {"253", "1"}, 7},
        {"PCI/DumpNICPCIConfigRegion", {"0", "0"}, 7},
        {"PCI/DumpNICPCIConfigRegion", {"0", "65"}, 7},
    };
    for (const Refusal &r : refusals) {
        const std::string path = below(r.path);
        const auto run = run_action(holder_of(path), tag_at(path), r.params);
        // The result only says that the action was refused; the status code tells why.
        EXPECT_EQ(run.result, 1u) << r.path;
        EXPECT_EQ(run.status.code, r.status) << r.path;
    }
}

// Virtual functions are not part of a new NIC function and have to be made one by one. The first
// gets number 0, hence the NICLogicalHBA0 in the paths below.
TEST_F(NICFunctionsTest, VirtualFunctionsHaveTheirFourProperties) {
    toka_node *vf = make(initialize_NICLogicalHBA, nic_);
    ASSERT_NE(vf, nullptr);
    EXPECT_EQ(group_of(vf)->refresh, nullptr);
    EXPECT_EQ(group_of(vf)->persistency_priority, 0u);
    EXPECT_EQ(children(vf), (Names{"MACAddress", "VLANID", "LinkStatus", "TxRate"}));
    // The same listing as for the NIC function; LinkStatus is the one property it leaves out.
    EXPECT_EQ(child_names(vf->tag, 6), (Names{"MACAddress", "VLANID", "TxRate"}));
    struct Case {
        const char *name;
        const char *value;
        int32_t min, max;
    } cases[] = {
        {"MACAddress", "00:00:00:00:00:00", 17, 17},
        // One less than the boot interface's VLANId allows.
        {"VLANID", "0", 0, 4094},
        {"LinkStatus", "Up", 2, 7},
        {"TxRate", "100", 1, 10000},
    };
    for (const Case &c : cases) {
        const std::string path = below(std::string("NICLogicalHBA0/") + c.name);
        // The stored value: the handlers ask the NIC driver, which this bare tree has none of.
        EXPECT_STREQ(prop_of(node_at(path))->value, c.value) << path;
        const auto info = description_of(tag_at(path));
        ASSERT_TRUE(info.has_value()) << path;
        EXPECT_EQ(info->min, c.min) << path;
        EXPECT_EQ(info->max, c.max) << path;
    }
    // One past the limit of 4094. The text sits in a buffer of 256 characters because the call
    // takes the buffer together with its size.
    char value[256] = "4095";
    EXPECT_EQ(TOKA_set_property_val(vf->tag, static_cast<int32_t>(tag_at(below("NICLogicalHBA0/VLANID"))),
                                    value, 256),
              1u);
    // Status 7 shows that the range check refused the write, and not some other failure that also
    // returns 1.
    EXPECT_EQ(toka::test::last_status().code, 7u);
}

// The fixture's function counts towards the limit, so 31 more make 32.
TEST_F(NICFunctionsTest, ThirtyTwoFunctionsPerAdapterAndSixtyFourVirtualFunctionsEach) {
    for (int i = 1; i < 32; ++i) ASSERT_NE(make(initialize_NICPhysicalHBA, quilmar_), nullptr) << i;
    // The counter is compared around the refused call: a constructor that hits the limit must
    // leave it as it was.
    int32_t before = toka_counter;
    EXPECT_EQ(make(initialize_NICPhysicalHBA, quilmar_), nullptr) << "a 33rd NIC function";
    EXPECT_EQ(toka_counter, before);
    EXPECT_EQ(instances(quilmar_->tag, "NICPhysicalHBA").size(), 32u);

    toka_node *last = node_at("Quilmar0/NICPhysicalHBA31");
    ASSERT_NE(last, nullptr);
    for (int i = 0; i < 64; ++i) ASSERT_NE(make(initialize_NICLogicalHBA, last), nullptr) << i;
    before = toka_counter;
    EXPECT_EQ(make(initialize_NICLogicalHBA, last), nullptr) << "a 65th virtual function";
    EXPECT_EQ(toka_counter, before);
    // The function numbered 31 is full by now, yet this one still takes a virtual function.
    toka_node *other = make(initialize_NICLogicalHBA, nic_);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(group_of(other)->instance->number, 0) << "virtual functions are counted per NIC function";

    // A refresh removes every virtual function and makes one per function the driver reports: after
    // three, exactly NICLogicalHBA0 to NICLogicalHBA2 exist.
    for (int i = 63; i >= 0; --i)
        ASSERT_EQ(delete_node(node_at("Quilmar0/NICPhysicalHBA31/NICLogicalHBA" + std::to_string(i))), 0u);
    // All 64 were deleted above, from the highest number down, so these three get the freed
    // numbers again, starting from 0.
    for (int i = 0; i < 3; ++i) ASSERT_NE(make(initialize_NICLogicalHBA, last), nullptr);
    EXPECT_EQ(instances(last->tag, "NICLogicalHBA"), (Numbers{0, 1, 2}));

    // Another adapter numbers its functions from 0.
    toka_node *second = make_adapter();
    // The first adapter still holds its 32 functions, so this also shows that the limit is kept
    // per adapter.
    ASSERT_NE(second, nullptr);
    toka_node *f = make(initialize_NICPhysicalHBA, second);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(group_of(f)->instance->number, 0);
}

// The baseline is taken with the fixture's function in place, so each round has to return to that
// state and not to an empty tree. The second round repeats the work on a tree that has already
// been through one teardown.
TEST_F(NICFunctionsTest, NICFunctionsWithVirtualFunctionsAreTornDownWithoutLeaks) {
    const int32_t baseline = toka_counter;
    for (int round = 0; round < 2; ++round) {
        for (int i = 1; i < 4; ++i) ASSERT_NE(make(initialize_NICPhysicalHBA, quilmar_), nullptr);
        for (int i = 0; i < 4; ++i) {
            toka_node *f = node_at("Quilmar0/NICPhysicalHBA" + std::to_string(i));
            ASSERT_NE(f, nullptr);
            for (int v = 0; v < 64; ++v) ASSERT_NE(make(initialize_NICLogicalHBA, f), nullptr);
        }
        // These three are deleted while each still holds 64 virtual functions, so delete_node has
        // to take the whole subtree with it. Function 0 stays, and its virtual functions are
        // deleted singly below, which covers the other way.
        for (int i = 1; i < 4; ++i)
            ASSERT_EQ(delete_node(node_at("Quilmar0/NICPhysicalHBA" + std::to_string(i))), 0u);
        for (int v = 0; v < 64; ++v)
            ASSERT_EQ(delete_node(node_at("Quilmar0/NICPhysicalHBA0/NICLogicalHBA" + std::to_string(v))), 0u);
        EXPECT_EQ(toka_counter, baseline) << "round " << round;
        EXPECT_EQ(instances(quilmar_->tag, "NICPhysicalHBA"), (Numbers{0}));
    }
    // A NIC function that fails at any allocation leaves nothing behind.
    const auto run = fail_each_allocation(
        [&] { return make(initialize_NICPhysicalHBA, quilmar_); },
        [&](int32_t n) {
            // Runs after the failure at allocation n: a partly built function must not stay behind
            // under the adapter.
            ASSERT_EQ(instances(quilmar_->tag, "NICPhysicalHBA"), (Numbers{0})) << "allocation " << n;
        });
    ASSERT_NE(run.made, nullptr);
    // Number 1 is the next free one after the fixture's 0, so the failed attempts have used up no
    // numbers.
    EXPECT_EQ(group_of(run.made)->instance->number, 1);
}

}  // namespace
