// SaveProfile: the whole-profile write made from the configured tree and the profile file, and what
// follows it (reset-needed query, tree rebuild, flow control per port), checked on the bytes sent.
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "adapter/adapter_test.h"
#include "host/paths.h"

namespace toka::test {
namespace {

// Drives SaveProfile from an edited configured tree and checks the payload the adapter received.
// The payload is an 8-byte header, an 88-byte descriptor for each PCI function and a 68-byte
// multi-channel descriptor with one code per port. The configured and the running views are set
// apart on purpose, by mission_roles 0x0F and 0x01, so that the sent bytes show which view each
// descriptor was copied from. Edits come after start and before the save. Where a test clears the
// journal, it does so between those two steps.
constexpr uint8_t kCommon = 1, kSetProfile = 0xA5, kResetNeeded = 0x54, kMgmtFlow = 0xCD;
const std::string kManagement = "Quilmar0/ProfileManagement";
const std::string kConfigured = kManagement + "/ConfiguredProfile";
const std::array<uint8_t, 6> kMac{0x02, 0x54, 0x4B, 0x05, 0x00, 0x10};

// Four PCI functions on two ports: NIC 0x0 and iSCSI 0x1 on port 0, NIC 0x2 on port 1, and 0x3 which the
// profile can hold but does not configure. Include-all descriptors carry mission_roles 0x0F.
sim::DescriptorList four_functions() {
    // Tests below change this list by index: 0 and 1 are the ports, 2 and 3 function 0, 4 and 5
    // function 1, 6 and 7 function 2, and 8 function 3.
    sim::DescriptorList v = {
        sim::port_descriptor(0, 1, 4, 2, 1, 0, 0),   sim::port_descriptor(1, 1, 4, 2, 1, 0, 0),
        sim::pcie_descriptor(0, 1, 1, 0xF, true, 0), sim::channel_descriptor(0x51, 0, 0, kMac, 0, 100),
        sim::pcie_descriptor(1, 2, 1, 0xF, true, 0), sim::channel_descriptor(0x52, 1, 0, kMac, 0, 100),
        sim::pcie_descriptor(2, 1, 1, 0xF, true, 0), sim::channel_descriptor(0x51, 2, 1, kMac, 0, 100),
        sim::pcie_descriptor(3, 1, 0, 0xF, false, 0)};
    v.back().include_all_only = true;
    return v;
}

// The current view: the same functions, marked by mission_roles 0x01.
sim::DescriptorList running(const sim::DescriptorList &configured) {
    sim::DescriptorList v;
    for (sim::ProfileDescriptor d : configured) {
        // The running profile has no descriptor for function 3, so a save can take that one only
        // from the include-all reply.
        if (d.include_all_only) continue;
        if (d.bytes[0] == 0x50) d.bytes[20] = 0x01;
        v.push_back(d);
    }
    return v;
}

struct Sent {
    // The members are not in wire order: they come from bytes 13, 14, 12, 16 and 20 of a
    // descriptor.
    uint8_t pf_state, pf_type, sriov, number_vfs, roles;
};

class SaveProfileTest : public AdapterTest {
  public:
    std::string file_path() const { return host_path(paths::kProfileConfig); }

