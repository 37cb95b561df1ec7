// HBAs, logical HBAs and the node: against the simulated adapter where the tree serves them, on the
// fake tree where a text the adapter cannot give is the point.
#include <gmock/gmock.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "host/host.h"
#include "ima/frame.h"
#include "ima_support.h"
#include "toka/toka.h"

namespace ima_test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// The HBA lists and records of an adapter with two iSCSI functions.
class Hbas : public OnScenario<SimImaTest> {};

// The whole-host listings go through the functions in instance order, and the per-PHBA call
// narrows the same kind of list to one function. The caller owns each list and frees it before the
// pointer is used for the next.
TEST_P(Hbas, ListsInInstanceOrder) {
    // Until start-up reads it from the adapter, the stored template value stands for the logical HBA's
    // state.
    for (const char *p :
         {"Quilmar0/iSCSIPhysicalHBA0/LogicalHBA0/Enabled", "Quilmar0/iSCSIPhysicalHBA1/LogicalHBA0/Enabled"})
        if (*toka::test::property_value(p) == "False") store(p, "True");
    IMA_OID_LIST *list = nullptr;
    ASSERT_EQ(IMA_GetPhbaOidList(&list), IMA_STATUS_SUCCESS);
    EXPECT_THAT(tags_of(list, IMA_OBJECT_TYPE_PHBA),
                ElementsAre(tag("Quilmar0/iSCSIPhysicalHBA0"), tag("Quilmar0/iSCSIPhysicalHBA1")));
    EXPECT_EQ(IMA_FreeMemory(list), IMA_STATUS_SUCCESS);

    ASSERT_EQ(IMA_GetLhbaOidList(&list), IMA_STATUS_SUCCESS);
    EXPECT_THAT(tags_of(list, IMA_OBJECT_TYPE_LHBA),
                ElementsAre(tag("Quilmar0/iSCSIPhysicalHBA0/LogicalHBA0"),
                            tag("Quilmar0/iSCSIPhysicalHBA1/LogicalHBA0")));
    IMA_FreeMemory(list);
    ASSERT_EQ(IMA_VMW_GetLhbaOidList(id(IMA_OBJECT_TYPE_PHBA, "Quilmar0/iSCSIPhysicalHBA1"), &list),
              IMA_STATUS_SUCCESS);
    EXPECT_THAT(tags_of(list, IMA_OBJECT_TYPE_LHBA),
                ElementsAre(tag("Quilmar0/iSCSIPhysicalHBA1/LogicalHBA0")));
    IMA_FreeMemory(list);
    EXPECT_EQ(IMA_GetPhbaOidList(nullptr), IMA_ERROR_INVALID_PARAMETER);
    // The id is valid, so the missing list pointer is what gives this status.
    EXPECT_EQ(IMA_VMW_GetLhbaOidList(id(IMA_OBJECT_TYPE_PHBA, "Quilmar0/iSCSIPhysicalHBA1"), nullptr),
              IMA_ERROR_INVALID_PARAMETER);
}

// One adapter description and the hardware version expected for it from the standard and the
// extended record. They differ for TQA-4200, which only the extended call names, and the match is
// case-sensitive: "tqa-3100" gives N/A in both.
struct HardwareRow {
    const char *description;
    const char *standard;
    const char *extended;
};

class HardwareVersions : public SimImaTest, public ::testing::WithParamInterface<HardwareRow> {
  protected:
    HardwareVersions() : SimImaTest("qm3") {}
    // Both functions sit on adapter 0, so these values show in the record of either one. The 260
    // comes back as the third word after the texts, at offset 8712.
    void tweak(toka::sim::Host &host) override {
        host.adapters[0].description = GetParam().description;
        host.adapters[0].max_cdb_length = 260;
        host.adapters[0].serial = "SN-0042";
    }
};

