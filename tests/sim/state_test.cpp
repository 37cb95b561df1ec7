// The simulated host's flash and NVRAM across process starts: the state file it keeps under its root,
// what a power cycle keeps and loses, what a second start writes, and how a damaged file is refused.
#include "sim/state.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "host/host.h"
#include "sim/firmware_image.h"
#include "sim/sim.h"
#include "sim/site.h"
#include "support/fixture.h"
#include "support/tree_helpers.h"
#include "toka/toka.h"

namespace toka::test {
namespace {

using sim::Generation;
using sim::Kind;

constexpr char kTcpip[] = "Quilmar0/iSCSIPhysicalHBA0/Network/TCPIPConfiguration";

class StateTest : public LibraryTest {
  protected:
    StateTest() { defer_init(); }
    void TearDown() override {
        stop();
        LibraryTest::TearDown();
    }

    // A process start of the host on this test's root, with the library opened on it.
    void start(const std::string &scenario, bool open_library = true) {
        sim_ = std::make_unique<sim::Simulator>();
        ASSERT_TRUE(sim_->load(scenario));
        sim_->persist();
        sim_->install();
        if (open_library) init();
    }
    void stop() {
        while (toka_client_count() > 0) TOKA_exit();
        if (sim_) sim_->uninstall();
        sim_.reset();
    }
    void restart(const std::string &scenario) {
        stop();
        start(scenario);
    }
    sim::Simulator &sim() { return *sim_; }
    sim::Function &iscsi(size_t n = 0) {
        for (sim::Function &f : sim().host().adapters.at(0).functions)
            if (f.kind == Kind::Iscsi && n-- == 0) return f;
        throw std::out_of_range("no such iSCSI function");
    }

