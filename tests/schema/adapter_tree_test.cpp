// The adapter group as clients see it through the tag API: its children in order with their defaults,
// the children of every adapter-level group, and the validation that runs before any handler does.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/node.h"
#include "schema/constructors_adapter.h"
#include "support/fixture.h"
#include "support/tree_helpers.h"
#include "toka/toka.h"

namespace {

using namespace toka::test;

// Each test starts from one bare adapter group hung under the root, with none of the adapter's
// functions behind it. That is why the tests look at the shape of the tree, at stored values and
// at checks made ahead of the handlers, and not at what live handlers return. Tests that need
// numbered groups such as Profile0 add them through make_instance_groups; the others work on what
// the adapter's initializer builds by itself.
class AdapterTreeTest : public toka::test::LibraryTest {
  protected:
    // The base set-up has to come first, since the root is fetched right after it. The asserts are
    // fatal on purpose: gtest skips the test body after a fatal failure in SetUp, so a test body
    // can use both nodes without checking them for null.
    void SetUp() override {
        LibraryTest::SetUp();
        // Tag 0 names the root, the parent that the adapter group is built under.
        root_ = get_node(0);
        ASSERT_NE(root_, nullptr);
        // This one call must yield the adapter together with its fixed child groups, properties
        // and actions, because the tests look these up without creating them.
        quilmar_ = make(initialize_Quilmar, root_);
        ASSERT_NE(quilmar_, nullptr);
    }

    // gtest calls this even when SetUp stopped at a fatal assert, so nothing here may rely on
    // quilmar_ being set.
    void TearDown() override {
        toka_fail_allocation(0);
        LibraryTest::TearDown();
    }

    // One of each adapter-level instance group, the way the fillers make them.
    void make_instance_groups() {
        // Parents are made before their children, because at() can only find a node that is
        // already in the tree. Each initializer runs once, which is why the expected paths end in
        // 0, such as LinkConfig0. The helper returns void because gtest's ASSERT macros leave the
        // function with a plain return; a failure here therefore ends this helper and not the test
        // that called it.
        ASSERT_NE(make(initialize_LinkConfig, at("LinkReconfiguration")), nullptr);
        // The returned node is kept because the Protocol group goes below this very profile; the
        // pointer saves resolving ProfileManagement/Profile0 by path.
        toka_node *profile = make(initialize_Profile, at("ProfileManagement"));
        ASSERT_NE(profile, nullptr);
        ASSERT_NE(make(initialize_Profile_Protocol, profile), nullptr);
        // ActiveProfile and ConfiguredProfile each get their own port and function through
        // separate initializers. The two branches look alike but differ in children and access:
        // SRIOVState, for instance, can be written below ConfiguredProfile and is read-only below
        // ActiveProfile.
        toka_node *ap = make(initialize_ActiveProfile_Port, at("ProfileManagement/ActiveProfile"));
        ASSERT_NE(ap, nullptr);
        ASSERT_NE(make(initialize_ActiveProfile_Port_Function, ap), nullptr);
        toka_node *cp = make(initialize_ConfiguredProfile_Port, at("ProfileManagement/ConfiguredProfile"));
        ASSERT_NE(cp, nullptr);
        ASSERT_NE(make(initialize_ConfiguredProfile_Port_Function, cp), nullptr);
        // Static goes before dynamic, and the expected child list of NCSI has them in that same
        // order, after the group's own properties. Swapping these two calls means revisiting that
        // list.
        ASSERT_NE(make(initialize_NCSIStaticConfiguration, at("NCSI")), nullptr);
        ASSERT_NE(make(initialize_NCSIDynamicConfiguration, at("NCSI")), nullptr);
        // Modes hang below a module, so the module node is held for the next initializer, giving
        // ExtFATData/ExtFATModule0/ExtFATMode0.
        toka_node *module = make(initialize_ExtFATModule, at("ExtFATData"));
        ASSERT_NE(module, nullptr);
        ASSERT_NE(make(initialize_ExtFATMode, module), nullptr);
        ASSERT_NE(make(initialize_EventLogEntry, at("EventLog")), nullptr);
    }