// Fields are read by byte offset, which pins the layout a host relies on. A wide character takes
// four bytes: the 64 characters at 0 end at 256, the 256 characters there end at 1280, and the
// last text, at 7680, ends at 8704 where the words begin.
TEST_P(HardwareVersions, PhbaRecordsInBothVariants) {
    Guarded<IMA_PHBA_PROPERTIES> standard;
    ASSERT_EQ(IMA_GetPhbaProperties(id(IMA_OBJECT_TYPE_PHBA, "Quilmar0/iSCSIPhysicalHBA1"), standard.get()),
              IMA_STATUS_SUCCESS);
    EXPECT_TRUE(standard.intact());
    EXPECT_EQ(standard.wide(2560, 256), GetParam().standard);
    EXPECT_EQ(standard.wide(1280, 256), GetParam().description);
    EXPECT_EQ(standard.wide(0, 64), "Trivanta");
    EXPECT_EQ(standard.wide(256, 256), "QM3-D2");
    EXPECT_EQ(standard.wide(2304, 64), "SN-0042");
    EXPECT_EQ(standard.wide(3584, 256), "");
    EXPECT_EQ(standard.wide(4608, 256), *toka::test::property_value("Quilmar0/ActiveFirmwareVersion"));
    EXPECT_EQ(standard.wide(5632, 256), *toka::test::property_value("Quilmar0/BIOSVersion"));
    EXPECT_EQ(standard.wide(6656, 256), "qm2iscsi.o");
    // The expected text comes from function 0 although the id names function 1, so both functions
    // have to report the same driver version.
    EXPECT_EQ(standard.wide(7680, 256),
              *toka::test::property_value("Quilmar0/iSCSIPhysicalHBA0/Driver/DriverVersion"));
    const uint32_t words[] = {1, 1, 260, 0, 0, 1, 0, 1, 1};
    for (size_t i = 0; i < 9; ++i) EXPECT_EQ(standard.u32(8704 + 4 * i), words[i]) << 8704 + 4 * i;
    // Nine words from 8704 end at 8740; the remaining 128 bytes up to 8868 must be cleared.
    for (size_t o = 8740; o < 8868; ++o) EXPECT_EQ(standard.bytes[o], 0) << o;

    Guarded<IMA_VMW_PHBA_PROPERTIES> extended;
    ASSERT_EQ(
        IMA_VMW_GetPhbaProperties(id(IMA_OBJECT_TYPE_PHBA, "Quilmar0/iSCSIPhysicalHBA0"), extended.get()),
        IMA_STATUS_SUCCESS);
    EXPECT_TRUE(extended.intact());
    EXPECT_EQ(extended.wide(2560, 256), GetParam().extended);
    // The extended record has the same size but puts ten more words where the standard one has
    // zeros, so its cleared part starts at 8780.
    const uint32_t tail[] = {0, 0, 0, 0, 0, 1, 1, 1, 1, 0};
    for (size_t i = 0; i < 10; ++i) EXPECT_EQ(extended.u32(8740 + 4 * i), tail[i]) << 8740 + 4 * i;
    for (size_t o = 8780; o < 8868; ++o) EXPECT_EQ(extended.bytes[o], 0) << o;
}

// The tests are named by index because the descriptions hold spaces and hyphens, which a test name
// may not contain.
INSTANTIATE_TEST_SUITE_P(
    Rows, HardwareVersions,
    ::testing::Values(HardwareRow{"Trivanta TQA-3100 dual-port adapter", "Quilmars 3", "Quilmars 3"},
                      HardwareRow{"Trivanta TQA-2100 dual-port adapter", "Quilmars 2", "Quilmars 2"},
                      HardwareRow{"Trivanta TQA-4100 quad-function adapter", "Ferrox", "Ferrox"},
                      HardwareRow{"Trivanta TQA-4200 quad-function adapter", "N/A", "Ferrox"},
                      HardwareRow{"Trivanta tqa-3100 adapter", "N/A", "N/A"}),
    [](const auto &info) { return "row" + std::to_string(info.index); });

struct FirmwareRow {
    uint8_t state;
    IMA_PHBA_STATUS status;
};

class FirmwareStates : public SimImaTest, public ::testing::WithParamInterface<FirmwareRow> {
  protected:
    FirmwareStates() : SimImaTest("qm3") {}
    void tweak(toka::sim::Host &host) override { host.adapters[0].firmware_status = GetParam().state; }
};