    std::string state_path() const { return host_path(sim::kStateFile); }
    std::string read(const std::string &path) const {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void write(const std::string &path, const std::string &text) const {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << text;
    }
    // A file whose frame is sound: the version line, the body and its checksum.
    static std::string framed(const std::string &body) {
        const std::string text = "toka-sim-state 1\n" + body;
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
    inline static const std::string kAbsent = std::string(1, '\xFF');

  private:
    std::unique_ptr<sim::Simulator> sim_;
};

TEST_F(StateTest, EveryScenarioReadsBackTheFileItWrites) {
    for (const std::string &name : sim::Simulator::scenario_names()) {
        SCOPED_TRACE(name);
        sim::Simulator written;
        ASSERT_TRUE(written.load(name));
        sim::Host &h = written.host();
        sim::settle_state(h);
        if (!h.adapters.empty()) {
            // Values that need escaping, and records of every list the file holds.
            sim::Function &f = h.adapters[0].functions.back();
            f.initiator.alias = "esx host 100%";
            f.initiator.persistent.push_back(
                {"iqn.x:y", 1, sim::ipv4(10, 0, 0, 9), 3260, 7, "iqn.i", 0x40, {}});
            f.net.routes.push_back({{172, 16, 0, 0}, {255, 255, 0, 0}, {192, 168, 5, 1}});
            h.adapters[0].maintenance.logs.events.push_back({99, 1, 8, 2, {}, "own text, \n and more"});
        }
        const std::string text = sim::render_state(h, {});

        sim::Simulator read;
        ASSERT_TRUE(read.load(name));
        std::vector<std::string> carried;
        std::string problem;
        ASSERT_TRUE(sim::apply_state(read.host(), text, &carried, &problem)) << problem;
        EXPECT_TRUE(carried.empty());
        sim::settle_state(read.host());
        EXPECT_EQ(sim::render_state(read.host(), {}), text);
        for (size_t a = 0; a < h.adapters.size(); ++a)
            EXPECT_EQ(sim::state_fingerprint(read.host().adapters[a]), sim::state_fingerprint(h.adapters[a]));
    }
}

TEST_F(StateTest, ANewHostWritesItsFileWhenTheFirstCommandChangesItAndAnUnchangedOneNever) {
    start("qm3", false);
    EXPECT_FALSE(std::filesystem::exists(state_path())) << "nothing changed yet";
    init();
    EXPECT_GT(sim().state_writes(), 0) << "start-up marks the configuration signature";
    EXPECT_EQ(sim().host().adapters[0].config_signature[0], 3);
    const std::string first = read(state_path());

    restart("qm3");
    EXPECT_EQ(sim().state_writes(), 0);
    EXPECT_EQ(read(state_path()), first);
    EXPECT_EQ(sim().host().adapters[0].config_signature[0], 3) << "kept in NVRAM";
    EXPECT_TRUE(sim().state_problem().empty());
}

// What the file holds of an adapter is compared after every command, large records and the profile
// against copies of themselves: a read writes nothing, and a change of one byte anywhere is written.
TEST_F(StateTest, AReadWritesNothingAndEveryChangedByteIsWritten) {
    start("qm3");
    const std::string mac = "Quilmar0/NICPhysicalHBA0/NetworkBootConfiguration";
    const int before = sim().state_writes();
    for (int i = 0; i < 2; ++i) {
        const Read r = client_read(tag_at(mac), tag_at(mac + "/VolatileMACAddress"));
        EXPECT_EQ(r.result, 0u);
    }
    EXPECT_EQ(sim().state_writes(), before) << "reading the volatile MAC address changes nothing";

    sim::Adapter &a = sim().host().adapters[0];
    ASSERT_FALSE(a.settings.profile.configured.empty());
    const auto changed_by_a_read = [&](const char *what) {
        SCOPED_TRACE(what);
        const int writes = sim().state_writes();
        client_read(tag_at(mac), tag_at(mac + "/VolatileMACAddress"));
        EXPECT_EQ(sim().state_writes(), writes + 1);
        EXPECT_EQ(read(state_path()), sim::render_state(sim().host(), {}));
    };
    std::vector<uint8_t> &region = a.maintenance.objects["/iscsidata/bootinfo"];
    region.assign(4096, 0x5A);
    changed_by_a_read("a new region");
    // In place, so that each record stands where it stood when it was last compared.
    region[region.size() - 1] ^= 0x01;
    changed_by_a_read("the last byte of a region");
    a.settings.profile.configured.back().bytes.back() ^= 0x80;
    changed_by_a_read("the last byte of a profile descriptor");
    a.settings.profile.active_id ^= 1;
    changed_by_a_read("the active profile");
}

TEST_F(StateTest, ARestartKeepsTheNetworkAndPersistentLoginsAndLosesWhatRamHeld) {
    start("qm3");
    const std::string lhba = "Quilmar0/iSCSIPhysicalHBA0/LogicalHBA0";
    ASSERT_EQ(act(lhba, "AddTarget", {sim::kSiteTargets[0], "192.168.100.11", kAbsent, kAbsent}), 0u);
    ASSERT_EQ(act(lhba + "/Target0", "Login", {kAbsent, kAbsent, kAbsent, kAbsent, kAbsent}), 0u)
        << last_status().text;
    sim::IscsiInitiator &i = iscsi().initiator;
    sim::Session ram_only;
    ram_only.target = "iqn.x:logged-in-once";
    ram_only.flags = 1;
    i.sessions.push_back(ram_only);
    iscsi().net.arp.push_back({{192, 168, 5, 99}, {0, 1, 2, 3, 4, 5}});
    ASSERT_EQ(act(kTcpip, "ConfigureVLAN", {"8", kAbsent}), 0u);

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

TEST_F(StateTest, PowerOnRunsTheFlashedFirmwareAndWhatWaitedForTheReboot) {
    sim::Simulator s;
    ASSERT_TRUE(s.load("ferrox"));
    sim::Host &h = s.host();
    sim::settle_state(h);
    sim::Adapter &a = h.adapters[0];
    a.flash_firmware_version = "12.1.0.0";
    sim::ProfileState &p = a.settings.profile;
    p.configured.pop_back();
    p.next_id = 2;
    p.reset_needed = true;
    a.settings.factory.links.next = 3;
    a.settings.factory.ari.next = 5;
    sim::IscsiInitiator &i = a.functions.back().initiator;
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

TEST_F(StateTest, DamagedFilesAreSetAsideWithoutReplacingEarlierOnesAndTheHostStartsAsNew) {
    struct Case {
        const char *what;
        std::string text;
        const char *problem;
    } cases[] = {
        {"not a state file", "hello\n", "not a state file of the simulated host"},
        {"another version", "toka-sim-state 2\nchecksum 00000000\n", "a state file of another version"},
        {"cut short", framed("adapter QM3T100231\nsignature 05\n").substr(0, 40), "cut short"},
        {"a changed byte",
         [] {
             std::string t = framed("adapter QM3T100231\nsignature 05\n");
             t[30] = '6';
             return t;
         }(),
         "its checksum does not match its contents"},
        {"a line the reader does not know", framed("adapter QM3T100231\nsignature 05\ncolour blue\n"),
         "line 4 is damaged"},
        {"a record too long", framed("adapter QM3T100231\nsignature " + std::string(266, '1') + "\n"),
         "line 3 is damaged"},
        {"a bad escape", framed("adapter QM3T10023%1\n"), "line 2 is damaged"},
        {"a line before any adapter", framed("signature 05\n"), "line 2 is damaged"},
        {"a descriptor without its fields",
         framed("adapter QM3T100231\nprofile 1 1 1 0\ndescriptor configured 0 5502\n"), "line 4 is damaged"},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        write(state_path(), c.text);
        start("qm3", false);
        EXPECT_EQ(sim().state_problem(), c.problem);
        const std::string aside = state_path() + ".damaged" + (n == 0 ? "" : "." + std::to_string(n));
        EXPECT_EQ(sim().set_aside(), std::string(sim::kStateFile) + aside.substr(state_path().size()));
        EXPECT_EQ(read(aside), c.text);
        EXPECT_FALSE(std::filesystem::exists(state_path()));
        EXPECT_EQ(sim().host().adapters[0].config_signature[0], 0) << "a new host";
        stop();
        ++n;
    }
    write(state_path(), framed("adapter QM3T100231\nsignature 05\n"));
    start("qm3", false);
    EXPECT_TRUE(sim().state_problem().empty());
    EXPECT_EQ(sim().host().adapters[0].config_signature[0], 5) << "a sound file with a part of the lines";
}

TEST_F(StateTest, TheSectionOfAnAdapterTheHostLacksIsKeptForItsReturn) {
    start("qm3");
    ASSERT_EQ(act(kTcpip, "ConfigureVLAN", {"12", kAbsent}), 0u);
    restart("ferrox");
    EXPECT_EQ(iscsi().net.vlan_tag, 0xFFFF) << "another adapter";
    ASSERT_EQ(act(kTcpip, "ConfigureVLAN", {"13", kAbsent}), 0u);
    const std::string text = read(state_path());
    EXPECT_NE(text.find("adapter QM3T100231\n"), std::string::npos);
    EXPECT_NE(text.find("adapter FerroxT100231\n"), std::string::npos);
    restart("qm3");
    EXPECT_EQ(iscsi().net.vlan_tag, 12);
    restart("ferrox");
    EXPECT_EQ(iscsi().net.vlan_tag, 13);
}

TEST_F(StateTest, ForgettingTheStateMakesANewHost) {
    start("qm3");
    ASSERT_EQ(act(kTcpip, "ConfigureVLAN", {"9", kAbsent}), 0u);
    stop();
    start("qm3", false);
    EXPECT_EQ(iscsi().net.vlan_tag, 9);
    sim().forget_state();
    EXPECT_FALSE(std::filesystem::exists(state_path()));
    EXPECT_EQ(iscsi().net.vlan_tag, 0xFFFF);
    EXPECT_EQ(sim().host().adapters[0].config_signature[0], 0);
}

TEST_F(StateTest, MadeFirmwareFilesNameTheVersionTheyInstall) {
    for (Generation g : {Generation::QM2, Generation::QM3, Generation::Ferrox}) {
        const std::vector<uint8_t> image = sim::make_firmware_image(g, "1.2.3.4");
        ASSERT_FALSE(image.empty());
        // The firmware component starts at the first byte that begins a version record.
        std::optional<std::string> found;
        for (size_t at = 0; at + 48 <= image.size() && !found; at += 16)
            found = sim::component_version(std::span<const uint8_t>(image).subspan(at));
        EXPECT_EQ(found, "1.2.3.4") << sim::generation_name(g);
    }
    EXPECT_EQ(sim::object_file_version(sim::make_firmware_image(Generation::Vondrel, "2.2.0.1")), "2.2.0.1");
    EXPECT_EQ(sim::component_version(std::vector<uint8_t>(64, 0x5A)), std::nullopt);
    std::vector<uint8_t> object(200, 0x7F);
    object[11] = 0xF7;
    EXPECT_EQ(sim::object_file_version(object), std::nullopt) << "no printable revision ended in its field";
    EXPECT_TRUE(sim::make_firmware_image(Generation::Pyx, "1").empty());
    EXPECT_EQ(sim::image_generation("QM3"), Generation::QM3);
    EXPECT_EQ(sim::image_generation("pyx"), std::nullopt);
}

}  // namespace
}  // namespace toka::test
