// The simulated host's flash and NVRAM across process starts: the state file it keeps under its root,
// what a power cycle keeps and loses, what a second start writes, and how a damaged file is refused.
#include "sim/state.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "host/host.h"
#include "sim/firmware_image.h"
#include "sim/sim.h"
#include "sim/site.h"
#include "support/fixture.h"
#include "support/processes.h"
#include "support/tree_helpers.h"
#include "toka/toka.h"

namespace toka::test {
namespace {

using sim::Generation;
using sim::Kind;

// Path of the tag group used for most changes here; a property or action name is appended after a
// slash.
constexpr char kTcpip[] = "Quilmar0/iSCSIPhysicalHBA0/Network/TCPIPConfiguration";

// Plays process starts and power cycles within one test. Each start builds a new simulator, so
// anything that survives from one to the next must have passed through the state file under the
// test's root. The helpers then change and read the host either through the library's tag API or
// directly in the simulator's records.
class StateTest : public LibraryTest {
  protected:
    StateTest() { defer_init(); }
    // The host is stopped first, so the base fixture's own teardown finds no open client and no
    // installed simulator.
    void TearDown() override {
        stop();
        LibraryTest::TearDown();
    }

    // A process start of the host on this test's root, with the library opened on it.
    void start(const std::string &scenario, bool open_library = true) {
        // The order matters: the scenario is loaded first so that persist can lay the file over
        // it, and the simulator is installed before the library opens, since the library finds its
        // devices through it. A failed assertion leaves only this function, and the calling test
        // runs on.
        sim_ = std::make_unique<sim::Simulator>();
        ASSERT_TRUE(sim_->load(scenario));
        sim_->persist();
        sim_->install();
        if (open_library) init();
    }
    // Closes each open client while the devices are still there, then takes the simulator out of
    // host::devices() before destroying it. A second call does nothing, so a test may stop early
    // and leave TearDown to call it again.
    void stop() {
        while (toka_client_count() > 0) TOKA_exit();
        if (sim_) sim_->uninstall();
        sim_.reset();
    }
    // The scenario may differ from the last one, which stands for another adapter put into the
    // same host.
    void restart(const std::string &scenario) {
        stop();
        start(scenario);
    }
    sim::Simulator &sim() { return *sim_; }
    // Counts n down on iSCSI functions only, because the kind is tested first: iscsi(1) passes
    // over the first and returns the second. Just the first adapter is searched. The reference
    // ends with the simulator, so it must be fetched again after a restart.
    sim::Function &iscsi(size_t n = 0) {
        for (sim::Function &f : sim().host().adapters.at(0).functions)
            if (f.kind == Kind::Iscsi && n-- == 0) return f;
        throw std::out_of_range("no such iSCSI function");
    }