TEST_P(FirmwareStates, OnlyWorkingFirmwareIsAWorkingHba) {
    // A value that is neither 0 nor 1, so a call that leaves the status unwritten cannot pass.
    IMA_PHBA_STATUS status = 7;
    ASSERT_EQ(IMA_GetPhbaStatus(id(IMA_OBJECT_TYPE_PHBA, "Quilmar0/iSCSIPhysicalHBA0"), &status),
              IMA_STATUS_SUCCESS);
    EXPECT_EQ(status, GetParam().status);
}

// State 0 alone gives status 0. The 9 stands apart from the run 0 to 3 and shows that other states
// are not let through as working.
INSTANTIATE_TEST_SUITE_P(Rows, FirmwareStates,
                         ::testing::Values(FirmwareRow{0, 0}, FirmwareRow{1, 1}, FirmwareRow{2, 1},
                                           FirmwareRow{3, 1}, FirmwareRow{9, 1}),
                         [](const auto &info) { return "state" + std::to_string(info.param.state); });

// Writes the name and alias through function 0's id and reads them back through function 1's, so
// the node data has to be shared by both functions.
TEST_P(Hbas, LogicalHbaAndNodeRecords) {
    store("Quilmar0/iSCSIPhysicalHBA1/LogicalHBA0/IfName", "vmhba37");
    // The name and alias go to the firmware of every function, and come back from it.
    const std::string name = "iqn.2001-04.com.example:" + std::string(199, 'h');
    // The prefix has 24 characters and the filler 199. The record's name field holds 224 with the
    // terminator, so 223 is the longest name that fits.
    ASSERT_EQ(name.size(), 223u);
    // Only commands sent by the name change may be searched below.
    sim.clear_journal();
    ASSERT_EQ(IMA_VMW_SetNodeName(id(IMA_OBJECT_TYPE_PHBA, "Quilmar0/iSCSIPhysicalHBA0"), wide(name).data()),
              IMA_STATUS_SUCCESS)
        << toka::test::last_status().text;
    // A set, because a function that receives the name in several commands must count once.
    std::set<int> reached;
    for (const toka::sim::JournalEntry &e : sim.commands()) {
        const std::string payload(e.payload.begin(), e.payload.end());
        if (payload.find(name) != std::string::npos) reached.insert(e.device_number);
    }
    EXPECT_EQ(reached.size(), 2u) << "both functions' firmware receives the name";
    ASSERT_EQ(IMA_VMW_SetNodeAlias(id(IMA_OBJECT_TYPE_PHBA, "Quilmar0/iSCSIPhysicalHBA0"), wide("").data()),
              IMA_STATUS_SUCCESS);
    // Forty characters pass the plug-in's own length check, which answers name too long, so this
    // status comes from the library's refusal. The empty alias set just before stays in force, and
    // the node record below depends on that.
    EXPECT_EQ(IMA_VMW_SetNodeAlias(id(IMA_OBJECT_TYPE_PHBA, "Quilmar0/iSCSIPhysicalHBA0"),
                                   wide(std::string(40, 'a')).data()),
              IMA_ERROR_INVALID_PARAMETER)
        << "the engine holds the alias to 31 characters";
    const IMA_OID lhba = id(IMA_OBJECT_TYPE_LHBA, "Quilmar0/iSCSIPhysicalHBA1/LogicalHBA0");
    for (bool extended : {false, true}) {
        Guarded<IMA_LHBA_PROPERTIES> l(0x5A);
        // The record is filled with a non-zero pattern first; otherwise the zeros expected in its
        // tail could be left over and not written by the call.
        std::memset(l.bytes, 0x5A, sizeof(IMA_LHBA_PROPERTIES));
        ASSERT_EQ(extended ? IMA_VMW_GetLhbaProperties(lhba, l.get()) : IMA_GetLhbaProperties(lhba, l.get()),
                  IMA_STATUS_SUCCESS);
        EXPECT_EQ(l.wide(0, 256), "vmhba37");
        const uint32_t words[] = {0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 1};
        // The interface name takes 256 wide characters, or 1024 bytes. Eleven words follow up to
        // 1068, and the last 112 bytes are zero.
        for (size_t i = 0; i < 11; ++i) EXPECT_EQ(l.u32(1024 + 4 * i), words[i]) << 1024 + 4 * i;
        for (size_t o = 1068; o < 1180; ++o) ASSERT_EQ(l.bytes[o], 0) << o;
    }

    // A PHBA id stands for its LogicalHBA0.
    Guarded<IMA_NODE_PROPERTIES> n;
    ASSERT_EQ(IMA_VMW_GetNodeProperties(id(IMA_OBJECT_TYPE_PHBA, "Quilmar0/iSCSIPhysicalHBA1"), n.get()),
              IMA_STATUS_SUCCESS);
    EXPECT_TRUE(n.intact());
    EXPECT_EQ(n.u32(0), 1u);
    EXPECT_EQ(n.u32(4), 0u);
    EXPECT_EQ(n.u32(8), 1u);
    // The name at 12 takes 224 times 4 bytes and ends at 908, where the alias's valid word stands.
    // The alias text fills 912 to 1936, one more word follows, and the rest is zero.
    EXPECT_EQ(n.wide(12, 224), name);
    EXPECT_EQ(n.u32(908), 0u) << "an empty alias is not valid";
    EXPECT_EQ(n.u32(1936), 1u);
    for (size_t o = 1940; o < 2004; ++o) ASSERT_EQ(n.bytes[o], 0) << o;
}

