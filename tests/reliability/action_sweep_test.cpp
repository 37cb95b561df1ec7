// Multi-step actions under faults: each action of the table runs once unfailed on a fresh simulated
// host, then once for each of its firmware commands and once for each of its allocations failing. A run
// either fails with a status or ends where the unfailed run ended (action_sweep.h says what is
// compared). Where a row names informational statuses, a step of that action may fail and the action
// still succeed with that status, as the action promises its clients.
#include "reliability/action_sweep.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/host.h"
#include "sim/model_adapter.h"
#include "support/fixture.h"

namespace toka::test {
namespace {

const std::string kAbsent = "\xff";
const std::string kPhba = "Quilmar0/iSCSIPhysicalHBA0";
const std::string kLhba = kPhba + "/LogicalHBA0";
const std::string kTarget = kLhba + "/Target0";
const std::string kPortal = kLhba + "/Discovery/SendTargetPortal0";
const std::string kDcbx = "Quilmar0/PortDiscoveryAndConfiguration0/DCBX";
const std::string kChannels = "Quilmar0/PortDiscoveryAndConfiguration0/ChannelManagement";
constexpr char kTargetName[] = "iqn.2001-05.com.example:disk";

// Informational statuses a success may carry.
constexpr uint32_t kLunsUnread = 90;
constexpr uint32_t kEtoNotSet = 58;               // logged in, the extended timeout could not be applied
const std::string kCoreDumpProperties = "11/21";  // logged in or out, the LUN list could not be read
const std::string kFlowControl = "1/205";         // a port's flow control, read and written
// The statuses the unfailed runs end with.
constexpr uint32_t kActiveSessions = 41, kRebootForChannels = 284, kRebootForProfile = 304, kProfileSet = 280,
                   kFactoryReset = 239, kErased = 184, kNoSoftwareStack = 340, kNoEtoOnSoftwareStack = 302,
                   kNoDhcpIsnsOnSoftwareStack = 310, kNoTargetsFromSoftwareStack = 79;

// Port 0 of a QM3 running KVX with the NIC channel of PCI function 2 and the iSCSI channel of function 3.
void two_channels(sim::Simulator &s) {
    sim::Adapter &adapter = s.host().adapters[0];
    sim::ensure_profile(adapter);
    sim::ProfileState &profile = sim::adapter_model(adapter).profile;
    const sim::DescriptorList list = {
        sim::pcie_descriptor(2, 1, 1, 1, false, 0),
        sim::channel_descriptor(0x51, 2, 0, {0x02, 0x11, 0x22, 0x33, 0x44, 0x55}, 10, 60),
        sim::pcie_descriptor(3, 2, 1, 2, false, 0),
        sim::channel_descriptor(0x52, 3, 0, {0x02, 0x11, 0x22, 0x33, 0x44, 0x66}, 5, 50)};
    for (sim::DescriptorList *view : {&profile.configured, &profile.current}) {
        *view = list;
        view->insert(view->begin(), sim::port_descriptor(0, 2, 4, 2, 1, 1, 0));
    }
}

void add_target(sim::Simulator &) {
    ASSERT_EQ(run_client_action(kLhba, "AddTarget", {kTargetName, "10.4.4.4", "3260", kAbsent}), 0u)
        << last_status().text;
}

// The target's session, open in the tree, closed in the firmware: a change of CHAP settings logs it in
// again with the new settings.
void add_target_with_a_dead_session(sim::Simulator &s) {
    add_target(s);
    for (sim::Function &f : s.host().adapters[0].functions)
        for (sim::Session &session : f.initiator.sessions) session.state = 0x20;
}

// A target without a session: added, then logged out.
void add_target_without_a_session(sim::Simulator &s) {
    add_target(s);
    ASSERT_EQ(run_client_action(kTarget, "Logout", {}), 0u) << last_status().text;
    ASSERT_EQ(find_node(kTarget + "/Session0"), nullptr);
}

void add_sendtargets_portal(sim::Simulator &) {
    ASSERT_EQ(run_client_action(kLhba + "/Discovery", "AddSendTargetPortal", {"10.9.9.9", "3260"}), 0u)
        << last_status().text;
}

void add_isns_server(sim::Simulator &) {
    ASSERT_EQ(run_client_action(kPhba + "/iSNS", "ConfigureiSNSServer", {"10.7.7.7", "3205"}), 0u)
        << last_status().text;
}

// Everything an erase takes away: a target whose session is closed, a SendTargets portal, an iSNS
// server, a route and the initiator's CHAP settings.
void configured_function(sim::Simulator &s) {
    add_target_with_a_dead_session(s);
    add_sendtargets_portal(s);
    add_isns_server(s);
    ASSERT_EQ(run_client_action(kLhba + "/InitiatorLoginOptions/Authentication", "ConfigureCHAP",
                                {"One-Way CHAP", kAbsent, kAbsent, "tgtuser", "targetsecret", kAbsent}),
              0u)
        << last_status().text;
    for (sim::Function &f : s.host().adapters[0].functions)
        if (f.kind == sim::Kind::Iscsi) {
            f.net.routes.push_back({{10, 1, 0, 0}, {255, 255, 0, 0}, {192, 168, 5, 1}});
            return;
        }
}

void target_and_portal(sim::Simulator &s) {
    add_target_without_a_session(s);
    add_sendtargets_portal(s);
}

// The first iSCSI function reaches a SendTargets service at 10.9.9.9 that reports two targets.
void sendtargets_service(sim::Simulator &s) {
    for (sim::Function &f : s.host().adapters[0].functions) {
        if (f.kind != sim::Kind::Iscsi) continue;
        sim::SendTargetsPortal &p = f.sendtargets.portals.emplace_back();
        p.address = sim::ipv4(10, 9, 9, 9);
        for (const char *name : {"iqn.2001-05.com.example:found1", "iqn.2001-05.com.example:found2"}) {
            sim::DiscoveredTarget &t = p.targets.emplace_back();
            t.name = name;
            t.portals.emplace_back().address = sim::ipv4(10, 9, 9, 20);
        }
        return;
    }
}

void write_host_file(const std::string &path, const std::vector<uint8_t> &bytes) {
    const std::string real = host::root() + path;
    std::string dir = real.substr(0, real.rfind('/'));
    std::filesystem::create_directories(dir);
    std::ofstream(real, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A Vondrel object file of two pieces: its size, version 1 and the object kind in its header.
void vondrel_object(sim::Simulator &) {
    std::vector<uint8_t> file(40000);
    for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<uint8_t>(i * 31 ^ (i >> 9));
    const uint32_t size = static_cast<uint32_t>(file.size());
    for (int i = 0; i < 4; ++i) file[i] = static_cast<uint8_t>(size >> (8 * i));
    file[4] = 1, file[5] = 0, file[6] = 0, file[7] = 0, file[8] = file[9] = file[10] = 0, file[11] = 0xF7;
    write_host_file("/images/vondrel.obj", file);
}

void output_directory(sim::Simulator &) {
    std::filesystem::create_directories(host::root() + "/out");
}

void fat_data(sim::Simulator &s) {
    output_directory(s);
    s.host().adapters[0].fat.assign(3000, 0x5A);
}

void arm_log(sim::Simulator &s) {
    output_directory(s);
    sim::Logs &logs = s.host().adapters[0].maintenance.logs;
    logs.string_table.assign(3000, 'a');
    logs.ram_log.assign(40 * 64, 0x11);
    logs.flash_log.assign(64, 0x22);
}

void firmware_cli(sim::Simulator &s) {
    output_directory(s);
    s.host().adapters[0].maintenance.coredump.cli["ps"] = "pid 1 idle\npid 2 iscsi\n";
}

// Small core-dump components, so that a sweep over every command stays short.
void small_core_dump(sim::Simulator &s) {
    output_directory(s);
    s.host().adapters[0].maintenance.coredump.components = {
        {2, {0, {{0, 1, 300}}}},
        {3, {0, {{0, 0, 500}}}},
    };
}

// Every action with a software-stack hook, run while the open-iSCSI driver runs the iSCSI functions:
// this library drives no such stack, so each refuses, with its status, and changes nothing.
template <typename Row>
void software_stack_rows(const Row &row, const std::vector<std::string> &chap) {
    struct Stacked {
        const char *name;
        std::string group;
        const char *action;
        std::vector<std::string> params;
        void (*arrange)(sim::Simulator &);
        uint32_t status;
    };
    const std::string target_chap = kTarget + "/TargetLoginOptions/Authentication",
                      portal_chap = kPortal + "/SendTargetPortalLoginOptions/Authentication";
    const Stacked stacked[] = {
        {"AddTarget",
         kLhba,
         "AddTarget",
         {kTargetName, "10.4.4.4", "3260", kAbsent},
         nullptr,
         kNoSoftwareStack},
        {"AddTargetPortal", kTarget, "AddTargetPortal", {"10.4.4.5", "3260"}, add_target, kNoSoftwareStack},
        {"DeleteTarget", kLhba, "DeleteTarget", {"0"}, add_target_without_a_session, kNoSoftwareStack},
        {"DeleteTargetPortal",
         kTarget,
         "DeleteTargetPortal",
         {"0"},
         add_target_without_a_session,
         kNoSoftwareStack},
        {"Login", kTarget, "Login", {}, add_target_without_a_session, kNoSoftwareStack},
        {"Logout", kTarget, "Logout", {}, add_target, kNoSoftwareStack},
        {"ConfigureCHAPOfATarget", target_chap, "ConfigureCHAP", chap, add_target, kNoSoftwareStack},
        {"DeleteCHAPOfATarget", target_chap, "DeleteCHAP", {}, add_target, kNoSoftwareStack},
        {"ConfigureCHAPOfASendTargetsPortal", portal_chap, "ConfigureCHAP", chap, add_sendtargets_portal,
         kNoSoftwareStack},
        {"DeleteCHAPOfASendTargetsPortal",
         portal_chap,
         "DeleteCHAP",
         {},
         add_sendtargets_portal,
         kNoSoftwareStack},
        {"AddSendTargetPortal",
         kLhba + "/Discovery",
         "AddSendTargetPortal",
         {"10.9.9.9", "3260"},
         nullptr,
         kNoSoftwareStack},
        {"DiscoverTargets", kPortal, "DiscoverTargets", {}, add_sendtargets_portal, kNoSoftwareStack},
        {"RefreshAvailableTargets",
         kLhba + "/Discovery",
         "RefreshAvailableTargets",
         {},
         nullptr,
         kNoTargetsFromSoftwareStack},
        {"EraseConfiguration", kPhba, "EraseConfiguration", {}, target_and_portal, kNoSoftwareStack},
        {"ConfigureiSNSServer",
         kPhba + "/iSNS",
         "ConfigureiSNSServer",
         {"10.7.7.7", "3205"},
         nullptr,
         kNoSoftwareStack},
        {"DeleteiSNSServer", kPhba + "/iSNS", "DeleteiSNSServer", {"0"}, add_isns_server, kNoSoftwareStack},
        {"DiscoveryiSNSThruDHCP",
         kPhba + "/iSNS",
         "DiscoveryiSNSThruDHCP",
         {},
         nullptr,
         kNoDhcpIsnsOnSoftwareStack},
    };
    for (const Stacked &s : stacked) {
        SweptAction *a = row(std::string(s.name) + "OnTheSoftwareStack", s.group, s.action, s.params);
        a->arrange = s.arrange;
        a->software_stack = true;
        a->changes_nothing = true;
        a->unfailed = {false, s.status};
    }
    struct Written {
        const char *name;
        std::string group;
        const char *property, *value;
        void (*arrange)(sim::Simulator &);
        uint32_t status;
    };
    const Written written[] = {
        {"InitiatorNameWrite", kLhba + "/InitiatoriSCSIName", "InitiatoriSCSIName",
         "iqn.2001-05.com.example:host2", nullptr, kNoSoftwareStack},
        {"TargetEtoWrite", kTarget, "ETO", "60", add_target, kNoEtoOnSoftwareStack},
    };
    for (const Written &w : written) {
        SweptAction *a = row(std::string(w.name) + "OnTheSoftwareStack", w.group, "", {});
        a->property = w.property;
        a->value = w.value;
        a->arrange = w.arrange;
        a->software_stack = true;
        a->changes_nothing = true;
        a->unfailed = {false, w.status};
    }
}

std::vector<SweptAction> table() {
    std::vector<SweptAction> rows;
    const auto row = [&](std::string name, std::string group, std::string action,
                         std::vector<std::string> params) {
        SweptAction a;
        a.name = std::move(name);
        a.group = std::move(group);
        a.action = std::move(action);
        a.params = std::move(params);
        rows.push_back(std::move(a));
        return &rows.back();
    };
    const std::string one_way_chap[] = {"One-Way CHAP", kAbsent, kAbsent, "tgtuser", "targetsecret", kAbsent};
    const std::vector<std::string> chap(std::begin(one_way_chap), std::end(one_way_chap));

    row("AddTarget", kLhba, "AddTarget", {kTargetName, "10.4.4.4", "3260", kAbsent});
    row("AddTargetPortal", kTarget, "AddTargetPortal", {"10.4.4.5", "3260"})->arrange = add_target;
    row("Login", kTarget, "Login", {})->arrange = add_target;
    row("Logout", kTarget, "Logout", {})->arrange = add_target;
    row("ConfigureCHAPOfTheInitiator", kLhba + "/InitiatorLoginOptions/Authentication", "ConfigureCHAP",
        chap);
    row("ConfigureCHAPOfASendTargetsPortal", kPortal + "/SendTargetPortalLoginOptions/Authentication",
        "ConfigureCHAP", chap)
        ->arrange = add_sendtargets_portal;
    row("ConfigureCHAPOfATarget", kTarget + "/TargetLoginOptions/Authentication", "ConfigureCHAP", chap)
        ->arrange = add_target_with_a_dead_session;
    {
        SweptAction *a = row("TargetLoginOptionWrite", kTarget + "/TargetLoginOptions", "", {});
        a->property = "HeaderDigest";
        a->value = "CRC32C";
        a->arrange = add_target_with_a_dead_session;
    }
    row("AddSendTargetPortal", kLhba + "/Discovery", "AddSendTargetPortal", {"10.9.9.9", "3260"})
        ->file_faults = true;
    {
        SweptAction *a = row("DiscoverTargets", kPortal, "DiscoverTargets", {});
        a->prepare = sendtargets_service;
        a->arrange = add_sendtargets_portal;
    }
    for (const char *erase : {"EraseConfiguration", "EraseAllConfiguration"}) {
        const std::string group = erase[5] == 'A' ? "Quilmar0" : kPhba;
        SweptAction *a = row(std::string(erase) + "WithAnOpenSession", group, erase, {});
        a->arrange = add_target;
        a->unfailed = {false, kActiveSessions};
        // Erasing the whole adapter goes on with the other functions, ports and NIC functions.
        a->changes_nothing = erase[5] != 'A';
        SweptAction *b = row(erase, group, erase, {});
        b->arrange = configured_function;
        b->unfailed = {true, kErased};
        b->file_faults = true;
    }
    {
        SweptAction *a = row("ConfigureChannelManagement", "Quilmar0/ChannelManagement",
                             "ConfigureChannelManagement", {"Enabled", "NPAR"});
        a->scenario = "qm3";
        a->unfailed = {true, kRebootForChannels};
    }
    {
        SweptAction *a = row("ConfigureQoS", kChannels + "/Channel0", "ConfigureQoS", {"20", "80"});
        a->scenario = "qm3";
        a->prepare = two_channels;
    }
    {
        // Both ports of the adapter get their flow control and channels back, whichever port fails.
        SweptAction *a = row("SaveProfileOnTwoPorts", "Quilmar0/ProfileManagement", "SaveProfile", {});
        a->unfailed = {true, kRebootForProfile};
        a->port_turn = kFlowControl;
    }
    row("SetProfileId", "Quilmar0/ProfileManagement", "SetProfileId", {"2"})->unfailed = {true, kProfileSet};
    row("ResetFactoryDefaults", "Quilmar0", "ResetFactoryDefaults", {"3"})->unfailed = {true, kFactoryReset};
    {
        SweptAction *a = row("UpgradeFlashROM", "Quilmar0", "UpgradeFlashROM", {"/images/vondrel.obj"});
        a->scenario = "vondrel";
        a->prepare = vondrel_object;
    }
    {
        SweptAction *a =
            row("RetrieveTrivantaCoreDump", "Quilmar0", "RetrieveTrivantaCoreDump", {"/out/core.bin"});
        a->scenario = "qm3";
        a->prepare = small_core_dump;
        // Core-dump properties that cannot be read are a dead chip's defaults: the dump goes on as one.
        a->tolerated = {kCoreDumpProperties};
        // A component, segment or piece that cannot be read (or whose buffer cannot be had) is passed
        // over, and the dump succeeds telling the last of them.
        a->informational = {16, 266, 267, 269, 270};
    }
    {
        SweptAction *a = row("RetrieveFATData", "Quilmar0/FATData", "RetrieveFATData", {"/out/fat.bin"});
        a->scenario = "qm3";
        a->prepare = fat_data;
    }
    {
        SweptAction *a =
            row("RetrieveARMLog", "Quilmar0/ExtFATData", "RetrieveARMLog", {"/out/arm.log", "RAM"});
        a->scenario = "qm3";
        a->prepare = arm_log;
    }
    {
        SweptAction *a = row("RetrieveFwCliData", "Quilmar0", "RetrieveFwCliData", {"/out/cli.txt", "ps"});
        a->scenario = "qm3";
        a->prepare = firmware_cli;
    }
    row("AddApplicationTLV", kDcbx + "/ApplicationTLVGroups/AdministratorTLVSetting", "AddApplicationTLV",
        {"0", "0x8914", "0x20", kAbsent});
    row("ConfigurePGSettings", kDcbx + "/PriorityGroups/AdministratorPGSetting/PG2", "ConfigurePGSettings",
        {"0x05", "0"});
    software_stack_rows(row, chap);
    for (SweptAction &a : rows)
        if (a.action == "Login" || a.action == "Logout") a.informational.push_back(kLunsUnread);
    for (SweptAction &a : rows)
        if (a.action == "Login") a.informational.push_back(kEtoNotSet);
    return rows;
}

class ActionSweep : public LibraryTest, public ::testing::WithParamInterface<SweptAction> {
  protected:
    ActionSweep() { defer_init(); }
};

TEST_P(ActionSweep, FailsWithAStatusOrEndsInTheRecordedState) {
    const SweptAction &a = GetParam();
    const ActionSweepReport r = sweep_action(a);
    std::printf(
        "%s: result %s, status %u; %d commands, %d allocations, %d file operations; %d failed, %d "
        "informational, %d as recorded\n",
        a.name.c_str(), r.succeeded ? "0" : "non-zero", r.status, r.commands, r.allocations,
        r.file_operations, r.failed_runs, r.informational_runs, r.recorded_runs);
}

INSTANTIATE_TEST_SUITE_P(Actions, ActionSweep, ::testing::ValuesIn(table()),
                         [](const ::testing::TestParamInfo<SweptAction> &info) { return info.param.name; });

}  // namespace
}  // namespace toka::test