    std::string state_path() const { return host_path(sim::kStateFile); }
    // A file that does not exist reads as an empty string, so tests that care about the difference
    // check for existence separately.
    std::string read(const std::string &path) const {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void write(const std::string &path, const std::string &text) const {
        // A test may write the file before a host has run on this root, when the directory is not
        // there yet.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << text;
    }
    // A file whose frame is sound: the version line, the body and its checksum.
    static std::string framed(const std::string &body) {
        // The checksum covers the version line and the body but not its own line.
        const std::string text = "toka-sim-state 2\n" + body;
        char line[32];
        std::snprintf(
            line, sizeof line, "checksum %08lx\n",
            crc32(0L, reinterpret_cast<const Bytef *>(text.data()), static_cast<uInt>(text.size())));
        return text + line;
    }

    // An action run through the tag API; kAbsent marks a parameter not given.
    static uint32_t act(const std::string &group, const char *action,
                        const std::vector<std::string> &params) {
        return run_action(tag_at(group), tag_at(group + "/" + action), params).result;
    }
    // One byte that valid UTF-8 text cannot contain, so it is not mistaken for a real value. An
    // empty string would be a value that was given.
    inline static const std::string kAbsent = std::string(1, '\xFF');
    // "A/B/C" gives "A/B". A path without a slash is returned whole.
    static std::string parent_of(const std::string &path) { return path.substr(0, path.rfind('/')); }
    static Read get(const std::string &path) { return client_read(tag_at(parent_of(path)), tag_at(path)); }
    static uint32_t set(const std::string &path, const std::string &value) {
        // The buffer has the full value length and is passed with that size, not the text's; a
        // longer text is cut to fit and still terminated.
        char text[TOKA_VALUE_LEN] = {};
        std::snprintf(text, sizeof text, "%s", value.c_str());
        return TOKA_set_property_val(tag_at(parent_of(path)), static_cast<int32_t>(tag_at(path)), text,
                                     sizeof text);
    }

  private:
    // Null between stop() and the next start().
    std::unique_ptr<sim::Simulator> sim_;
};

// A round trip for each scenario: render a host to text, apply the text to a freshly loaded one,
// and compare both the second rendering and the hosts themselves.
TEST_F(StateTest, EveryScenarioReadsBackTheFileItWrites) {
    for (const std::string &name : sim::Simulator::scenario_names()) {
        SCOPED_TRACE(name);
        sim::Simulator written;
        ASSERT_TRUE(written.load(name));
        sim::Host &h = written.host();
        // Applied to both sides before they are compared, so differences that a start would even
        // out do not count as losses of the file format.
        sim::settle_state(h);
        if (!h.adapters.empty()) {
            // Values that need escaping, and records of every list the file holds.
            const auto iscsi = std::find_if(h.adapters[0].functions.rbegin(), h.adapters[0].functions.rend(),
                                            [](const sim::Function &f) { return f.kind == Kind::Iscsi; });
            // The search runs from the back, so it finds the last iSCSI function; nic-only and pyx
            // have none and skip this part.
            if (iscsi != h.adapters[0].functions.rend()) {
                sim::Function &f = *iscsi;
                // A space separates fields and a percent sign opens an escape, so this alias
                // breaks the line format unless both are escaped. The event text below does the
                // same with a line break.
                f.initiator.alias = "esx host 100%";
                f.initiator.persistent.push_back(
                    {"iqn.x:y", 1, sim::ipv4(10, 0, 0, 9), 3260, 7, "iqn.i", 0x40, {}});
                f.net.routes.push_back({{172, 16, 0, 0}, {255, 255, 0, 0}, {192, 168, 5, 1}});
            }
            h.adapters[0].maintenance.logs.events.push_back({99, 1, 8, 2, {}, "own text, \n and more"});
        }
        const std::string text = sim::render_state(h, {});

        // The reader starts from the plain scenario, so a changed value can only have come from
        // the text.
        sim::Simulator read;
        ASSERT_TRUE(read.load(name));
        std::vector<std::string> carried;
        std::string problem;
        ASSERT_TRUE(sim::apply_state(read.host(), text, &carried, &problem)) << problem;
        // Records are carried along when their adapter is not in the host; here each one found its
        // owner.
        EXPECT_TRUE(carried.empty());
        sim::settle_state(read.host());
        // Equal text alone would not notice a setting that the writer leaves out, so the adapters
        // are compared as well below.
        EXPECT_EQ(sim::render_state(read.host(), {}), text);
        for (size_t a = 0; a < h.adapters.size(); ++a) {
            EXPECT_EQ(sim::state_fingerprint(read.host().adapters[a]), sim::state_fingerprint(h.adapters[a]));
            // What the file does not hold (the factory's records, the generation's commands) is as the
            // adapter made it.
            EXPECT_TRUE(read.host().adapters[a] == h.adapters[a]) << "adapter " << a;
        }
    }
}

TEST_F(StateTest, ANewHostWritesItsFileWhenTheFirstCommandChangesItAndAnUnchangedOneNever) {
    // Started without the library, so no command has reached the adapter yet.
    start("qm3", false);
    EXPECT_FALSE(std::filesystem::exists(state_path())) << "nothing changed yet";
    init();
    EXPECT_GT(sim().state_writes(), 0) << "start-up marks the configuration signature";
    EXPECT_EQ(sim().host().adapters[0].config_signature[0], 3);
    const std::string first = read(state_path());

    restart("qm3");
    // The counter belongs to the new simulator, so 0 means that this start, library initialisation
    // included, wrote nothing.
    EXPECT_EQ(sim().state_writes(), 0);
    EXPECT_EQ(read(state_path()), first);
    EXPECT_EQ(sim().host().adapters[0].config_signature[0], 3) << "kept in NVRAM";
    EXPECT_TRUE(sim().state_problem().empty());
}

// A read changes nothing and writes nothing; a change appends what it changed, a record of the function
// it changed, however many persistent entries stand beside it.
TEST_F(StateTest, AReadWritesNothingAndAChangeAppendsOnlyTheRecordsItChanged) {
    // Bytes written by the measured change in the first round; 0 means not measured yet. The
    // second round must match it.
    uint64_t first_change = 0;
    // With 200 entries, a writer that put the entries into the function's record would write far
    // more than with 2.
    for (const int entries : {2, 200}) {
        SCOPED_TRACE(entries);
        start("qm3");
        sim::Function &f = iscsi();
        for (int n = 0; n < entries; ++n) {
            f.initiator.persistent.push_back({"iqn.x:" + std::to_string(n),
                                              1,
                                              sim::ipv4(10, 0, 0, 9),
                                              3260,
                                              static_cast<uint16_t>(n),
                                              f.initiator.name,
                                              0x40,
                                              {}});
            // Reports the one entry that is new, and the entry has a record of its own, apart from
            // the function's.
            sim().entry_changed(sim().host().adapters[0], f, f.initiator.persistent.back());
        }
        // Gets the first change of the VLAN out of the way before the counters are read. The
        // measured change goes from 7 to 8, both one digit, so the record's length does not depend
        // on the value.
        ASSERT_EQ(act(kTcpip, "ConfigureVLAN", {"7", kAbsent}), 0u);
        const std::string mac = "Quilmar0/NICPhysicalHBA0/NetworkBootConfiguration";
        const int writes = sim().state_writes();
        const uint64_t bytes = sim().state_bytes();
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(client_read(tag_at(mac), tag_at(mac + "/VolatileMACAddress")).result, 0u);
        EXPECT_EQ(client_read(tag_at(kTcpip), tag_at(std::string(kTcpip) + "/VLANID")).result, 0u);
        EXPECT_EQ(sim().state_writes(), writes) << "reads change nothing";

        ASSERT_EQ(act(kTcpip, "ConfigureVLAN", {"8", kAbsent}), 0u);
        EXPECT_EQ(sim().state_writes(), writes + 1) << "one client call, one write";
        if (first_change == 0) first_change = sim().state_bytes() - bytes;
        EXPECT_EQ(sim().state_bytes() - bytes, first_change)
            << "the function's record alone, whatever stands beside it";
        const std::string text = read(state_path());
        // The file grows at its end, so the last record in it is the one the change appended.
        const size_t last = text.rfind("record ");
        EXPECT_EQ(text.substr(last, text.find('\n', last) - last), "record function QM3T100231 2 iscsi");

        // What the file holds reads back as the host that wrote it.
        sim::Simulator again;
        // Reads the text into a host that never saw the changes, independently of the running one.
        ASSERT_TRUE(again.load("qm3"));
        std::vector<std::string> carried;
        std::string problem;
        ASSERT_TRUE(sim::apply_state(again.host(), text, &carried, &problem)) << problem;
        const sim::Function &read_back = *std::find_if(
            again.host().adapters[0].functions.begin(), again.host().adapters[0].functions.end(),
            [](const sim::Function &g) { return g.kind == Kind::Iscsi; });
        EXPECT_EQ(read_back.net.vlan_tag, 8);
        EXPECT_EQ(read_back.initiator.persistent.size(), static_cast<size_t>(entries));
        EXPECT_TRUE(sim().complaints().empty());
        // Clears the root, so the next round does not inherit this round's entries.
        sim().forget_state();
        stop();
    }
}

// Reading every property of a host's tree changes nothing its flash keeps: the file stays as it was, and
// no answer that counts as a read changed what the file holds.
TEST_F(StateTest, ReadingTheWholeTreeWritesNothing) {
    // These two hosts cover four generations and virtual functions between them, so the walk
    // reaches many kinds of property.
    for (const char *scenario : {"mixed", "ferrox-sriov"}) {
        SCOPED_TRACE(scenario);
        start(scenario);
        // Taken after start-up, which itself writes on a new root.
        const std::string file = read(state_path());
        const int writes = sim().state_writes();
        size_t reads = 0;
        // A named std::function, because the lambda has to call itself for the child groups.
        const std::function<void(uint32_t)> walk = [&](uint32_t group) {
            for (uint32_t property : child_tags(group, TOKA_KIND_PROPERTY)) {
                // The result is ignored: a property may refuse to be read, and only the effect on
                // the file matters here.
                client_read(group, property);
                ++reads;
            }
            for (uint32_t child : child_tags(group, TOKA_KIND_GROUP)) walk(child);
        };
        walk(tag_at(""));
        // Guards against a walk that finds next to nothing and so passes without testing anything.
        EXPECT_GT(reads, 1000u);
        EXPECT_EQ(sim().state_writes(), writes);
        EXPECT_EQ(read(state_path()), file);
        // Only complaints about a change made during a read count; others are left to the tests
        // they concern.
        for (const std::string &complaint : sim().complaints())
            EXPECT_EQ(complaint.find("in a read"), std::string::npos) << complaint;
        sim().forget_state();
        stop();
    }
}

TEST_F(StateTest, ARestartKeepsTheNetworkAndPersistentLoginsAndLosesWhatRamHeld) {
    start("qm3");
    const std::string lhba = "Quilmar0/iSCSIPhysicalHBA0/LogicalHBA0";
    ASSERT_EQ(act(lhba, "AddTarget", {sim::kSiteTargets[0], "192.168.100.11", kAbsent, kAbsent}), 0u);
    ASSERT_EQ(act(lhba + "/Target0", "Login", {kAbsent, kAbsent, kAbsent, kAbsent, kAbsent}), 0u)
        << last_status().text;
    sim::IscsiInitiator &i = iscsi().initiator;
    // Put straight into the firmware's memory, past the library. Bit 0 of the flags marks a
    // session that is not persistent, which the check after the restart relies on.
    sim::Session ram_only;
    ram_only.target = "iqn.x:logged-in-once";
    ram_only.flags = 1;
    i.sessions.push_back(ram_only);
    iscsi().net.arp.push_back({{192, 168, 5, 99}, {0, 1, 2, 3, 4, 5}});
    // The VLAN is changed last on purpose: it writes this function's record while the extra
    // session and ARP entry exist, so either of them would come back if the record held it.
    ASSERT_EQ(act(kTcpip, "ConfigureVLAN", {"8", kAbsent}), 0u);

    // Destroys the simulator, so the reference i is invalid from here on and the records are
    // fetched again.
    restart("qm3");
    EXPECT_EQ(iscsi().net.vlan_tag, 8);
    EXPECT_EQ(iscsi().net.arp.size(), 1u) << "only the gateway's entry, as after any power cycle";
    // AddTarget made an entry and logged it in, the login made another with the next ISID.
    ASSERT_EQ(iscsi().initiator.persistent.size(), 2u);
    ASSERT_EQ(iscsi().initiator.sessions.size(), 2u) << "the sessions of the persistent entries alone";
    for (const sim::Session &s : iscsi().initiator.sessions) {
        EXPECT_EQ(s.target, sim::kSiteTargets[0]);
        EXPECT_EQ(s.flags & 1, 0u) << "persistent";
    }
    EXPECT_GE(find_tag("Quilmar0/iSCSIPhysicalHBA0/LogicalHBA0/Target0/Session1"), 0)
        << "start-up found the sessions and their target";
    EXPECT_GE(find_tag("Quilmar0/iSCSIPhysicalHBA0/LogicalHBA0/Target0/LUN1"), 0) << "and the target's units";
}

// Works on the host's records without a file or the library: it prepares values that wait for a
// reboot, then calls power_on and looks at what became current.
TEST_F(StateTest, PowerOnRunsTheFlashedFirmwareAndWhatWaitedForTheReboot) {
    sim::Simulator s;
    ASSERT_TRUE(s.load("ferrox"));
    sim::Host &h = s.host();
    sim::settle_state(h);
    sim::Adapter &a = h.adapters[0];
    a.flash_firmware_version = "12.1.0.0";
    sim::ProfileState &p = a.settings.profile;
    // Makes the configured profile one descriptor shorter than the running one, so the comparison
    // after power-on shows that the configured list was taken over.
    p.configured.pop_back();
    p.next_id = 2;
    p.reset_needed = true;
    a.settings.factory.links.next = 3;
    a.settings.factory.ari.next = 5;
    // The last function of a ferrox adapter is an iSCSI one.
    sim::IscsiInitiator &i = a.functions.back().initiator;
    // Two entries that differ in portal and flags. The first has 0x100 on top of 0x40, and its
    // session must come up with exactly 0x100: the boot mark is carried over, 0x40 is not, and bit
    // 0 stays clear because the session is persistent.
    i.persistent.push_back({"iqn.x:in", 1, sim::ipv4(10, 4, 4, 3), 3260, 1, i.name, 0x140, {}});
    i.persistent.push_back({"iqn.x:refused", 1, sim::ipv4(10, 4, 4, 4), 3260, 2, i.name, 0x40, {}});
    sim::LoginPolicy unreachable;
    unreachable.unreachable = true;
    i.policies.push_back({{sim::ipv4(10, 4, 4, 4), 3260}, unreachable});

    sim::power_on(h);
    EXPECT_EQ(a.firmware_version, "12.1.0.0");
    EXPECT_EQ(p.current.size(), p.configured.size());
    EXPECT_EQ(p.active_id, 2);
    EXPECT_FALSE(p.reset_needed);
    EXPECT_EQ(a.settings.factory.links.active, 3);
    EXPECT_EQ(a.settings.factory.ari.active, 5);
    ASSERT_EQ(i.sessions.size(), 1u) << "the portal that refuses keeps its entry out";
    EXPECT_EQ(i.sessions[0].target, "iqn.x:in");
    EXPECT_EQ(i.sessions[0].flags, 0x100u) << "a persistent boot session";
}

// Each damaged text is put in place before a start, which must name the problem, move the file
// aside unchanged and leave the host at its factory values.
TEST_F(StateTest, DamagedFilesAreSetAsideWithoutReplacingEarlierOnesAndTheHostStartsAsNew) {
    struct Case {
        const char *what;
        std::string text;
        const char *problem;
    } cases[] = {
        {"not a state file", "hello\n", "not a state file of the simulated host"},
        {"another version", "toka-sim-state 1\nchecksum 00000000\n", "a state file of another version"},
        {"cut short", framed("record adapter QM3T100231\nsignature 05\n").substr(0, 40), "cut short"},
        {"a changed byte",
         [] {
             std::string t = framed("record adapter QM3T100231\nsignature 05\n");
             // Byte 52 is the space after "signature": 17 bytes of version line, 26 of record
             // line, 9 of keyword. The body changes while the checksum line stays as computed.
             t[52] = '6';
             return t;
         }(),
         "its checksum does not match its contents"},
        {"a line the reader does not know", framed("record adapter QM3T100231\nsignature 05\ncolour blue\n"),
         "the record adapter QM3T100231 is damaged"},
        {"a record too long", framed("record adapter QM3T100231\nsignature " + std::string(266, '1') + "\n"),
         "the record adapter QM3T100231 is damaged"},
        {"a bad escape", framed("record adapter QM3T10023%1\n"), "line 2 is damaged"},
        {"a line before any record", framed("signature 05\n"), "line 2 is damaged"},
        {"a record twice", framed("record adapter QM3T100231\nrecord adapter QM3T100231\n"),
         "line 3 is damaged"},
        {"an entry under another key",
         framed(
             "record persistent QM3T100231 2 iscsi iqn.t 0a000001 3260 0\npersistent iqn.u 1 0a000001 3260 0 iqn.x 64 -\n"),
         "the record persistent QM3T100231 2 iscsi iqn.t 0a000001 3260 0 is damaged"},
        {"a descriptor without its fields",
         framed("record adapter QM3T100231\nprofile 1 1 1 0\ndescriptor configured 0 5502\n"),
         "the record adapter QM3T100231 is damaged"},
    };
    // Counts the files set aside so far, since they share one root and the earlier ones must stay.
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        write(state_path(), c.text);
        // The library is not opened, because its first command would write a new state file and
        // hide that the old one is gone.
        start("qm3", false);
        EXPECT_EQ(sim().state_problem(), c.problem);
        // The first file becomes ".damaged", the second ".damaged.1", the third ".damaged.2".
        const std::string aside = state_path() + ".damaged" + (n == 0 ? "" : "." + std::to_string(n));
        // The simulator reports the path as seen on the host, without the test's root, so only the
        // suffix is taken from the full path.
        EXPECT_EQ(sim().set_aside(), std::string(sim::kStateFile) + aside.substr(state_path().size()));
        EXPECT_EQ(read(aside), c.text);
        EXPECT_FALSE(std::filesystem::exists(state_path()));
        EXPECT_EQ(sim().host().adapters[0].config_signature[0], 0) << "a new host";
        stop();
        ++n;
    }
    // A batch cut short by a writer that died is left out, and cut away before the next one is appended.
    const std::string sound = framed("record adapter QM3T100231\nsignature 05\n");
    // One complete batch with its checksum, followed by the start of another that has none.
    write(state_path(), sound + "record adapter QM3T100231\nsignature 0");
    start("qm3", false);
    EXPECT_TRUE(sim().state_problem().empty());
    EXPECT_EQ(sim().host().adapters[0].config_signature[0], 5) << "a sound file with a part of the records";
    // Opening the library changes the signature, which appends a batch and so forces the torn tail
    // to be dealt with.
    init();
    const std::string text = read(state_path());
    // The sound batch is kept byte for byte: later writes add to the file and do not rewrite it.
    EXPECT_EQ(text.substr(0, sound.size()), sound);
    EXPECT_EQ(text.find("signature 0\n", sound.size()), std::string::npos);
    // Reads the file once more with the new batch behind the sound one, which would be reported as
    // damage if the tail still stood between them.
    restart("qm3");
    EXPECT_TRUE(sim().state_problem().empty());
}

// Swaps the adapter back and forth on one root. Records are keyed by serial number, so each
// adapter finds its own VLAN, 12 or 13, and a run with one must write back the other's untouched.
TEST_F(StateTest, TheSectionOfAnAdapterTheHostLacksIsKeptForItsReturn) {
    start("qm3");
    ASSERT_EQ(act(kTcpip, "ConfigureVLAN", {"12", kAbsent}), 0u);
    restart("ferrox");
    // 0xFFFF is the value with no VLAN configured, so nothing of the other adapter's 12 was
    // applied.
    EXPECT_EQ(iscsi().net.vlan_tag, 0xFFFF) << "another adapter";
    ASSERT_EQ(act(kTcpip, "ConfigureVLAN", {"13", kAbsent}), 0u);
    const std::string text = read(state_path());
    EXPECT_NE(text.find("adapter QM3T100231\n"), std::string::npos);
    EXPECT_NE(text.find("adapter FerroxT100231\n"), std::string::npos);
    restart("qm3");
    EXPECT_EQ(iscsi().net.vlan_tag, 12);
    // The second swap checks the other direction: the qm3 run kept the records of the ferrox
    // adapter too.
    restart("ferrox");
    EXPECT_EQ(iscsi().net.vlan_tag, 13);
}

TEST_F(StateTest, ForgettingTheStateMakesANewHost) {
    start("qm3");
    ASSERT_EQ(act(kTcpip, "ConfigureVLAN", {"9", kAbsent}), 0u);
    stop();
    // Without the library, so no start-up command writes the file again after it is forgotten.
    start("qm3", false);
    EXPECT_EQ(iscsi().net.vlan_tag, 9);
    sim().forget_state();
    EXPECT_FALSE(std::filesystem::exists(state_path()));
    // Forgetting also resets the running host in memory; otherwise its next change would write the
    // old settings back.
    EXPECT_EQ(iscsi().net.vlan_tag, 0xFFFF);
    EXPECT_EQ(sim().host().adapters[0].config_signature[0], 0);
}

// The firmware's target list after a power cycle holds what flash names: a target logged out and deleted
// in one run is gone in the next, and stays gone.
TEST_F(StateTest, ATargetLoggedOutAndDeletedIsAbsentAtTheNextRuns) {
    const std::string lhba = "Quilmar0/iSCSIPhysicalHBA0/LogicalHBA0";
    start("qm3");
    ASSERT_EQ(act(lhba, "AddTarget", {sim::kSiteTargets[0], "192.168.100.11", kAbsent, kAbsent}), 0u)
        << last_status().text;
    restart("qm3");
    ASSERT_GE(find_tag(lhba + "/Target0"), 0) << "its persistent login brought it back";
    ASSERT_EQ(iscsi().initiator.targets.size(), 1u);
    // The logout comes first and must also remove the persistent entry, because an entry left in
    // flash would log in at the next start and list the target again.
    ASSERT_EQ(act(lhba + "/Target0", "Logout", {kAbsent, kAbsent}), 0u) << last_status().text;
    ASSERT_EQ(act(lhba, "DeleteTarget", {"0"}), 0u) << last_status().text;
    // The first run reads the file the deletion left; the second reads what that run kept, so a
    // target brought back late is caught as well.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        restart("qm3");
        EXPECT_LT(find_tag(lhba + "/Target0"), 0);
        EXPECT_TRUE(iscsi().initiator.targets.empty());
        EXPECT_TRUE(iscsi().initiator.persistent.empty());
        // The library keeps a target list of its own on the host, which could also bring the
        // target back. A list that does not exist reads as empty and passes.
        EXPECT_EQ(read(host_path("/scratch/Tarvek/savetgt.txt")).find(sim::kSiteTargets[0]),
                  std::string::npos);
    }
}

TEST_F(StateTest, PowerOnListsTheBootTargetOfARegion) {
    sim::Simulator s;
    ASSERT_TRUE(s.load("ferrox"));
    sim::Adapter &a = s.host().adapters[0];
    sim::Function &f = a.functions.back();
    // Region 3 of the function's port with one boot-target entry (IPv4 10.1.2.3 port 3261).
    const std::string name = "iqn.boot:disk";
    std::vector<uint8_t> entry = {3, 0,    0,    3, 1,
                                  1, 0,    1,    0, 0,
                                  0, 0,    0,    0, 0,
                                  0, 0,    0,    1, 0,
                                  0, 0xBD, 0x0C, 0, static_cast<uint8_t>(name.size()),
                                  0, 0,    10,   1, 2,
                                  3};
    entry.insert(entry.end(), name.begin(), name.end());
    entry.insert(entry.end(), {0, 0, 0, 0, 0});
    // The length field leaves out the type byte and its own two bytes, and is stored low byte
    // first. The entry has 31 fixed bytes, 13 of name and 5 after it, 49 in all, so the field
    // holds 46.
    const uint16_t v = static_cast<uint16_t>(entry.size() - 3);
    entry[1] = static_cast<uint8_t>(v);
    entry[2] = static_cast<uint8_t>(v >> 8);
    // A 16-byte header stands before the entries, and its byte 4 takes the entry's full size, 49.
    std::vector<uint8_t> region(16, 0);
    region[4] = static_cast<uint8_t>(entry.size());
    region.insert(region.end(), entry.begin(), entry.end());
    char object[104];
    // The object's name carries the function's port in hexadecimal, so the region must be filed
    // under this function's own port to be found.
    std::snprintf(object, sizeof object, "/iscsidata/Port%x/Instance0/Region3", f.port);
    a.maintenance.objects[object] = region;
    // A leftover from the last run. Power-on has to clear it, which is why exactly one target is
    // expected afterwards.
    f.initiator.targets.push_back({0x100, "iqn.x:of-the-last-run", "", {}});

    sim::power_on(s.host());
    ASSERT_EQ(f.initiator.targets.size(), 1u);
    EXPECT_EQ(f.initiator.targets[0].name, name);
    ASSERT_EQ(f.initiator.targets[0].portals.size(), 1u);
    EXPECT_EQ(f.initiator.targets[0].portals[0].address, sim::ipv4(10, 1, 2, 3));
    EXPECT_EQ(f.initiator.targets[0].portals[0].port, 3261);
}

TEST_F(StateTest, TheStateFileAndItsLockAreTheOwnersAlone) {
    start("qm3");
    for (const char *path : {sim::kStateFile, sim::kStateLock}) {
        SCOPED_TRACE(path);
        struct stat st = {};
        // lstat does not follow links, so a symbolic link in place of the file fails the
        // regular-file check below.
        ASSERT_EQ(::lstat(host_path(path).c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u) << "the file holds CHAP secrets";
    }
}

// Two clients on one root, each adding targets to its own function and setting a QoS limit, round after
// round: every change either acknowledged is in the file, and in the host that starts from it.
TEST_F(StateTest, TwoClientsOnOneRootKeepEveryAcknowledgedChange) {
    // Each client adds kTargets targets in each round, and nothing is removed between rounds, so
    // the expected count grows with the round.
    constexpr int kRounds = 20, kTargets = 5;
    // Runs one client as a process of its own. The two values are captured by copy, and the exit
    // code tells which step failed: 2 for a target, 3 for the limit.
    const auto client = [&](int which, int round) {
        return spawn([&, which, round] {
            start("qm3");
            const std::string hba = "Quilmar0/iSCSIPhysicalHBA" + std::to_string(which);
            for (int t = 0; t < kTargets; ++t) {
                // Client, round and number make the name unique, so no target replaces an earlier
                // one and a lost write shows up as a missing entry.
                const std::string name = "iqn.2026-01.com.example:c" + std::to_string(which) + "-r" +
                                         std::to_string(round) + "-t" + std::to_string(t);
                if (act(hba + "/LogicalHBA0", "AddTarget", {name, "192.168.100.11", kAbsent, kAbsent}) != 0)
                    return 2;
            }
            if (set(hba + "/LogicalHBA0/iSCSIQoS/MaxIosPerSecond", std::to_string(10 + round)) != 0) return 3;
            stop();
            return 0;
        });
    };
    // Stops at the first round with a failure, since later rounds build on the same file and would
    // only repeat it.
    for (int round = 0; round < kRounds && !HasFailure(); ++round) {
        SCOPED_TRACE(round);
        // Both are spawned before either is waited for, so that their starts and writes can
        // overlap.
        const pid_t first = client(0, round), second = client(1, round);
        ASSERT_EQ(exit_code(first), 0);
        ASSERT_EQ(exit_code(second), 0);
        // Starts only after both clients have ended, so this host sees the finished file.
        start("qm3");
        EXPECT_TRUE(sim().state_problem().empty()) << sim().state_problem();
        for (int which = 0; which < 2; ++which) {
            // 5 entries after the first round, 100 after the twentieth.
            EXPECT_EQ(iscsi(static_cast<size_t>(which)).initiator.persistent.size(),
                      static_cast<size_t>(kTargets * (round + 1)));
            // Read through the library, so the limit is checked as a client would see it. It
            // differs in each round, so a value left from the round before fails.
            EXPECT_EQ(get("Quilmar0/iSCSIPhysicalHBA" + std::to_string(which) +
                          "/LogicalHBA0/iSCSIQoS/MaxIosPerSecond")
                          .value,
                      std::to_string(10 + round));
        }
        stop();
    }
}

// Makes firmware files and reads the version back from them, so the maker and the readers agree on
// where it stands.
TEST_F(StateTest, MadeFirmwareFilesNameTheVersionTheyInstall) {
    for (Generation g : {Generation::QM2, Generation::QM3, Generation::Ferrox}) {
        const std::vector<uint8_t> image = sim::make_firmware_image(g, "1.2.3.4");
        ASSERT_FALSE(image.empty());
        // The firmware component starts at the first byte that begins a version record.
        std::optional<std::string> found;
        // Looks at 16-byte steps while at least 48 bytes remain and stops at the first record that
        // yields a version.
        for (size_t at = 0; at + 48 <= image.size() && !found; at += 16)
            found = sim::component_version(std::span<const uint8_t>(image).subspan(at));
        EXPECT_EQ(found, "1.2.3.4") << sim::generation_name(g);
    }
    // Vondrel firmware is an object file rather than an image of components, so it has a reader of
    // its own.
    EXPECT_EQ(sim::object_file_version(sim::make_firmware_image(Generation::Vondrel, "2.2.0.1")), "2.2.0.1");
    // A uniform filler holds no version record and must give no value rather than a wrong one.
    EXPECT_EQ(sim::component_version(std::vector<uint8_t>(64, 0x5A)), std::nullopt);
    // 0x7F is not a printable character, so no text can be taken from this filler as a revision.
    std::vector<uint8_t> object(200, 0x7F);
    object[11] = 0xF7;
    EXPECT_EQ(sim::object_file_version(object), std::nullopt) << "no printable revision ended in its field";
    // No image is made for Pyx, which is reported as an empty result; in the same way its name
    // maps to no image generation below.
    EXPECT_TRUE(sim::make_firmware_image(Generation::Pyx, "1").empty());
    EXPECT_EQ(sim::image_generation("QM3"), Generation::QM3);
    EXPECT_EQ(sim::image_generation("pyx"), std::nullopt);
}

}  // namespace
}  // namespace toka::test