TEST_P(Hbas, AStaleIdAfterTheTreeIsRebuilt) {
    const IMA_OID lhba = id(IMA_OBJECT_TYPE_LHBA, "Quilmar0/iSCSIPhysicalHBA0/LogicalHBA0");
    // Closing and opening the library builds the tree anew: the old id names no node of the new tree,
    // whatever tag its node now has.
    close_plugin();
    // The owner is the same as before, so the refusal cannot be put down to a foreign owner.
    ASSERT_EQ(IMA_VMW_PluginInit(kOwner), IMA_STATUS_SUCCESS);
    ensure_logical_hbas();
    IMA_LHBA_PROPERTIES props;
    EXPECT_EQ(IMA_GetLhbaProperties(lhba, &props), IMA_ERROR_OBJECT_NOT_FOUND);
}

// All three calls return the same status for different reasons. A type of 4 and a missing name are
// bad arguments in themselves, while "ab" gets as far as the library, whose code 8 is mapped to an
// invalid parameter. The last status and the log line tell that case apart.
TEST_P(Hbas, FirmwareDownloadGoesToTheAdaptersAction) {
    const IMA_OID phba = id(IMA_OBJECT_TYPE_PHBA, "Quilmar0/iSCSIPhysicalHBA1");
    EXPECT_EQ(IMA_PhbaDownload(phba, 4, wide("/tmp/fw.ufi").data()), IMA_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(IMA_PhbaDownload(phba, 0, nullptr), IMA_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(IMA_PhbaDownload(phba, 0, wide("ab").data()), IMA_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(toka::test::last_status().code, 8u) << "the engine refuses a two-character file name";
    EXPECT_THAT(plugin_log(*this), HasSubstr(" IMA_PhbaDownload 4\n"));
    EXPECT_THAT(plugin_log(*this), HasSubstr("params in upgrade flash rom is ab\n"));
}

INSTANTIATE_TEST_SUITE_P(Generations, Hbas, ::testing::ValuesIn(kTwoIscsiFunctions), scenario_test_name);

class LoggedHbas : public SimImaTest {
  protected:
    LoggedHbas() : SimImaTest("ferrox") {}
    void tweak(toka::sim::Host &) override {
        ::mkdir((toka::host::root() + "/scratch/Tarvek").c_str(), 0700);
        // The directory has to exist first, since opening a stream creates none and a failed open
        // would go unnoticed. The temporary stream is flushed and closed at the end of this
        // statement.
        std::ofstream(toka::host::root() + "/scratch/Tarvek/libtoka.conf") << "TOKALogLevel 6\n";
    }
};

// Seeds both login secrets, then reads and writes through every PHBA with the debug log on, so
// that any path that logs property values would show them.
TEST_F(LoggedHbas, ASeededSecretReachesNeitherLog) {
    const std::string secret = "Zq7SeededSecret";
    store("Quilmar0/iSCSIPhysicalHBA0/LogicalHBA0/InitiatorLoginOptions/Authentication/TargetSecret", secret);
    store("Quilmar0/iSCSIPhysicalHBA0/LogicalHBA0/InitiatorLoginOptions/Authentication/InitiatorSecret",
          secret);
    IMA_OID_LIST *list = nullptr;
    ASSERT_EQ(IMA_GetPhbaOidList(&list), IMA_STATUS_SUCCESS);
    for (uint32_t i = 0; i < list->oidCount; ++i) {
        IMA_OID phba;
        // The ids follow the 32-bit count at offset 4 and take 16 bytes each, so the second starts
        // at 20. They are copied out by offset, as a host would find them.
        std::memcpy(&phba, reinterpret_cast<unsigned char *>(list) + 4 + 16 * i, sizeof phba);
        IMA_PHBA_PROPERTIES p;
        IMA_NODE_PROPERTIES n;
        EXPECT_EQ(IMA_GetPhbaProperties(phba, &p), IMA_STATUS_SUCCESS);
        EXPECT_EQ(IMA_VMW_GetNodeProperties(phba, &n), IMA_STATUS_SUCCESS);
        // The result does not matter here; the call is made for what it logs.
        IMA_VMW_SetNodeName(phba, wide("iqn.2001-04.com.example:x").data());
    }
    IMA_FreeMemory(list);
    // Closed before the log is read, so that what the closing writes is searched too.
    close_plugin();
    std::ifstream in(toka::host::root() + "/tmp/toka2d.log");
    std::stringstream debug;
    debug << in.rdbuf();
    // A missing or empty log would pass the search below without proving anything.
    EXPECT_NE(debug.str(), "") << "the debug log was written";
    EXPECT_EQ(debug.str().find(secret), std::string::npos);
    EXPECT_EQ(plugin_log(*this).find(secret), std::string::npos);
}

class NicOnlyFirst : public SimImaTest {
  protected:
    NicOnlyFirst() : SimImaTest("qm3") {}
    void tweak(toka::sim::Host &host) override {
        using toka::sim::Generation;
        host.adapters = {toka::sim::make_adapter(Generation::QM3, 0, false, true, 0, 0),
                         toka::sim::make_adapter(Generation::QM3, 1, true, true, 0, 2)};
    }
};

// The first adapter offers no iSCSI function, so a node search that stopped at adapter 0 would
// find nothing. It has to go on to the next adapter that has one.
TEST_F(NicOnlyFirst, TheSharedNodeIsTheFirstFunctionFound) {
    IMA_OID_LIST *list = nullptr;
    ASSERT_EQ(IMA_GetPhbaOidList(&list), IMA_STATUS_SUCCESS);
    const std::vector<uint32_t> phbas = tags_of(list, IMA_OBJECT_TYPE_PHBA);
    IMA_FreeMemory(list);
    ASSERT_EQ(phbas.size(), 2u) << "the NIC-only adapter has no PHBA";
    IMA_OID node{};
    ASSERT_EQ(IMA_GetSharedNodeOid(&node), IMA_STATUS_SUCCESS);
    EXPECT_EQ(node.objectType, IMA_OBJECT_TYPE_NODE);
    EXPECT_EQ(node.ownerId, kOwner);
    uint32_t lhba = 0, group = 0;
    // Finds the group with the library's own calls, from the first listed PHBA down, so the
    // expected tag does not rest on the plug-in's search.
    ASSERT_EQ(TOKA_get_node_tag(static_cast<int32_t>(phbas[0]), "LogicalHBA0", &lhba, 1), 0u);
    ASSERT_EQ(TOKA_get_node_tag(static_cast<int32_t>(lhba), "InitiatoriSCSIName", &group, 1), 0u);
    EXPECT_EQ(ima::tag_of(node), group);
}

// A host with no iSCSI function, whether it has adapters or not.
class NoIscsiFunctions : public OnScenario<SimImaTest> {};

// Having no functions is a success with a list of just its count, which the caller still has to
// free. The shared node has no such empty form, so asking for it fails.
TEST_P(NoIscsiFunctions, EmptyListsOfFourBytes) {
    IMA_OID_LIST *list = nullptr;
    ASSERT_EQ(IMA_GetPhbaOidList(&list), IMA_STATUS_SUCCESS);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->oidCount, 0u);
    IMA_FreeMemory(list);
    ASSERT_EQ(IMA_GetLhbaOidList(&list), IMA_STATUS_SUCCESS);
    EXPECT_EQ(list->oidCount, 0u);
    IMA_FreeMemory(list);
    IMA_OID node{};
    EXPECT_EQ(IMA_GetSharedNodeOid(&node), IMA_ERROR_INVALID_PARAMETER);
}

INSTANTIATE_TEST_SUITE_P(Hosts, NoIscsiFunctions, ::testing::Values("none", "nic-only", "pyx"),
                         scenario_test_name);

// Texts the adapter cannot produce, and the name and alias limits, on the fake tree.
class FakeHbas : public FakeTest {
  protected:
    // Gives the fake tree the texts that a PHBA record is built from, plus the name and alias in
    // the node's group.
    void SetUp() override {
        FakeTest::SetUp();
        for (const char *p : {"Manufacturer", "ModelNumber", "ActiveFirmwareVersion", "BIOSVersion"})
            t.tree.prop(t.adapter, p, "x");
        t.tree.prop(t.adapter, "Description", "TQA-3100");
        // The record's serial field holds 64 characters with the terminator, so this one is too
        // long by one.
        serial = t.tree.prop(t.adapter, "SerialNumber", std::string(64, 'S'));
        t.tree.prop(t.phba, "MaxCDBLength", "16");
        const uint32_t driver = t.tree.group(t.phba, "Driver");
        t.tree.prop(driver, "DriverName", "d");
        t.tree.prop(driver, "DriverVersion", "1");
        name = t.tree.prop(t.node, "InitiatoriSCSIName", "iqn.x");
        alias = t.tree.prop(t.node, "InitiatorAlias", "");
    }
    // Property tags, kept so that a test can change a value or script a refusal later.
    uint32_t serial = 0, name = 0, alias = 0;
};

TEST_F(FakeHbas, DisabledLogicalHbasAndAnAdapterWithoutFunctionsAreLeftOut) {
    // "True" here and "true" on the second adapter both count as enabled.
    const uint32_t enabled = t.tree.prop(t.lhba, "Enabled", "True");
    // Adapter 1 holds the second function; adapter 0 has the first.
    const uint32_t second_adapter = t.tree.group(0, "Quilmar", 1);
    const uint32_t phba = t.tree.group(second_adapter, "iSCSIPhysicalHBA", 0);
    const uint32_t lhba = t.tree.group(phba, "LogicalHBA", 0);
    const uint32_t other = t.tree.prop(lhba, "Enabled", "true");
    IMA_OID_LIST *list = nullptr;
    ASSERT_EQ(IMA_GetLhbaOidList(&list), IMA_STATUS_SUCCESS);
    EXPECT_THAT(tags_of(list, IMA_OBJECT_TYPE_LHBA), ElementsAre(t.lhba, lhba));
    IMA_FreeMemory(list);
    t.tree.set_value(enabled, "false");
    // An Enabled that cannot be read leaves its logical HBA out just as "false" does, and the
    // listing itself still succeeds.
    t.tree.fail_read(other, 1);
    ASSERT_EQ(IMA_GetLhbaOidList(&list), IMA_STATUS_SUCCESS);
    EXPECT_EQ(list->oidCount, 0u);
    IMA_FreeMemory(list);
    // Adapter 0 without any function: the node is the second adapter's.
    t.tree.remove(t.phba);
    // With the first function gone, the search settles on the second adapter's, whose logical HBA
    // still lacks the InitiatoriSCSIName group. Once that exists the call succeeds although
    // Enabled is still unreadable, so the node does not depend on that property.
    IMA_OID node{};
    EXPECT_EQ(IMA_GetSharedNodeOid(&node), IMA_ERROR_INVALID_PARAMETER) << "its logical HBA has no node yet";
    const uint32_t group = t.tree.group(lhba, "InitiatoriSCSIName");
    ASSERT_EQ(IMA_GetSharedNodeOid(&node), IMA_STATUS_SUCCESS);
    EXPECT_EQ(ima::tag_of(node), group);
    t.tree.fail_instances = true;
    // A failed listing is reported as the general error, not as the invalid parameter that
    // ErrorCheck makes of code 1.
    EXPECT_EQ(IMA_GetPhbaOidList(&list), IMA_STATUS_ERROR);
}

TEST_F(FakeHbas, ASerialThatDoesNotFitStaysEmpty) {
    Guarded<IMA_PHBA_PROPERTIES> p;
    // Keeps what the call prints out of the test's output; the captured text is dropped.
    testing::internal::CaptureStdout();
    ASSERT_EQ(IMA_GetPhbaProperties(t.id(IMA_OBJECT_TYPE_PHBA), p.get()), IMA_STATUS_SUCCESS);
    testing::internal::GetCapturedStdout();
    // A serial that is too long is left empty and not cut short, and the rest of the record is
    // still filled in.
    EXPECT_EQ(p.wide(2304, 64), "");
    EXPECT_EQ(p.wide(2560, 256), "Quilmars 3");
    t.tree.set_value(serial, std::string(63, 'S'));
    ASSERT_EQ(IMA_GetPhbaProperties(t.id(IMA_OBJECT_TYPE_PHBA), p.get()), IMA_STATUS_SUCCESS);
    EXPECT_EQ(p.wide(2304, 64), std::string(63, 'S'));
}

// The lengths are checked first, so a bad id still gets the answer about its text. With the id
// check in front, each of these would return object not found.
TEST_F(FakeHbas, NameAndAliasLimitsBeforeTheIdCheck) {
    const IMA_OID bad = oid(IMA_OBJECT_TYPE_LHBA, t.phba, 1);  // would fail the id check
    EXPECT_EQ(IMA_VMW_SetNodeName(bad, wide(std::string(224, 'n')).data()), IMA_ERROR_NAME_TOO_LONG);
    EXPECT_EQ(IMA_VMW_SetNodeName(bad, wide("").data()), IMA_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(IMA_VMW_SetNodeName(bad, nullptr), IMA_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(IMA_VMW_SetNodeAlias(bad, wide(std::string(256, 'a')).data()), IMA_ERROR_NAME_TOO_LONG);

    // 4 + 219 = 223 characters, one less than the length refused above.
    const std::string long_name = "iqn." + std::string(219, 'n');
    ASSERT_EQ(IMA_VMW_SetNodeName(t.id(IMA_OBJECT_TYPE_PHBA), wide(long_name).data()), IMA_STATUS_SUCCESS);
    EXPECT_EQ(t.tree.value(name), long_name);
    ASSERT_EQ(IMA_VMW_SetNodeAlias(t.id(IMA_OBJECT_TYPE_LHBA), wide("").data()), IMA_STATUS_SUCCESS);
    // Two writes in all: the refused calls above never reached the tree, and an empty alias is
    // written as a value of its own.
    ASSERT_EQ(t.tree.writes.size(), 2u);
    EXPECT_EQ(t.tree.writes[1].property, "InitiatorAlias");
    EXPECT_EQ(t.tree.writes[1].value, "");
    // The tree's refusal reaches the host as an invalid parameter.
    t.tree.on_set(alias, [](const std::string &) { return 1u; });
    EXPECT_EQ(IMA_VMW_SetNodeAlias(t.id(IMA_OBJECT_TYPE_LHBA), wide(std::string(40, 'a')).data()),
              IMA_ERROR_INVALID_PARAMETER);
}

// The id names a PHBA, but the action is looked up on the adapter above it. The wide file name
// arrives as plain text in the first slot.
TEST_F(FakeHbas, DownloadRunsTheAdaptersActionWithTheFileName) {
    t.tree.action(t.adapter, "UpgradeFlashROM", [](char[6][256]) { return 0u; });
    ASSERT_EQ(IMA_PhbaDownload(t.id(IMA_OBJECT_TYPE_PHBA), 3, wide("/vmfs/fw.ufi").data()),
              IMA_STATUS_SUCCESS);
    ASSERT_EQ(t.tree.calls.size(), 1u);
    EXPECT_EQ(t.tree.calls[0].group, t.adapter);
    EXPECT_EQ(t.tree.calls[0].slots[0], "/vmfs/fw.ufi");
    // The second slot is passed as an empty text; a first byte of 0xFF would have been recorded as
    // "<not given>".
    EXPECT_EQ(t.tree.calls[0].slots[1], "");
}

}  // namespace
}  // namespace ima_test