    // Paths of display names below Quilmar0, resolved through the tag API.
    static std::string in_adapter(const std::string &path) {
        // An empty path means the adapter itself. Without that case it would become "Quilmar0/"
        // with a trailing slash; with it, "" gives "Quilmar0" and "NCSI" gives "Quilmar0/NCSI".
        return path.empty() ? "Quilmar0" : "Quilmar0/" + path;
    }
    // The namespace qualifier is required. Inside the class a plain tag_at names this member,
    // which hides the free function, so the call would recurse into itself without end. A path
    // that leads nowhere shows up as kNoTag, which the tests check before they use the tag.
    static uint32_t tag_at(const std::string &path) { return toka::test::tag_at(in_adapter(path)); }
    // Qualified for the same reason as tag_at. It hands back the node itself, for use as a parent
    // in make or as the argument of children.
    static toka_node *at(const std::string &path) { return toka::test::node_at(in_adapter(path)); }
    // The group that holds the node a path names.
    static uint32_t holder_of(const std::string &path) { return toka::test::holder_of(in_adapter(path)); }

    // Both pointers are filled in by SetUp for every test, and the fixture does not free them
    // itself.
    toka_node *root_ = nullptr;
    toka_node *quilmar_ = nullptr;
};

// Order is part of what is tested here, not just membership: clients see the children in this
// sequence, so adding or moving a child in the adapter's initializer means changing the list at
// the same position.
TEST_F(AdapterTreeTest, AdapterGroupHoldsItsChildrenInOrder) {
    // The lookup by display name must arrive at the very node the initializer returned. The other
    // tests address everything by path, so this ties their results to the group built in SetUp.
    EXPECT_EQ(at(""), quilmar_);
    // This number is the digit at the end of "Quilmar0". If it changed, the prefix used for paths
    // throughout these tests would no longer resolve.
    EXPECT_EQ(group_of(quilmar_)->instance->number, 0);
    EXPECT_EQ(group_of(quilmar_)->persistency_priority, 0u);
    // The list is compared as a whole, so a missing, extra or swapped child fails. Its 44 names
    // split into 12 groups, 5 actions and 27 properties. The fixed groups appear without a number,
    // unlike instance groups such as Profile0.
    const Names expected = {
        "AdvancedMode",
        "ControllerStatus",
        "LinkReconfiguration",
        "FRUVPD",
        "ChannelManagement",
        "Manufacturer",
        "ModelNumber",
        "Description",
        "SerialNumber",
        "Capabilities",
        "ActiveFirmwareVersion",
        "FirmwareVersionOnFlash",
        "BIOSVersion",
        "BootCodeVersion",
        "FirmwareStatus",
        "FCoEUniversalVersion",
        "FCoEx86BIOSVersion",
        "FCoEEFIVersion",
        "FCoEFCODEVersion",
        "UEFIBIOSVersion",
        "UEFINICVersion",
        "UEFIFCODEVersion",
        "UEFISCSIVersion",
        "PHYFirmwareVersion",
        "PHYConfigurationId",
        "QuilmarOnDieTemperature",
        "IPLFileName",
        "PCIExpressLinkSpeed",
        "PCIExpressBusWidth",
        "FFVName",
        "ProfileManagement",
        "NICCIM",
        "RetrieveTrivantaCoreDump",
        "RetrieveFwCliData",
        "UpgradeFlashROM",
        "ResetFactoryDefaults",
        "EraseAllConfiguration",
        "Personality",
        "OEM",
        "NCSI",
        "ExtFATData",
        "EventLog",
        "FATData",
        "Diagnostics",
    };
    // Reads the children from the node, while the checks after it ask by tag and pass a selector.
    // Each selected list must keep the relative order of the full one.
    EXPECT_EQ(children(quilmar_), expected);
    // Selector 1 is expected to give just the child groups. These 12 are the same ones whose
    // contents EveryGroupHoldsItsChildrenInOrder spells out, so a new group belongs in both
    // places.
    EXPECT_EQ(child_names(quilmar_->tag, 1),
              (Names{"LinkReconfiguration", "FRUVPD", "ChannelManagement", "ProfileManagement", "NICCIM",
                     "Personality", "OEM", "NCSI", "ExtFATData", "EventLog", "FATData", "Diagnostics"}));
    // Selector 3 is expected to give the five actions that sit directly on the adapter; actions
    // inside subgroups, such as EventLog/ClearEventLog, must not show up, so the query does not
    // descend.
    EXPECT_EQ(child_names(quilmar_->tag, 3),
              (Names{"RetrieveTrivantaCoreDump", "RetrieveFwCliData", "UpgradeFlashROM",
                     "ResetFactoryDefaults", "EraseAllConfiguration"}));
    // A property missing from this result refuses writes: ControllerStatus is absent here, and
    // writing it gives code 10 in the write test.
    EXPECT_EQ(child_names(quilmar_->tag, 6), (Names{"AdvancedMode", "FFVName"})) << "the writable properties";
}

// Covers the adapter's 27 direct properties, so a new property needs a row here as well as in the
// ordered list. Defaults do not go through the checks made on writes: FFVName starts as "0", one
// character long, although a write must have 4 to 32.
TEST_F(AdapterTreeTest, AdapterPropertiesStartAtTheirTemplateDefaults) {
    struct Case {
        const char *name;
        // An empty string is a real expectation, meaning that a value is stored and has no
        // characters.
        const char *value;
    } cases[] = {
        {"AdvancedMode", "Enabled"},
        {"ControllerStatus", "Alive"},
        {"Manufacturer", "0"},
        {"ModelNumber", "1"},
        {"Description", "0"},
        {"SerialNumber", "1"},
        {"Capabilities", "Unknown"},
        {"ActiveFirmwareVersion", "5"},
        {"FirmwareVersionOnFlash", "5"},
        {"BIOSVersion", "5"},
        {"BootCodeVersion", "5"},
        {"FirmwareStatus", "Unknown"},
        {"FCoEUniversalVersion", "0"},
        {"FCoEx86BIOSVersion", ""},
        {"FCoEEFIVersion", ""},
        {"FCoEFCODEVersion", "0"},
        {"UEFIBIOSVersion", ""},
        {"UEFINICVersion", "0"},
        {"UEFIFCODEVersion", "0"},
        {"UEFISCSIVersion", "0"},
        {"PHYFirmwareVersion", "0"},
        {"PHYConfigurationId", "0"},
        {"QuilmarOnDieTemperature", "45"},
        {"IPLFileName", "0"},
        {"PCIExpressLinkSpeed", "0"},
        {"PCIExpressBusWidth", "0"},
        {"FFVName", "0"},
    };
    // The stored values: several handlers ask the adapter's functions, which this bare group has none of.
    for (const Case &c : cases) {
        // Tells a property that does not exist from one with a wrong value. A missing one ends the
        // test, whereas a wrong value is reported and the loop goes on to the next row.
        ASSERT_NE(tag_at(c.name), kNoTag) << c.name;
        // The full path is spelled out because the fixture has no shortcut for stored_value.
        // Comparing with an optional keeps "no value" apart from "empty value": for FCoEEFIVersion
        // an empty string passes and a missing value fails.
        EXPECT_EQ(toka::test::stored_value(std::string("Quilmar0/") + c.name),
                  std::optional<std::string>(c.value))
            << c.name;
    }
}

// Goes through the tree below the adapter level by level, from the fixed groups to the nested
// instance groups. The adapter's own list is left to AdapterGroupHoldsItsChildrenInOrder.
TEST_F(AdapterTreeTest, EveryGroupHoldsItsChildrenInOrder) {
    // Must run before the lookups. Paths such as ProfileManagement/Profile0 exist only afterwards,
    // and the parents' lists count on them too: the new groups are expected at the end, behind the
    // children that the parent was created with.
    make_instance_groups();
    struct Case {
        // Relative to the adapter, and repeated in the failure message so that the failing row can
        // be found.
        const char *path;
        Names children;
    } cases[] = {
        {"LinkReconfiguration",
         {"ActiveLinkConfigID", "ConfiguredLinkConfigID", "SetLinkConfigFactoryDefaults", "SetLinkConfigID",
          "LinkConfig0"}},
        {"FRUVPD",
         {"FRUVPDData0", "FRUVPDData1", "FRUVPDData2", "FRUVPDData3", "FRUVPDData4", "FRUVPDData5",
          "FRUVPDData6", "FRUVPDData7", "FRUVPDData8", "FRUVPDData9", "FRUVPDData10"}},
        {"ChannelManagement",
         {"SupportedMCTypes", "CurrentManagementType", "ConfiguredManagementType",
          "ConfigureChannelManagement"}},
        {"ProfileManagement",
         {"RebootRequired", "MaxFunctionsPerPort", "ActiveProfile", "ConfiguredProfile", "SetProfileId",
          "SaveProfile", "SetFactoryDefaults", "Profile0"}},
        {"ProfileManagement/ActiveProfile", {"ProfileId", "Port0"}},
        {"ProfileManagement/ConfiguredProfile",
         {"IPLMaxFunctionNumber", "SettableMaxFunctionNumber", "MaxFunctionNumber", "ProfileId",
          "SetMaxFunctionNumber", "Port0"}},
        {"NICCIM", {"PortControllerName", "ControllerType", "ProtocolSupported", "MaxSupportedController"}},
        {"Personality",
         {"CurrentPersonality", "AvailablePersonalities", "ConfiguredPersonality", "SetPersonality"}},
        {"OEM", {"TarvekSerialNumber", "OEMSerialNumber", "PersonalityManagementWord"}},
        {"NCSI",
         {"NCSIVersion", "NCSISupport", "NCSIQMHandShake", "NCSIStaticConfiguration0",
          "NCSIDynamicConfiguration0"}},
        {"ExtFATData",
         {"MaxLogEntries", "LogEntrySize", "LoggingType", "MaxLoggingFunctions", "MaxLoggingPorts",
          "SupportedModes", "NumberOfModules", "RetrieveARMLog", "EnableLoggingOnAllModules",
          "DisableLoggingOnAllModules", "SetDefaultLoggingConfiguration", "ExtFATModule0"}},
        {"EventLog", {"RefreshEventLog", "ClearEventLog", "EventLogEntry0"}},
        {"FATData", {"FATDataValid", "RetrieveFATData", "ClearFATData"}},
        {"Diagnostics",
         {"TotalTestCycles", "TotalCompleteCycles", "TotalErrorCycles", "SendErrorCount", "ReceiveErrorCount",
          "DataMiscompareCount", "TotalCompleteCount", "IsLoopbackSupported", "HostToDDRDMATest",
          "EnterLoopBackMode", "ExitLoopBackMode", "NetworkLoopBackTest"}},
        {"LinkReconfiguration/LinkConfig0", {"LinkConfigID", "LinkConfigDescription"}},
        {"ProfileManagement/Profile0", {"ProfileId", "ProfileDescription", "Protocol0"}},
        {"ProfileManagement/Profile0/Protocol0", {"ProtocolName", "FunctionCount"}},
        {"ProfileManagement/ActiveProfile/Port0",
         {"MCType", "MaxStoragePFCount", "MaxNICPFCount", "MaxRoCEPFCount", "MaxiSCSIPFCount",
          "MaxFCoEPFCount", "Function0"}},
        {"ProfileManagement/ActiveProfile/Port0/Function0",
         {"Protocol", "FunctionNumber", "MACAddress", "SRIOVState"}},
        {"ProfileManagement/ConfiguredProfile/Port0", {"MCType", "Function0"}},
        {"ProfileManagement/ConfiguredProfile/Port0/Function0",
         {"Protocol", "State", "FunctionNumber", "MACAddress", "SRIOVState", "AvailableProtocols"}},
        {"NCSI/NCSIStaticConfiguration0",
         {"PortSwap", "EnableWOLPort0", "Port0MAC", "EnableWOLPort1", "Port1MAC", "MgmtVLANId"}},
        {"NCSI/NCSIDynamicConfiguration0",
         {"EnableWOLPort0", "Port0MAC", "EnableWOLPort1", "Port1MAC", "MgmtVLANId"}},
        {"ExtFATData/ExtFATModule0", {"ModuleString", "ModuleId", "ExtFATMode0"}},
        {"ExtFATData/ExtFATModule0/ExtFATMode0", {"Mode", "PortMask", "PCIFunctionMask", "TraceLevel"}},
        {"EventLog/EventLogEntry0", {"SequenceNumber", "TimeStamp", "Severity", "Description", "ErrorCode"}},
    };
    // A mismatch does not stop the loop, so one run reports every group whose list has drifted.
    for (const Case &c : cases) EXPECT_EQ(children(at(c.path)), c.children) << c.path;
}

// A selection of defaults from the nested and fixed groups, not the whole set, so a property
// without a row here is not covered by this test.
TEST_F(AdapterTreeTest, InstanceGroupsStartAtTheirTemplateDefaults) {
    // Needed because most of the paths run through numbered groups; without them the first row
    // would already fail to resolve and end the test.
    make_instance_groups();
    struct Case {
        const char *path;
        const char *value;
    } cases[] = {
        {"ProfileManagement/Profile0/Protocol0/ProtocolName", "NIC"},
        {"ProfileManagement/Profile0/Protocol0/FunctionCount", ""},
        {"ProfileManagement/ActiveProfile/Port0/MCType", "None"},
        {"ProfileManagement/ActiveProfile/Port0/MaxNICPFCount", "1"},
        {"ProfileManagement/ActiveProfile/Port0/Function0/MACAddress", "00:00:00:00:00:00"},
        {"ProfileManagement/ConfiguredProfile/Port0/Function0/AvailableProtocols", "NIC"},
        {"ProfileManagement/ConfiguredProfile/Port0/Function0/State", "Disabled"},
        {"NCSI/NCSIStaticConfiguration0/PortSwap", "No"},
        {"NCSI/NCSIDynamicConfiguration0/MgmtVLANId", "0"},
        {"ExtFATData/ExtFATModule0/ModuleString", "N/A"},
        {"ExtFATData/ExtFATModule0/ExtFATMode0/PortMask", "0xFF"},
        {"ExtFATData/ExtFATModule0/ExtFATMode0/PCIFunctionMask", "0xFFFFFFFFFFFFFFFF"},
        {"ExtFATData/ExtFATModule0/ExtFATMode0/TraceLevel", "0"},
        {"EventLog/EventLogEntry0/Severity", "Unknown"},
        {"EventLog/EventLogEntry0/Description", "0"},
        {"ChannelManagement/SupportedMCTypes", "N/A"},
        {"ProfileManagement/MaxFunctionsPerPort", "2"},
        {"Personality/CurrentPersonality", "iSCSI"},
        {"NCSI/NCSISupport", "Not Supported"},
        {"Diagnostics/IsLoopbackSupported", "True"},
    };
    for (const Case &c : cases) {
        // Looked up only to prove that the path exists; the value is then fetched by path and not
        // by this tag.
        const uint32_t prop = tag_at(c.path);
        ASSERT_NE(prop, kNoTag) << c.path;
        // The stored value: the live handlers ask the adapter, which this bare tree has none of.
        EXPECT_EQ(toka::test::stored_value(std::string("Quilmar0/") + c.path),
                  std::optional<std::string>(c.value))
            << c.path;
    }
}

// Covers actions on the adapter and in its fixed groups, so no instance groups have to be made.
// The names are compared in order, and that order matters to callers: the action test passes its
// values by position.
TEST_F(AdapterTreeTest, ActionsDescribeTheirParameters) {
    struct Case {
        const char *path;
        // An empty list is a case of its own: an action without parameters must still answer the
        // query, with a description that holds none, and not fail it.
        Names params;
    } cases[] = {
        {"RetrieveTrivantaCoreDump", {"CoreDumpFileName", "CoreDumpString"}},
        {"RetrieveFwCliData", {"CliOutputFileName", "FWCliString"}},
        {"UpgradeFlashROM", {"WBKFileName"}},
        {"ResetFactoryDefaults", {"ProfileId"}},
        {"EraseAllConfiguration", {}},
        {"LinkReconfiguration/SetLinkConfigFactoryDefaults", {}},
        {"LinkReconfiguration/SetLinkConfigID", {"LinkConfigID"}},
        {"ChannelManagement/ConfigureChannelManagement", {"ChannelState", "ChannelType"}},
        {"ProfileManagement/SetProfileId", {"ProfileId"}},
        {"ProfileManagement/SaveProfile", {}},
        {"ProfileManagement/SetFactoryDefaults", {}},
        {"ProfileManagement/ConfiguredProfile/SetMaxFunctionNumber", {"FunctionNumber"}},
        {"Personality/SetPersonality", {"NewPersonality"}},
        {"ExtFATData/RetrieveARMLog", {"ARMLogFileName", "SnapshotMode"}},
        {"ExtFATData/EnableLoggingOnAllModules", {"TraceLevel", "UARTMode", "RAMMode"}},
        {"ExtFATData/DisableLoggingOnAllModules", {"UARTMode", "RAMMode"}},
        {"ExtFATData/SetDefaultLoggingConfiguration", {}},
        {"EventLog/RefreshEventLog", {}},
        {"EventLog/ClearEventLog", {}},
        {"FATData/RetrieveFATData", {"FATFileName"}},
        {"FATData/ClearFATData", {}},
        {"Diagnostics/HostToDDRDMATest", {"Pattern", "ByteCount", "LoopCount"}},
        {"Diagnostics/EnterLoopBackMode", {"SourcePortNumber", "DestinationPortNumber", "LoopbackType"}},
        {"Diagnostics/ExitLoopBackMode", {"SourcePortNumber", "DestinationPortNumber"}},
        {"Diagnostics/NetworkLoopBackTest",
         {"Pattern", "ByteCount", "LoopCount", "SourcePortNumber", "DestinationPortNumber", "LoopbackType"}},
    };
    for (const Case &c : cases) {
        const uint32_t tag = tag_at(c.path);
        ASSERT_NE(tag, kNoTag) << c.path;
        // The result is optional and must be tested before it is dereferenced, since reading an
        // empty optional is undefined behaviour.
        const auto info = params_of(tag);
        ASSERT_TRUE(info.has_value()) << c.path;
        EXPECT_EQ(param_names(*info), c.params) << c.path;
        // The description has a fixed set of slots, and those behind the last parameter must be
        // zero so that a client finds nothing left over there. For UpgradeFlashROM that means
        // every slot after the first.
        EXPECT_TRUE(unused_slots_zero(*info)) << c.path << ": a slot past the parameters is not zero";
    }
    // One parameter in full: what the parameter query hands a client.
    param_info info = {};
    // Fatal on failure, because the fields read below mean something only when the query
    // succeeded, which it signals with 0. The struct is zeroed beforehand, so the non-zero values
    // expected below can only come from this call.
    ASSERT_EQ(TOKA_get_param_info(static_cast<int32_t>(tag_at("RetrieveTrivantaCoreDump")), &info), 0u);
    // Slot 1 is CoreDumpString and slot 0 CoreDumpFileName, following the order in the table
    // above. The flag has a visible effect in the action test: leaving out the string still
    // reaches the handler, while leaving out the file name gives code 9.
    EXPECT_EQ(info.params[1].mandatory, 0);
    EXPECT_EQ(info.params[1].value_type, 4);
    // The choices form one comma-separated string, so a choice can contain a space but not a
    // comma. The spelling here is for display; the action test passes "TEST LIVE" and is accepted,
    // so matching ignores case.
    EXPECT_STREQ(info.params[1].valid_values, "live,Dead,Test,Test live,Test Dead");
    // For this parameter the limits agree with the lengths of its choices: "live" has 4 characters
    // and "Test live" has 9. Changing the choices may therefore call for new limits.
    EXPECT_EQ(info.params[1].min, 4);
    EXPECT_EQ(info.params[1].max, 9);
    EXPECT_EQ(info.params[0].mandatory, 1);
}

// ---- validation before the handler -------------------------------------------------------------------

TEST_F(AdapterTreeTest, PropertyWritesAreValidatedBeforeTheirHandler) {
    // Several rows write to numbered groups, which have to exist first.
    make_instance_groups();
    // The lengths sit on and just beside the limits. FFVName takes 4 to 32 characters, so 32
    // passes and 33 fails; a MAC field takes exactly 17, so 16 and 18 fail. The 17 letters are no
    // MAC address and still pass, which shows that only the length is checked ahead of the
    // handler.
    const std::string n16(16, 'a'), n17(17, 'a'), n18(18, 'a'), n32(32, 'b'), n33(33, 'b');
    // A row holds path, value, expected code and message, with no message when the handler is
    // reached. Code 6 is a value outside the allowed list, 7 a number out of range, 8 a wrong
    // length and 10 a read-only property. The optional last field is the value in its converted
    // form: "0x10" is read as hexadecimal and becomes "16". TraceLevel shows that a list is not a
    // range: 255 passes while 2 and 3 are refused.
    const WriteCase cases[] = {
        {"FFVName", "abc", 8, "Number of characters should be from 4 to 32."},
        {"FFVName", n33, 8, "Number of characters should be from 4 to 32."},
        {"FFVName", "abcd", kReachesHandler, nullptr},
        {"FFVName", n32, kReachesHandler, nullptr},
        {"AdvancedMode", "enabled", kReachesHandler, nullptr},
        {"AdvancedMode", "On", 6, "Invalid value."},
        {"ControllerStatus", "Dead", 10, "Read only property"},
        {"SerialNumber", "12345", 10, "Read only property"},
        {"ProfileManagement/ConfiguredProfile/ProfileId", "33", 7,
         "Value out of range. Valid range is from 0 to 32."},
        {"ProfileManagement/ConfiguredProfile/ProfileId", "0x10", kReachesHandler, nullptr, "16"},
        {"ProfileManagement/ConfiguredProfile/MaxFunctionNumber", "7", 10, "Read only property"},
        {"ProfileManagement/ActiveProfile/ProfileId", "1", 10, "Read only property"},
        {"LinkReconfiguration/ActiveLinkConfigID", "1", 10, "Read only property"},
        {"LinkReconfiguration/LinkConfig0/LinkConfigID", "1", 10, "Read only property"},
        {"NCSI/NCSISupport", "Supported", 10, "Read only property"},
        {"Diagnostics/IsLoopbackSupported", "False", 10, "Read only property"},
        {"NCSI/NCSIDynamicConfiguration0/MgmtVLANId", "4096", 7,
         "Value out of range. Valid range is from 0 to 4095."},
        {"NCSI/NCSIDynamicConfiguration0/MgmtVLANId", "0x10", kReachesHandler, nullptr, "16"},
        {"NCSI/NCSIDynamicConfiguration0/Port0MAC", n16, 8, "Number of characters should be from 17 to 17."},
        {"NCSI/NCSIDynamicConfiguration0/Port0MAC", n18, 8, "Number of characters should be from 17 to 17."},
        {"NCSI/NCSIDynamicConfiguration0/Port0MAC", n17, kReachesHandler, nullptr},
        {"NCSI/NCSIDynamicConfiguration0/EnableWOLPort1", "yes", kReachesHandler, nullptr},
        {"NCSI/NCSIDynamicConfiguration0/EnableWOLPort1", "Maybe", 6, "Invalid value."},
        {"NCSI/NCSIStaticConfiguration0/MgmtVLANId", "1", 10, "Read only property"},
        {"ExtFATData/ExtFATModule0/ExtFATMode0/PortMask", "15", 8,
         "Number of characters should be from 3 to 4."},
        {"ExtFATData/ExtFATModule0/ExtFATMode0/PortMask", "0xF", kReachesHandler, nullptr},
        {"ExtFATData/ExtFATModule0/ExtFATMode0/PCIFunctionMask", "0x" + std::string(17, 'F'), 8,
         "Number of characters should be from 3 to 18."},
        {"ExtFATData/ExtFATModule0/ExtFATMode0/TraceLevel", "255", kReachesHandler, nullptr},
        {"ExtFATData/ExtFATModule0/ExtFATMode0/TraceLevel", "3", 6, "Invalid value."},
        {"ExtFATData/ExtFATModule0/ExtFATMode0/TraceLevel", "2", 6, "Invalid value."},
        {"ExtFATData/ExtFATModule0/ExtFATMode0/Mode", "RAM", 10, "Read only property"},
        {"ProfileManagement/ConfiguredProfile/Port0/MCType", "zqkvx", kReachesHandler, nullptr},
        {"ProfileManagement/ConfiguredProfile/Port0/MCType", "Bogus", 6, "Invalid value."},
        {"ProfileManagement/ConfiguredProfile/Port0/Function0/Protocol", "iscsi", kReachesHandler, nullptr},
        {"ProfileManagement/ConfiguredProfile/Port0/Function0/Protocol", "NIC+RoCE", kReachesHandler,
         nullptr},
        {"ProfileManagement/ConfiguredProfile/Port0/Function0/Protocol", "None", kReachesHandler, nullptr},
        // The value becomes a field of the comma-separated profile file: only its protocol names pass.
        {"ProfileManagement/ConfiguredProfile/Port0/Function0/Protocol", "NIC,FCoE", 6, "Invalid value."},
        {"ProfileManagement/ConfiguredProfile/Port0/Function0/Protocol", "NICNICNIC", 6, "Invalid value."},
        {"ProfileManagement/ConfiguredProfile/Port0/Function0/Protocol", "Foo", 6, "Invalid value."},
        {"ProfileManagement/ConfiguredProfile/Port0/Function0/SRIOVState", "N/A", 6, "Invalid value."},
        {"ProfileManagement/ConfiguredProfile/Port0/Function0/SRIOVState", "enabled", kReachesHandler,
         nullptr},
        {"ProfileManagement/ConfiguredProfile/Port0/Function0/State", "Enabled", 10, "Read only property"},
        {"ProfileManagement/ActiveProfile/Port0/Function0/SRIOVState", "Enabled", 10, "Read only property"},
        {"EventLog/EventLogEntry0/Severity", "Fatal", 10, "Read only property"},
    };
    // The rows leave out the adapter's name, so it is passed along as the base for their paths.
    expect_write_cases("Quilmar0", cases);
}

TEST_F(AdapterTreeTest, ActionParametersAreValidatedBeforeTheirHandler) {
    // Marks a parameter that the caller leaves out, as opposed to one passed with an empty value.
    // The byte 0xFF never occurs in valid UTF-8, so the marker cannot be mistaken for real text.
    const char *absent = "\xFF";
    // Values stand in the order that ActionsDescribeTheirParameters lists, and messages start with
    // the parameter's name because an action can have several. Limits belong to the action and not
    // to the name: ProfileId may be 0 for ResetFactoryDefaults but starts at 1 for SetProfileId,
    // and ByteCount runs from 64 to 4096 in one test and from 1500 to 8192 in the other. In the
    // NetworkLoopBackTest rows 1499 fails on ByteCount, while 1500 passes it and the row fails
    // only on the missing LoopbackType.
    const ActionCase cases[] = {
        {"RetrieveTrivantaCoreDump", {"/tmp/dump", "TEST LIVE"}, kReachesHandler, nullptr},
        {"RetrieveTrivantaCoreDump", {"/tmp/dump", absent}, kReachesHandler, nullptr},
        {"RetrieveTrivantaCoreDump", {"/tmp/dump", "Bogus"}, 6, "CoreDumpString: Invalid value."},
        {"RetrieveTrivantaCoreDump",
         {"ab", absent},
         8,
         "CoreDumpFileName: Number of characters should be from 3 to 255."},
        {"RetrieveTrivantaCoreDump", {absent, "live"}, 9, "CoreDumpFileName: Parameter missing."},
        {"ResetFactoryDefaults", {absent}, kReachesHandler, nullptr},
        {"ResetFactoryDefaults", {"257"}, 7, "ProfileId: Value out of range. Valid range is from 0 to 256."},
        {"LinkReconfiguration/SetLinkConfigID", {absent}, 9, "LinkConfigID: Parameter missing."},
        {"LinkReconfiguration/SetLinkConfigID",
         {"33"},
         7,
         "LinkConfigID: Value out of range. Valid range is from 0 to 32."},
        {"ProfileManagement/ConfiguredProfile/SetMaxFunctionNumber", {absent}, kReachesHandler, nullptr},
        {"ProfileManagement/SetProfileId",
         {"0"},
         7,
         "ProfileId: Value out of range. Valid range is from 1 to 256."},
        {"ChannelManagement/ConfigureChannelManagement",
         {"Enabled", "ZqWeave"},
         6,
         "ChannelType: Invalid value."},
        {"ChannelManagement/ConfigureChannelManagement", {"disabled", absent}, kReachesHandler, nullptr},
        {"Personality/SetPersonality", {"fcoe"}, kReachesHandler, nullptr},
        {"ExtFATData/EnableLoggingOnAllModules", {"2", absent, absent}, 6, "TraceLevel: Invalid value."},
        {"ExtFATData/EnableLoggingOnAllModules", {"255", absent, absent}, 6, "TraceLevel: Invalid value."},
        {"ExtFATData/EnableLoggingOnAllModules", {"128", absent, absent}, kReachesHandler, nullptr},
        {"ExtFATData/RetrieveARMLog", {"/tmp/arm", "SRAM"}, 6, "SnapshotMode: Invalid value."},
        {"Diagnostics/HostToDDRDMATest",
         {"0x1234", "63", "1"},
         7,
         "ByteCount: Value out of range. Valid range is from 64 to 4096."},
        {"Diagnostics/HostToDDRDMATest",
         {"0x1234", "4097", "1"},
         7,
         "ByteCount: Value out of range. Valid range is from 64 to 4096."},
        {"Diagnostics/NetworkLoopBackTest",
         {"0x1234", "1499", "1", "0", "0", "MacLoopBack"},
         7,
         "ByteCount: Value out of range. Valid range is from 1500 to 8192."},
        {"Diagnostics/NetworkLoopBackTest",
         {"0x1234", "1500", "1", "0", "0", absent},
         9,
         "LoopbackType: Parameter missing."},
        {"Diagnostics/EnterLoopBackMode",
         {"0", "4", "MacLoopBack"},
         7,
         "DestinationPortNumber: Value out of range. Valid range is from 0 to 3."},
    };
    // The paths lead only to actions in the adapter's fixed groups, so this test runs without
    // make_instance_groups.
    expect_action_cases("Quilmar0", cases);
}

}  // namespace