  protected:
    void start_with(const sim::DescriptorList &configured, const sim::DescriptorList &current) {
        start("ferrox", [&](sim::Host &h) {
            sim::ProfileState &p = sim::adapter_model(h.adapters[0]).profile;
            p.configured = p.profiles[1] = configured;
            p.current = current;
        });
    }
    // The one whole-profile write since the journal was cleared.
    std::vector<uint8_t> write() const {
        const auto writes = sent(kCommon, kSetProfile);
        EXPECT_EQ(writes.size(), 1u);
        // An empty result keeps a missing write from being indexed here; the EXPECT above has
        // already recorded the failure.
        return writes.empty() ? std::vector<uint8_t>{} : writes[0].payload;
    }
    static std::vector<Sent> functions(const std::vector<uint8_t> &r) {
        std::vector<Sent> out;
        // Starts after the 8-byte header and steps by 88. The multi-channel descriptor has type
        // 0x56, so it ends the loop.
        for (size_t at = 8; at + 88 <= r.size() && r[at] == 0x50; at += 88)
            out.push_back({r[at + 13], r[at + 14], r[at + 12], r[at + 16], r[at + 20]});
        return out;
    }
};

TEST_F(SaveProfileTest, TheTreeBecomesOneWholeProfileWrite) {
    start_with(four_functions(), running(four_functions()));
    ASSERT_EQ(set(kConfigured + "/Port0/Function0/SRIOVState", "Enabled").result, 0u);
    ASSERT_EQ(set(kConfigured + "/Port1/Function0/Protocol", "None").result, 0u);
    const Outcome o = act(kManagement, "SaveProfile");
    EXPECT_EQ(o.result, 0u) << o.text;
    EXPECT_EQ(o.status, 304u);
    const std::vector<uint8_t> r = write();
    // 8 + 4 * 88 + 68 = 428. Byte 4 counts the descriptors, four functions and one multi-channel,
    // which gives 5.
    ASSERT_EQ(r.size(), 428u);
    EXPECT_EQ(r[0], 1);
    EXPECT_EQ(r[3], 0x80);
    EXPECT_EQ(r[4], 5);
    const std::vector<Sent> f = functions(r);
    ASSERT_EQ(f.size(), 4u);
    // Enabling SR-IOV on function 0 sends 255 as its number of VFs. Function 2, set to None, gets
    // state 0 but keeps type 1. Function 3 is not in the running view, so it is the one with roles
    // 0x0F.
    const Sent expected[] = {
        {1, 1, 1, 255, 0x01}, {1, 2, 0, 0, 0x01}, {0, 1, 0, 0, 0x01}, {0, 1, 0, 0, 0x0F}};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(f[i].pf_state, expected[i].pf_state);
        EXPECT_EQ(f[i].pf_type, expected[i].pf_type);
        EXPECT_EQ(f[i].sriov, expected[i].sriov);
        EXPECT_EQ(f[i].number_vfs, expected[i].number_vfs);
        EXPECT_EQ(f[i].roles, expected[i].roles) << "the current profile's descriptor is sent";
        EXPECT_EQ(r[8 + 88 * i + 6], i);
    }
    // The multi-channel descriptor begins at 8 + 4 * 88 = 360. Its length byte 0x44 is 68, and
    // bytes 52 and 53 hold the codes of port 0 and port 1.
    EXPECT_EQ(r[360], 0x56);
    EXPECT_EQ(r[361], 0x44);
    EXPECT_EQ(r[360 + 52], 1);
    EXPECT_EQ(r[360 + 53], 1);
    EXPECT_EQ(sent(kCommon, kResetNeeded).size(), 1u);
    size_t flow_writes = 0;
    for (const sim::JournalEntry &e : sent(kCommon, kMgmtFlow))
        flow_writes += e.payload.size() > 1 && e.payload[1] == 8 ? 1 : 0;
    EXPECT_EQ(flow_writes, 2u) << "each port's flow control written again";
    EXPECT_EQ(stored(kConfigured + "/Port1/Function0/State"), "Disabled")
        << "the rebuilt tree shows the function as the adapter now has it";
}

TEST_F(SaveProfileTest, WhatEachEditSends) {
    struct Case {
        const char *what;
        std::function<void(SaveProfileTest &)> edit;
        std::vector<Sent> functions;  // pf_state, pf_type, sriov_state, number_vfs; roles ignored
        uint8_t mc0, mc1;
    };
    auto setting = [](const std::string &property, const std::string &value) {
        // Captured by copy, because the parameters are references that may be gone when the
        // returned function runs.
        return
            [=](SaveProfileTest &) { ASSERT_EQ(set(kConfigured + property, value).result, 0u) << property; };
    };
    // Profile 24 turns SR-IOV on for the three configured functions without any SRIOVState edit,
    // while function 3 stays off. NIC+RoCE and RoCE both go out as type 8. In the last case only
    // the file changes, not the tree, and port 1's code becomes 0, so the save takes port types
    // from the file.
    const Case cases[] = {
        {"profile 24 runs every configured function with SR-IOV",
         setting("/ProfileId", "24"),
         {{1, 1, 1, 255}, {1, 2, 1, 255}, {1, 1, 1, 255}, {0, 1, 0, 0}},
         1,
         1},
        {"NIC+RoCE sends RoCE",
         setting("/Port0/Function0/Protocol", "NIC+RoCE"),
         {{1, 8, 0, 0}, {1, 2, 0, 0}, {1, 1, 0, 0}, {0, 1, 0, 0}},
         1,
         1},
        {"RoCE sends RoCE",
         setting("/Port1/Function0/Protocol", "RoCE"),
         {{1, 1, 0, 0}, {1, 2, 0, 0}, {1, 8, 0, 0}, {0, 1, 0, 0}},
         1,
         1},
        {"NPAR on port 0",
         setting("/Port0/MCType", "NPAR"),
         {{1, 1, 0, 0}, {1, 2, 0, 0}, {1, 1, 0, 0}, {0, 1, 0, 0}},
         5,
         1},
        {"a type that names none sends 0",
         [](SaveProfileTest &t) {
             std::ifstream in(t.file_path());
             std::stringstream s;
             for (std::string line; std::getline(in, line);) {
                 // Function 0x2 is on port 1. The first ",None," in its line is the port type,
                 // since that field comes before the protocol.
                 if (line.find(",0x2,") != std::string::npos) line.replace(line.find(",None,"), 6, ",Bogus,");
                 s << line << "\n";
             }
             in.close();
             // The temporary stream is destroyed at the end of this statement, so the text has
             // reached the file before SaveProfile reads it.
             std::ofstream(t.file_path()) << s.str();
         },
         {{1, 1, 0, 0}, {1, 2, 0, 0}, {1, 1, 0, 0}, {0, 1, 0, 0}},
         1,
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        start_with(four_functions(), running(four_functions()));
        c.edit(*this);
        // Cleared after the edit so that write() sees the commands of the save alone.
        sim.clear_journal();
        EXPECT_EQ(act(kManagement, "SaveProfile").result, 0u);
        const std::vector<uint8_t> r = write();
        const std::vector<Sent> f = functions(r);
        ASSERT_EQ(f.size(), c.functions.size());
        for (size_t i = 0; i < f.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(f[i].pf_state, c.functions[i].pf_state);
            EXPECT_EQ(f[i].pf_type, c.functions[i].pf_type);
            EXPECT_EQ(f[i].sriov, c.functions[i].sriov);
            EXPECT_EQ(f[i].number_vfs, c.functions[i].number_vfs);
        }
        EXPECT_EQ(r[8 + 88 * f.size() + 52], c.mc0);
        EXPECT_EQ(r[8 + 88 * f.size() + 53], c.mc1);
        TOKA_exit();
    }
}

TEST_F(SaveProfileTest, FunctionsTheTreeLacksAreSentUnconfigured) {
    // Function 0 is not in the tree: an entry the tree did not fill must not stand for it.
    sim::DescriptorList v = four_functions();
    // Hiding function 0's PCIe descriptor from normal reads and removing its NIC channel keeps it
    // out of the tree, but the include-all reply still lists it.
    v[2].include_all_only = true;
    v.erase(v.begin() + 3);
    // The current profile lacks function 1: it and every function after it keep the include-all one.
    sim::DescriptorList current = running(four_functions());
    // Takes out entries 4 and 5, the PCIe and iSCSI descriptors of function 1. Function 0 is then
    // still found in the running view and sends 0x01; functions 1 to 3 send 0x0F.
    current.erase(current.begin() + 4, current.begin() + 6);
    start_with(v, current);
    EXPECT_EQ(act(kManagement, "SaveProfile").result, 0u);
    const std::vector<Sent> f = functions(write());
    ASSERT_EQ(f.size(), 4u);
    EXPECT_EQ(f[0].pf_state, 0);
    EXPECT_EQ(f[0].pf_type, 1);
    EXPECT_EQ(f[1].pf_type, 2);
    const uint8_t roles[] = {0x01, 0x0F, 0x0F, 0x0F};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(f[i].roles, roles[i]) << i;
}

TEST_F(SaveProfileTest, Failures) {
    struct Case {
        const char *what;
        uint8_t opcode;
        uint32_t status;
    };
    const Case cases[] = {{"the adapter refuses the profile", kSetProfile, 305},
                          {"the reset-needed query fails", kResetNeeded, 279},
                          {"the configured profile cannot be read", 0xA4, 278}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        start("ferrox");
        ASSERT_EQ(set(kConfigured + "/Port0/Function1/Protocol", "None").result, 0u);
        // Set up after the edit, so start and the set work normally and the failure falls within
        // the save.
        sim.fail_commands(kCommon, c.opcode, 1, 2);
        const Outcome o = act(kManagement, "SaveProfile");
        EXPECT_EQ(o.result, 1u);
        EXPECT_EQ(o.status, c.status);
        if (c.status == 305) {
            EXPECT_EQ(get(kConfigured + "/Port0/Function1/Protocol").value, "iSCSI") << "the edit is dropped";
        }
        TOKA_exit();
    }
}

TEST_F(SaveProfileTest, APortWhoseFlowControlFailsStopsNoLaterPort) {
    start("ferrox");
    ASSERT_EQ(set(kConfigured + "/Port0/Function1/Protocol", "None").result, 0u);
    sim.clear_journal();
    sim.fail_commands(kCommon, kMgmtFlow, 1, 2);  // port 0's flow control cannot be read
    const Outcome o = act(kManagement, "SaveProfile");
    EXPECT_EQ(o.result, 1u);
    EXPECT_EQ(o.status, 1u);
    EXPECT_EQ(
        o.text,
        "Failed to reset the flow control of a port after the profile was saved. Please check toka2d.log "
        "file for more information.");
    std::vector<uint8_t> written;
    for (const sim::JournalEntry &e : sent(kCommon, kMgmtFlow))
        if (e.payload.size() > 3 && e.payload[1] == 8) written.push_back(e.payload[3]);
    EXPECT_EQ(written, std::vector<uint8_t>{1}) << "port 1's flow control is written all the same";
}

}  // namespace
}  // namespace toka::test
