// The active and configured profile trees, the profile file they write and the configured tree's
// editable values, through the tag API against the simulated adapter and the host root's file.
#include <sys/stat.h>

#include <sstream>
#include <string>
#include <vector>

#include "adapter/adapter_test.h"
#include "adapter/oem.h"
#include "adapter/startup.h"
#include "backend/addressing.h"
#include "backend/tree_helpers.h"
#include "host/paths.h"
#include "schema/constructors_adapter.h"
#include "sim/model.h"
#include "support/files.h"

namespace toka::test {
namespace {

// Builds profiles in the simulated adapter, starts the library on them and compares three results:
// the active tree, the configured tree and the lines of the profile file. A line reads serial,
// bus, profile id, port type, function number, protocol and SR-IOV state. Sets on the configured
// tree rewrite those lines and gets are answered with them in view, so many tests check the file
// and the tree together. Model changes go into the callback given to start, because the trees are
// built during start. Tests that loop over cases call TOKA_exit before the next start.
constexpr uint8_t kCommon = 1, kGetProfile = 0xA4;
const std::string kManagement = "Quilmar0/ProfileManagement";
const std::string kConfigured = kManagement + "/ConfiguredProfile";
const std::string kActive = kManagement + "/ActiveProfile";
const std::array<uint8_t, 6> kMac{0x02, 0x54, 0x4B, 0x05, 0x00, 0x10};

sim::ProfileDescriptor vf_template(sim::ProfileDescriptor d) {
    // Bit 3 of byte 3 marks a channel descriptor as a template for virtual functions, which the
    // tree build passes over.
    d.bytes[3] |= 0x08;
    return d;
}

// One port carrying NIC function 0 joined by RoCE and iSCSI function 2, as profile 3.
sim::DescriptorList roce_example() {
    // Function 0 has two channel descriptors, 0x51 and 0x54, and that pair is what makes it
    // NIC+RoCE. Function number 2 is the second function on the port, so the tree calls it
    // Function1.
    return {
        sim::port_descriptor(0, 1, 4, 2, 1, 0, 1),         sim::pcie_descriptor(0, 1, 1, 0x9, false, 0),
        sim::channel_descriptor(0x51, 0, 0, kMac, 0, 100), sim::channel_descriptor(0x54, 0, 0, kMac, 0, 0),
        sim::pcie_descriptor(2, 2, 1, 0x2, false, 0),      sim::channel_descriptor(0x52, 2, 0, kMac, 0, 100)};
}

void use_profile(sim::Adapter &a, const sim::DescriptorList &view, uint8_t id) {
    sim::ProfileState &p = sim::adapter_model(a).profile;
    // The same view goes into the configured profile, the running one and the stored slot, and
    // both ids point to that slot, so every way of reading the profile gives the same descriptors.
    p.configured = p.current = p.profiles[id] = view;
    p.active_id = p.next_id = id;
}

class ProfileTreeTest : public AdapterTest {
  protected:
    std::string file() const { return file_text(host_path(paths::kProfileConfig)); }
    bool file_exists() const {
        // Tells a missing file from an empty one, which a comparison of the text with an empty
        // string might not.
        struct stat st;
        return ::stat(host_path(paths::kProfileConfig).c_str(), &st) == 0;
    }
    // "serial,bus," of the adapter as the file names it.
    static std::string who(size_t adapter = 0) {
        // Needs a started library, since the serial and the bus come from the adapter's node. The
        // trailing comma lets the result serve as a line prefix to which a profile id can be
        // added.
        const std::string node = "Quilmar" + std::to_string(adapter);
        char bus[256] = {};
        EXPECT_EQ(TOKA_get_pci_bus_number(find_node(node), bus), 0u);
        return stored(node + "/SerialNumber") + "," + bus + ",";
    }
};

TEST_F(ProfileTreeTest, OlderGenerationsHaveNoProfileTrees) {
    for (const char *scenario : {"qm2", "qm3", "vondrel"}) {
        SCOPED_TRACE(scenario);
        start(scenario);
        toka_node *adapter = find_node("Quilmar0");
        // Both calls return 1 yet leave the status at 0: a generation without profiles is not
        // reported as an error.
        EXPECT_EQ(TOKA_get_active_profiles(adapter), 1u);
        EXPECT_EQ(TOKA_get_configured_profiles(adapter), 1u);
        EXPECT_EQ(last_status().code, 0u);
        EXPECT_FALSE(file_exists());
        EXPECT_EQ(get(kConfigured + "/ProfileId").value, "N/A");
        // No build made these nodes, so the test creates a port and a function by hand to reach
        // the property handlers. They answer with None or N/A, and a set of SRIOVState returns 0
        // without changing what a get gives.
        toka_node *port =
            initialize_ConfiguredProfile_Port(find_node(kConfigured), nullptr, nullptr, nullptr);
        ASSERT_NE(port, nullptr);
        ASSERT_NE(initialize_ConfiguredProfile_Port_Function(port, nullptr, nullptr, nullptr), nullptr);
        EXPECT_EQ(get(kConfigured + "/Port0/MCType").value, "None");
        EXPECT_EQ(get(kConfigured + "/Port0/Function0/Protocol").value, "N/A");
        EXPECT_EQ(set(kConfigured + "/Port0/Function0/SRIOVState", "Enabled").result, 0u);
        EXPECT_EQ(get(kConfigured + "/Port0/Function0/SRIOVState").value, "N/A");
        const Outcome save = act(kManagement, "SaveProfile");
        EXPECT_EQ(save.result, 1u);
        EXPECT_EQ(save.status, 303u);
        TOKA_exit();
    }
}

TEST_F(ProfileTreeTest, RoceJoinedFunctionHasTwoLines) {
    start("ferrox", [](sim::Host &h) { use_profile(h.adapters[0], roce_example(), 3); });
    const std::string w = who();
    // The NIC channel of function 0 writes the first line and the RoCE channel adds a second for
    // the same function number, so two functions take three lines.
    EXPECT_EQ(file(),
              w + "3,None,0x0,NIC,N/A\n" + w + "3,None,0x0,NIC+RoCE,N/A\n" + w + "3,None,0x2,iSCSI,N/A\n");
    struct stat st;
    ASSERT_EQ(::stat(host_path(paths::kProfileConfig).c_str(), &st), 0);
    // The mask 07777 includes the setuid, setgid and sticky bits, so an extra one of those would
    // fail the check too.
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(stored(kConfigured + "/ProfileId"), "3");
    EXPECT_EQ(stored(kConfigured + "/Port0/Function0/Protocol"), "NIC+RoCE");
    EXPECT_EQ(get(kConfigured + "/Port0/Function0/Protocol").value, "NIC+RoCE") << "the second line wins";
    EXPECT_EQ(get(kConfigured + "/Port0/Function1/Protocol").value, "iSCSI");
    EXPECT_EQ(stored(kConfigured + "/Port0/Function1/State"), "Enabled");
    EXPECT_EQ(stored(kConfigured + "/Port0/Function0/MACAddress"), "02-54-4b-05-00-10");
    EXPECT_EQ(stored(kActive + "/ProfileId"), "3");
    EXPECT_EQ(stored(kActive + "/Port0/Function0/Protocol"), "NIC+RoCE");
    EXPECT_EQ(stored(kActive + "/Port0/Function1/FunctionNumber"), "0x2");
    EXPECT_EQ(find_node(kConfigured + "/Port1"), nullptr);
}

TEST_F(ProfileTreeTest, ChannelsOfAPort) {
    struct Case {
        const char *what;
        sim::DescriptorList view;
        std::vector<std::string> active, configured, lines;
    };
    // The protocol lists are in tree order and lines leave out the serial and bus. In the first
    // case the NIC channel is a template, so the RoCE channel comes first and no NIC line exists
    // for it to join. In the third the port allows 2 functions, so the channel of function 2 is
    // dropped from both trees. In the last, function 8 lies above 7 and is missing from the active
    // tree, while the configured tree and the file keep it.
    const std::vector<Case> cases = {
        {"a RoCE channel first on its port has no line",
         {sim::port_descriptor(0, 1, 4, 2, 0, 0, 1), sim::pcie_descriptor(1, 8, 1, 0x9, false, 0),
          vf_template(sim::channel_descriptor(0x51, 1, 0, kMac, 0, 100)),
          sim::channel_descriptor(0x54, 1, 0, kMac, 0, 0)},
         {"RoCE"},
         {"RoCE"},
         {}},
        {"a function that is not enabled shows None in the active tree",
         {sim::port_descriptor(0, 1, 4, 2, 0, 0, 0), sim::pcie_descriptor(0, 1, 0, 0x1, true, 1),
          sim::channel_descriptor(0x51, 0, 0, kMac, 0, 100)},
         {"None"},
         {"NIC"},
         {"1,None,0x0,NIC,Enabled"}},
        {"the port's limit of two functions ends the walk",
         {sim::port_descriptor(0, 5, 2, 2, 0, 0, 0), sim::pcie_descriptor(0, 1, 1, 0x1, true, 0),
          sim::channel_descriptor(0x51, 0, 0, kMac, 0, 100),
          sim::channel_descriptor(0x51, 1, 0, kMac, 0, 100),
          sim::channel_descriptor(0x53, 2, 0, kMac, 0, 100)},
         {"NIC", "NIC"},
         {"NIC", "NIC"},
         {"1,NPAR,0x0,NIC,Disabled", "1,NPAR,0x1,NIC,Disabled"}},
        {"a code without a name writes the port's own type",
         {sim::port_descriptor(0, 9, 4, 2, 0, 0, 0), sim::pcie_descriptor(0, 1, 1, 0x1, false, 0),
          sim::channel_descriptor(0x51, 0, 0, kMac, 0, 100)},
         {"NIC"},
         {"NIC"},
         {"1,None,0x0,NIC,N/A"}},
        {"the active tree ends at a function above the active highest number (7)",
         {sim::port_descriptor(0, 1, 4, 2, 0, 0, 0), sim::pcie_descriptor(8, 1, 1, 0x1, false, 0),
          sim::channel_descriptor(0x51, 8, 0, kMac, 0, 100)},
         {},
         {"NIC"},
         {"1,None,0x8,NIC,N/A"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        start("ferrox", [&](sim::Host &h) { use_profile(h.adapters[0], c.view, 1); });
        auto protocols = [](const std::string &tree) {
            std::vector<std::string> out;
            backend::for_each_instance(find_node(tree + "/Port0"), "Function", [&](toka_node *f) {
                // A function without a stored protocol is listed as "?", so it shows up as a
                // mismatch instead of shortening the list.
                out.push_back(stored_value(tree + "/Port0/Function" +
                                           std::to_string(backend::instance_number(f)) + "/Protocol")
                                  .value_or("?"));
                return true;
            });
            return out;
        };
        EXPECT_EQ(protocols(kActive), c.active);
        EXPECT_EQ(protocols(kConfigured), c.configured);
        std::string lines;
        for (const std::string &l : c.lines) lines += who() + l + "\n";
        EXPECT_EQ(file(), lines);
        TOKA_exit();
    }
}

TEST_F(ProfileTreeTest, EachPortShowsItsOwnLimits) {
    start("ferrox", [](sim::Host &h) {
        sim::ProfileState &p = sim::adapter_model(h.adapters[0]).profile;
        // The last four arguments are the NIC, iSCSI, FCoE and RoCE limits: 3, 1, 0, 2 here and 5,
        // 0, 1, 0 for port 1. Giving the ports different numbers shows up a value taken from the
        // wrong port.
        p.configured[0] = p.current[0] = sim::port_descriptor(0, 1, 4, 3, 1, 0, 2);
        p.configured[1] = p.current[1] = sim::port_descriptor(1, 1, 4, 5, 0, 1, 0);
    });
    EXPECT_EQ(stored(kActive + "/Port0/MaxNICPFCount"), "3");
    EXPECT_EQ(stored(kActive + "/Port0/MaxRoCEPFCount"), "2");
    EXPECT_EQ(stored(kActive + "/Port0/MaxiSCSIPFCount"), "1");
    EXPECT_EQ(stored(kActive + "/Port1/MaxNICPFCount"), "5");
    EXPECT_EQ(stored(kActive + "/Port1/MaxFCoEPFCount"), "1");
    EXPECT_EQ(stored(kActive + "/Port1/MaxStoragePFCount"), "1");
}

TEST_F(ProfileTreeTest, EditsRewriteTheirFields) {
    struct Case {
        const char *property, *value;
        uint32_t result, status;
        const char *expected_file;  // "-" for unchanged
        const char *stored;
    };
    // The adapter's default profile: port 0 carries NIC 0x0 and iSCSI 0x2, port 1 NIC 0x1 and iSCSI 0x3.
    const Case cases[] = {
        {"/Port0/Function0/Protocol", "None", 0, 0,
         "1,None,0x0,NIC,Disabled|1,None,0x2,iSCSI,N/A|1,None,0x1,NIC,Disabled|1,None,0x3,iSCSI,N/A", "NIC"},
        {"/Port0/Function1/Protocol", "None", 0, 0,
         "1,None,0x0,NIC,Disabled|1,None,0x2,None,N/A|1,None,0x1,NIC,Disabled|1,None,0x3,iSCSI,N/A", "None"},
        {"/Port1/Function0/SRIOVState", "Enabled", 0, 0,
         "1,None,0x0,NIC,Disabled|1,None,0x2,iSCSI,N/A|1,None,0x1,NIC,Enabled|1,None,0x3,iSCSI,N/A",
         "Enabled"},
        {"/Port0/MCType", "NPAR", 0, 0,
         "1,NPAR,0x0,NIC,Disabled|1,NPAR,0x2,iSCSI,N/A|1,None,0x1,NIC,Disabled|1,None,0x3,iSCSI,N/A", "NPAR"},
        {"/Port0/MCType", "Zfp", 1, 294, "-", "None"},
        {"/Port0/MCType", "ZqWeave", 1, 294, "-", "None"},
        {"/ProfileId", "5", 0, 0,
         "5,None,0x0,NIC,Disabled|5,None,0x2,iSCSI,N/A|5,None,0x1,NIC,Disabled|5,None,0x3,iSCSI,N/A", "5"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.property) + " " + c.value);
        // A fresh start for each case puts the default profile back, so no edit builds on an
        // earlier one.
        start("ferrox");
        const std::string before = file();
        const Outcome o = set(kConfigured + c.property, c.value);
        EXPECT_EQ(o.result, c.result);
        EXPECT_EQ(o.status, c.status);
        std::string expected = before;
        if (std::string(c.expected_file) != "-") {
            expected.clear();
            std::stringstream lines(c.expected_file);
            for (std::string l; std::getline(lines, l, '|');) expected += who() + l + "\n";
        }
        EXPECT_EQ(file(), expected);
        EXPECT_EQ(get(kConfigured + c.property).value, c.stored);
        TOKA_exit();
    }
}

TEST_F(ProfileTreeTest, TypeMustBeAWholeSupportedItem) {
    // With bit 9 as the one capability, the supported list is the single item ZqKVX. KVX occurs
    // inside that text, so a plain substring search would let it through; the set has to compare
    // whole items.
    start("ferrox", [](sim::Host &h) { h.adapters[0].ports.mc_capabilities = 1u << 9; });
    EXPECT_EQ(get("Quilmar0/ChannelManagement/SupportedMCTypes").value, "ZqKVX");
    EXPECT_EQ(set(kConfigured + "/Port0/MCType", "KVX").status, 294u);
    EXPECT_EQ(set(kConfigured + "/Port0/MCType", "ZqKVX").result, 0u);
}

TEST_F(ProfileTreeTest, TwoAdaptersKeepTheirOwnLines) {
    start("ferrox", [](sim::Host &h) {
        h.adapters.push_back(sim::make_adapter(sim::Generation::Ferrox, 1, true, true, 2, 2));
    });
    const std::string first = who(0), second = who(1);
    // The prefixes must differ, or the line positions counted below would mix the two adapters.
    ASSERT_NE(first, second);
    // Gives the positions in the file of the lines that begin with prefix; rfind with position 0
    // tests the start of the line only.
    auto lines_of = [&](const std::string &prefix) {
        std::vector<size_t> at;
        std::stringstream s(file());
        size_t i = 0;
        for (std::string l; std::getline(s, l); ++i)
            if (l.rfind(prefix, 0) == 0) at.push_back(i);
        return at;
    };
    EXPECT_EQ(lines_of(first), (std::vector<size_t>{0, 1, 2, 3}));
    EXPECT_EQ(lines_of(second), (std::vector<size_t>{4, 5, 6, 7}));
    // A rebuild of the second adapter keeps the first one's lines in front.
    EXPECT_EQ(act("Quilmar1/ProfileManagement", "SetProfileId", {"2"}).status, 280u);
    EXPECT_EQ(lines_of(first), (std::vector<size_t>{0, 1, 2, 3}));
    EXPECT_EQ(lines_of(second + "2,"), (std::vector<size_t>{4, 5, 6, 7}));
    // An edit of the first adapter leaves the second one's lines as they are.
    const std::string before = file();
    EXPECT_EQ(set(kConfigured + "/ProfileId", "4").result, 0u);
    EXPECT_EQ(lines_of(first + "4,"), (std::vector<size_t>{0, 1, 2, 3}));
    // The second adapter's lines come last, so comparing from its first line to the end of the
    // file covers all of them byte for byte.
    EXPECT_EQ(file().substr(file().find(second)), before.substr(before.find(second)));
}

TEST_F(ProfileTreeTest, SetsFailWithoutTheirLine) {
    start("ferrox", [](sim::Host &h) { use_profile(h.adapters[0], roce_example(), 3); });
    // Port 0's functions without NIC+RoCE: a RoCE function has no line of its own.
    ASSERT_EQ(::unlink(host_path(paths::kProfileConfig).c_str()), 0);
    for (const char *property : {"/ProfileId", "/Port0/MCType", "/Port0/Function1/SRIOVState"}) {
        SCOPED_TRACE(property);
        // Each value differs from the one the profile gives, otherwise the check that it was not
        // stored would prove nothing.
        const std::string value = std::string(property) == "/ProfileId"      ? "4"
                                  : std::string(property) == "/Port0/MCType" ? "NPAR"
                                                                             : "Enabled";
        const Outcome o = set(kConfigured + property, value);
        EXPECT_EQ(o.result, 1u);
        EXPECT_EQ(o.status, 1u);
        EXPECT_FALSE(o.text.empty());
        EXPECT_NE(stored(kConfigured + property), value);
    }
    EXPECT_EQ(get(kConfigured + "/Port0/Function1/Protocol").value, "iSCSI")
        << "a get keeps the stored value";
}

TEST_F(ProfileTreeTest, SerialThatWouldForgeLinesWritesNone) {
    // A comma would add a field to the line, and a newline or carriage return could break it into
    // two. The serial stays unchanged in the tree, but no line is written for the adapter.
    for (const char *serial : {"FRX,T1", "FRX\nT1", "FRX\rT1"}) {
        start("ferrox", [&](sim::Host &h) { h.adapters[0].serial = serial; });
        EXPECT_EQ(stored("Quilmar0/SerialNumber"), serial);
        EXPECT_EQ(file(), "");
        EXPECT_EQ(stored(kConfigured + "/Port0/Function0/Protocol"), "NIC") << "the tree is built";
        TOKA_exit();
    }
}

TEST_F(ProfileTreeTest, SetProfileIdRebuildsTheTreeAndAFailedBuildLeavesNoLines) {
    // Only slot 3 is replaced; the adapter still starts on its default profile 1, so the two trees
    // can differ after SetProfileId.
    start("ferrox",
          [](sim::Host &h) { sim::adapter_model(h.adapters[0]).profile.profiles[3] = roce_example(); });
    EXPECT_EQ(act(kManagement, "SetProfileId", {"3"}).status, 280u);
    EXPECT_EQ(stored(kConfigured + "/ProfileId"), "3");
    EXPECT_EQ(stored(kActive + "/ProfileId"), "1") << "the running profile until the next reset";
    EXPECT_EQ(stored(kConfigured + "/Port0/Function0/Protocol"), "NIC+RoCE");
    EXPECT_EQ(find_node(kConfigured + "/Port1"), nullptr);
    EXPECT_EQ(file().substr(0, who().size() + 2), who() + "3,");

    // Set up after the first rebuild succeeded, so the file holds lines of profile 3 at this
    // point. The failed read must clear them, or they would describe a profile that is no longer
    // the configured one.
    sim.fail_commands(kCommon, kGetProfile, 1, 2);
    const Outcome o = act(kManagement, "SetProfileId", {"2"});
    EXPECT_EQ(o.result, 1u);
    EXPECT_EQ(o.status, 278u);
    EXPECT_EQ(file(), "");
}

TEST_F(ProfileTreeTest, MalformedDescriptorsEndOrSkipTheWalk) {
    // Puts a 4-byte header in front of the descriptors' own bytes. Count is passed separately so
    // that it can disagree with the list.
    auto reply = [](std::vector<sim::ProfileDescriptor> list, uint16_t count) {
        std::vector<uint8_t> r(4, 0);
        r[0] = static_cast<uint8_t>(count);
        for (const sim::ProfileDescriptor &d : list) r.insert(r.end(), d.bytes.begin(), d.bytes.end());
        return r;
    };
    sim::ProfileDescriptor unknown;
    unknown.bytes.assign(24, 0);
    unknown.bytes[0] = 0x70;
    unknown.bytes[1] = 24;
    // Only the length byte becomes 0; the 24 bytes stay, so nic0 still follows and a walk that
    // skipped ahead would find it.
    sim::ProfileDescriptor zero = unknown;
    zero.bytes[1] = 0;
    sim::ProfileDescriptor truncated = sim::channel_descriptor(0x51, 1, 0, kMac, 0, 100);
    // The length byte says 40 while the descriptor keeps its full bytes, so the walk must stop
    // because of the stated length, not because data runs out.
    truncated.bytes[1] = 40;
    struct Case {
        const char *what;
        std::vector<uint8_t> raw;
        size_t functions;
    };
    const sim::ProfileDescriptor port = sim::port_descriptor(0, 1, 4, 2, 0, 0, 0);
    const sim::ProfileDescriptor nic0 = sim::channel_descriptor(0x51, 0, 0, kMac, 0, 100);
    const Case cases[] = {
        {"an unknown type is passed over", reply({port, unknown, nic0}, 3), 1},
        {"a zero length ends the walk", reply({port, zero, nic0}, 3), 0},
        {"a descriptor shorter than its layout ends the walk", reply({port, truncated, nic0}, 3), 0},
        {"a count beyond the buffer stops at its end", reply({port, nic0}, 0xFFFF), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        start("ferrox", [&](sim::Host &h) { sim::adapter_model(h.adapters[0]).profile.raw_reply = c.raw; });
        size_t n = 0;
        backend::for_each_instance(find_node(kConfigured + "/Port0"), "Function", [&](toka_node *) {
            ++n;
            return true;
        });
        EXPECT_EQ(n, c.functions);
        TOKA_exit();
    }
}

TEST_F(ProfileTreeTest, VirtualFunctionReadsAnswerNotApplicable) {
    start("ferrox");
    // Set after start, so the trees were built in the normal way and the change shows in the gets
    // alone. Port and function values turn into N/A with no need for the file, but ProfileId fails
    // with status 256.
    vm_flag = 1;
    EXPECT_EQ(get(kConfigured + "/Port0/MCType").value, "N/A");
    EXPECT_EQ(get(kConfigured + "/Port0/Function0/Protocol").value, "N/A");
    EXPECT_EQ(get(kConfigured + "/Port0/Function0/SRIOVState").value, "N/A");
    const Outcome id = get(kConfigured + "/ProfileId");
    EXPECT_EQ(id.result, 1u);
    EXPECT_EQ(id.status, 256u);
}

}  // namespace
}  // namespace toka::test
