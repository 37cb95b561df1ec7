// NIC functions through the tag API: MAC addresses and MTU, the last configured address, SR-IOV state on
// every generation, and virtual functions set through ip link.
#include <string>
#include <vector>

#include "adapter/adapter_test.h"
#include "adapter/mac_addresses.h"
#include "backend/addressing.h"
#include "backend/tree_helpers.h"
#include "engine/tree.h"
#include "host/host.h"
#include "schema/constructors_adapter.h"
#include "sim/host_commands.h"

namespace toka::test {
namespace {

// Command numbers as the simulated host's journal knows them: kCommon is the first argument of
// sent and fail_commands, and the others are the second.
constexpr uint8_t kCommon = 1;
constexpr uint8_t kSetProfile = 0xA5, kGetProfile = 0xA4, kMacList = 0x93, kMacQuery = 0x01;
constexpr uint8_t kGetQmConf = 0x51, kSetQmConf = 0x52;

// Formats an address the way the NIC function properties show it, in lower-case hex such as
// 00-11-22-33-44-55. That is 17 characters, and the buffer has one more for the terminator.
std::string dashed(const sim::Mac &m) {
    char text[18];
    snprintf(text, sizeof text, "%02x-%02x-%02x-%02x-%02x-%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
    return text;
}

using NicFunctionTest = AdapterTest;

// ---- MAC addresses and MTU -----------------------------------------------------------------------

TEST_F(NicFunctionTest, CurrentPermanentAndFactoryAddresses) {
    start("qm3", [](sim::Host &h) { h.adapters[0].functions[0].mtu = 9000; });
    const std::string nic = "Quilmar0/NICPhysicalHBA0/";
    EXPECT_EQ(get(nic + "MTUSize").value, "9000");
    EXPECT_EQ(get(nic + "MACAddress").value, dashed(adapter().functions[0].mac));
    // The permanent address is compared with the stored factory address because nothing has
    // configured another one on this host.
    EXPECT_EQ(get(nic + "PermanentMACAddress").value, stored(nic + "FactoryDefaultMACAddress"));
    const std::string iscsi = "Quilmar0/iSCSIPhysicalHBA0/Network/NICConfiguration/";
    EXPECT_EQ(get(iscsi + "PermanentMACAddress").value, stored(iscsi + "FactoryDefaultMACAddress"));
    for (const std::string &p :
         {nic + "MACAddress", nic + "PermanentMACAddress", iscsi + "PermanentMACAddress"}) {
        // Writing these properties through the tag API is refused with status 70. The tests below
        // therefore call the functions that change an address directly.
        const Outcome o = set(p, "00:11:22:33:44:55");
        EXPECT_EQ(o.result, 1u) << p;
        EXPECT_EQ(o.status, 70u) << p;
    }
}

TEST_F(NicFunctionTest, LegacyAddressWriteChangesOnlyTheRecordsPlace) {
    start("qm2");
    toka_node *nic1 = find_node("Quilmar0/NICPhysicalHBA1");
    // This is a copy, since the comparison below needs the list as it was before the write.
    const std::vector<uint8_t> before = model().functions.qm_conf;
    ASSERT_EQ(TOKA_set_last_configured_mac(nic1, nic1, "00:11:22:33:44:55", 2), 0u);
    const auto writes = sent(kCommon, kSetQmConf);
    // One read and one write: the list is fetched whole, edited and sent back whole, so the other
    // records travel along and must survive.
    ASSERT_EQ(sent(kCommon, kGetQmConf).size(), 1u);
    ASSERT_EQ(writes.size(), 1u);
    const std::vector<uint8_t> mac = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    // Function 1's address takes up the six bytes at offsets 116 to 121 of the list.
    EXPECT_EQ(std::vector<uint8_t>(writes[0].payload.begin() + 116, writes[0].payload.begin() + 122), mac);
    ASSERT_EQ(writes[0].payload.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        // The address itself was checked above; a difference at another offset means that the edit
        // spilled into other settings.
        if (i >= 116 && i < 122) continue;
        if (writes[0].payload[i] != before[i]) ADD_FAILURE() << "byte " << i << " changed";
    }
    // The read returns only a result code; the address it finds goes into the node's
    // PermanentMACAddress property.
    ASSERT_EQ(TOKA_get_last_configured_mac(nic1, nic1, 0, 2), 0u);
    EXPECT_EQ(stored("Quilmar0/NICPhysicalHBA1/PermanentMACAddress"), "00-11-22-33-44-55");
    // A function the list has no record of shows nothing and fails.
    set_prop_val(find_node("Quilmar0/NICPhysicalHBA1/PCI"), "FunctionNumber", "0x9");
    // The marker shows that a failed read leaves the property as it was, instead of clearing it or
    // storing a wrong address.
    set_prop_val(nic1, "PermanentMACAddress", "kept");
    EXPECT_EQ(TOKA_get_last_configured_mac(nic1, nic1, 0, 2), 1u);
    EXPECT_EQ(last_status().code, 160u);
    EXPECT_EQ(stored("Quilmar0/NICPhysicalHBA1/PermanentMACAddress"), "kept");
}

TEST_F(NicFunctionTest, ProfileAddressWriteIsAOneDescriptorEdit) {
    start("ferrox");
    toka_node *nic1 = find_node("Quilmar0/NICPhysicalHBA1");  // PCI function 1 on port 1
    // This is the same call as on qm2, but on ferrox it sends a profile command that carries only
    // the function's descriptor, not the whole list.
    ASSERT_EQ(TOKA_set_last_configured_mac(nic1, nic1, "00:11:22:33:44:55", 2), 0u);
    const auto writes = sent(kCommon, kSetProfile);
    ASSERT_EQ(writes.size(), 1u);
    const std::vector<uint8_t> &r = writes[0].payload;
    ASSERT_EQ(r.size(), 184u);
    EXPECT_EQ(writes[0].device, sim::DeviceKind::Nic);
    // The 32-bit word at offset 4 counts the descriptors. The first one starts at offset 8 with
    // its type, followed by its length of 88 bytes.
    EXPECT_EQ(le32(r, 4), 1u);
    EXPECT_EQ(r[8], 0x51);
    EXPECT_EQ(r[9], 88);
    // Of the bits under the mask 0xC2, bit 1 must be set and the top two clear.
    EXPECT_EQ(r[8 + 3] & 0xC2, 0x02);
    // The low ten bits at offset 6 of the descriptor name the PCI function, here 1. The address
    // follows at offset 10, which is 18 in the payload, and the low six bits at offset 44 hold
    // port 1.
    EXPECT_EQ(le16(r, 8 + 6) & 0x3FF, 1);
    EXPECT_EQ(std::vector<uint8_t>(r.begin() + 18, r.begin() + 24),
              (std::vector<uint8_t>{0x00, 0x11, 0x22, 0x33, 0x44, 0x55}));
    EXPECT_EQ(r[8 + 44] & 0x3F, 1);
    EXPECT_EQ(le32(r, 8 + 48), 0xFFFFFFFFu);
    EXPECT_EQ(le32(r, 8 + 52), 0xFFFFFFFFu);
    ASSERT_EQ(TOKA_get_last_configured_mac(nic1, nic1, 0, 2), 0u);
    EXPECT_EQ(stored("Quilmar0/NICPhysicalHBA1/PermanentMACAddress"), "00-11-22-33-44-55");

    // Without the function's descriptor nothing is sent.
    sim.clear_journal();
    // No descriptor belongs to function 7, so the set ends with code 161 before a write goes out.
    set_prop_val(find_node("Quilmar0/NICPhysicalHBA1/PCI"), "FunctionNumber", "0x7");
    EXPECT_EQ(TOKA_set_last_configured_mac(nic1, nic1, "00:11:22:33:44:55", 2), 1u);
    EXPECT_EQ(last_status().code, 161u);
    EXPECT_TRUE(sent(kCommon, kSetProfile).empty());
    // Five bytes are no MAC address. The function number is still 0x7 here, so code 17 instead of
    // 161 shows that the address is checked before the descriptor is looked up.
    EXPECT_EQ(TOKA_set_last_configured_mac(nic1, nic1, "00:11:22:33:44", 2), 1u);
    EXPECT_EQ(last_status().code, 17u);
}

TEST_F(NicFunctionTest, ResetActionsStoreTheFactoryAddress) {
    start("ferrox");
    toka_node *nic0 = find_node("Quilmar0/NICPhysicalHBA0");
    toka_node *action = find_node("Quilmar0/NICPhysicalHBA0/MACAddress");  // any node of the function
    // A reset that works returns 0 but still leaves a status, code 304, and puts the factory
    // address into PermanentMACAddress.
    ASSERT_EQ(do_NICPhysicalHBA_ResetMACAddress(nic0, action), 0u);
    EXPECT_EQ(last_status().code, 304u);
    EXPECT_EQ(stored("Quilmar0/NICPhysicalHBA0/PermanentMACAddress"),
              dashed(sim::function_mac(adapter(), 0)));
    // The reset depends on the address query, so a failure of that command ends it with code 159.
    sim.fail_commands(kCommon, kMacQuery, 1, 2);
    EXPECT_EQ(do_NICPhysicalHBA_ResetMACAddress(nic0, action), 1u);
    EXPECT_EQ(last_status().code, 159u);
    // Without an action node the reset is refused.
    EXPECT_EQ(do_NICPhysicalHBA_ResetMACAddress(nic0, nullptr), 1u);
    toka_node *config = find_node("Quilmar0/iSCSIPhysicalHBA0/Network/NICConfiguration");
    // The iSCSI function has a reset of its own, which reports success with the same code 304.
    ASSERT_EQ(do_iSCSIPhysicalHBA_Network_NICConfiguration_ResetMACAddress(
                  config, find_node("Quilmar0/iSCSIPhysicalHBA0/Network/NICConfiguration/MACAddress")),
              0u);
    EXPECT_EQ(last_status().code, 304u);
}

TEST_F(NicFunctionTest, ConfiguredFunctionAddressComesFromTheMacList) {
    start("ferrox");
    toka_node *configured = find_node("Quilmar0/ProfileManagement/ConfiguredProfile");
    toka_node *port = find_node("Quilmar0/ProfileManagement/ConfiguredProfile/Port0");
    // The port is built only if the scenario has not already made Port0; the path used below
    // depends on that name.
    if (port == nullptr) port = initialize_ConfiguredProfile_Port(configured, nullptr, nullptr, nullptr);
    ASSERT_NE(port, nullptr);
    toka_node *function = initialize_ConfiguredProfile_Port_Function(port, nullptr, nullptr, nullptr);
    ASSERT_NE(function, nullptr);
    char name[35];
    // The path takes the name the new instance was given, so the test does not have to assume its
    // number.
    display_name(function, name);
    const std::string path = std::string("Quilmar0/ProfileManagement/ConfiguredProfile/Port0/") + name;
    set_prop_val(function, "FunctionNumber", "0x4");
    // Start and the set-up above may have sent commands of their own; the count below is for this
    // one read.
    sim.clear_journal();
    const Outcome read = get(path + "/MACAddress");
    EXPECT_EQ(read.result, 0u);
    EXPECT_EQ(read.value, dashed(sim::function_mac(adapter(), 4)));
    const auto lists = sent(kCommon, kMacList);
    ASSERT_EQ(lists.size(), 1u);
    // The command carries the function number plus one: 0x4 is sent as 5.
    EXPECT_EQ(lists[0].header.pfnumber, 5);
    // Trailing characters make the whole number invalid. It is not read as 0x4, and the read fails
    // before a MAC list is requested.
    set_prop_val(function, "FunctionNumber", "0x4x");
    sim.clear_journal();
    EXPECT_EQ(get(path + "/MACAddress").result, 1u);
    EXPECT_TRUE(sent(kCommon, kMacList).empty());
}

// ---- SR-IOV state ------------------------------------------------------------------------------------

const std::string kSriov = "Quilmar0/NICPhysicalHBA0/SRIOVState";

TEST_F(NicFunctionTest, SriovOnQm2IsNotAvailable) {
    start("qm2");
    // The read succeeds with N/A, while the set is refused with status 247 and sends no profile.
    EXPECT_EQ(get(kSriov).value, "N/A");
    EXPECT_EQ(set(kSriov, "Enabled").status, 247u);
    EXPECT_TRUE(sent(kCommon, kSetProfile).empty());
}

TEST_F(NicFunctionTest, SriovOnQm3IsAOneDescriptorEdit) {
    start("qm3");
    EXPECT_EQ(get(kSriov).value, "Disabled");
    // Dropping the commands sent so far leaves only those of the set to be examined.
    sim.clear_journal();
    const Outcome o = set(kSriov, "Enabled");
    EXPECT_EQ(o.result, 0u);
    // A set that works still leaves a status: 252 stands for success here, and 253 appears further
    // down when the write fails.
    EXPECT_EQ(o.status, 252u);
    const auto writes = sent(kCommon, kSetProfile);
    ASSERT_EQ(writes.size(), 1u);
    const std::vector<uint8_t> &r = writes[0].payload;
    // The payload has its full length of 22624 bytes even though the word at offset 4 counts a
    // single descriptor.
    ASSERT_EQ(r.size(), 22624u);
    EXPECT_EQ(le32(r, 4), 1u);
    EXPECT_EQ(r[8], 0x50);
    EXPECT_EQ(r[9], 88);
    // The top two bits must both be clear in this descriptor.
    EXPECT_EQ(r[8 + 3] & 0xC0, 0);
    // Byte 12 of the descriptor carries the SR-IOV state, 1 for Enabled.
    EXPECT_EQ(r[8 + 12], 1);
    EXPECT_EQ(r[8 + 13], 0xFF);
    EXPECT_EQ(r[8 + 14], 1);
    // Reading again shows that the device took the change, not merely that a command was sent.
    EXPECT_EQ(get(kSriov).value, "Enabled");
}

TEST_F(NicFunctionTest, SriovOnQm3WithoutProfileCommandsUsesTheLegacyList) {
    // With profile commands turned off in the model, both the read and the set have to fall back
    // to the legacy function list.
    start("qm3", [](sim::Host &h) { sim::adapter_model(h.adapters[0]).profile.commands = false; });
    EXPECT_EQ(get(kSriov).value, "Disabled");
    const Outcome o = set(kSriov, "Enabled");
    EXPECT_EQ(o.result, 0u);
    EXPECT_EQ(o.status, 252u);
    const auto writes = sent(kCommon, kSetQmConf);
    ASSERT_EQ(writes.size(), 1u);
    // The fallback uses version 1 of the list, 1092 bytes long, and not the layout without a
    // version that the qm2 model keeps in qm_conf.
    EXPECT_EQ(writes[0].header.version, 1);
    EXPECT_EQ(writes[0].payload.size(), 1092u);
    EXPECT_EQ(get(kSriov).value, "Enabled");
    // Function 0's record starts at offset 4 and its state is at byte 12, so this is offset 16.
    // The value 255 is neither off (0) nor on (1) and reads as N/A.
    model().functions.qm_conf_v1[4 + 12] = 255;
    EXPECT_EQ(get(kSriov).value, "N/A");
    sim.fail_commands(kCommon, kSetQmConf, 1, 1, 104);
    // The state goes back to a valid 0, so the set gets as far as the write, and the failing
    // command is what yields status 253.
    model().functions.qm_conf_v1[4 + 12] = 0;
    EXPECT_EQ(set(kSriov, "Enabled").status, 253u);
}

TEST_F(NicFunctionTest, SriovOnVondrelReadsTheOlderList) {
    // Builds a list with function 0 as its only filled record. The count is stored low byte first:
    // 600 is 0x258, so the first two bytes are 0x58 and 0x02.
    auto older = [](uint32_t count, uint8_t sriov) {
        std::vector<uint8_t> list(18436, 0);
        list[0] = static_cast<uint8_t>(count);
        list[1] = static_cast<uint8_t>(count >> 8);
        list[4] = 0x40;  // function 0, a NIC function, enabled
        list[4 + 12] = sriov;
        list[4 + 13] = 1;
        list[4 + 14] = 1;
        return list;
    };
    start("vondrel",
          [&](sim::Host &h) { sim::adapter_model(h.adapters[0]).profile.older_list = older(1, 0); });
    EXPECT_EQ(get(kSriov).value, "Disabled");
    // The list is replaced while the library is running, and the next read already shows the new
    // state, so the value is not kept from the first read.
    model().profile.older_list = older(1, 1);
    EXPECT_EQ(get(kSriov).value, "Enabled");
    // The record still says enabled, but a count of 600 makes the list unusable, and the answer is
    // N/A instead of the record's state.
    model().profile.older_list = older(600, 1);
    EXPECT_EQ(get(kSriov).value, "N/A");
    // A good list is put back first, so the refusal cannot be blamed on the bad count: on this
    // generation the state can be read but not set.
    model().profile.older_list = older(1, 0);
    EXPECT_EQ(set(kSriov, "Enabled").status, 247u);
}

TEST_F(NicFunctionTest, SriovOnFerroxRewritesTheWholeProfile) {
    start("ferrox", [](sim::Host &h) {
        sim::ProfileState &p = sim::adapter_model(h.adapters[0]).profile;
        // Function 1 is not configured: the list without the flag lacks it.
        for (sim::ProfileDescriptor &d : p.configured)
            if (d.bytes[0] == 0x50 && d.bytes[6] == 1) d.include_all_only = true;
    });
    // The profile id chosen here must come back as the first byte of the write.
    ASSERT_EQ(set("Quilmar0/ProfileManagement/ConfiguredProfile/ProfileId", "7").result, 0u);
    const Outcome o = set(kSriov, "Enabled");
    EXPECT_EQ(o.result, 0u);
    EXPECT_EQ(o.status, 252u);
    const auto writes = sent(kCommon, kSetProfile);
    ASSERT_EQ(writes.size(), 1u);
    const std::vector<uint8_t> &r = writes[0].payload;
    const size_t n = 8;  // PCI functions of the include-all list
    // Seven descriptors of 88 bytes and 164 more make 780. That is also the 8 bytes in front,
    // eight descriptors of 88 (704) and the closing one of 68.
    ASSERT_EQ(r.size(), (n - 1) * 88 + 164);
    EXPECT_EQ(r[0], 7);
    EXPECT_EQ(r[3], 0x80);
    // Eight PCI function descriptors and the closing one of type 0x56 make nine.
    EXPECT_EQ(le32(r, 4), n + 1);
    for (size_t i = 0; i < n; ++i) {
        // Descriptors stand in the order of their function numbers: function 0 at offset 8,
        // function 1 at 96, function 2 at 184. Only function 0, whose state is being set, gets a 1
        // at byte 12 and 255 in the 16-bit value at offset 16.
        const size_t at = 8 + 88 * i;
        EXPECT_EQ(r[at], 0x50) << i;
        EXPECT_EQ(r[at + 1], 88) << i;
        EXPECT_EQ(le16(r, at + 6) & 0x3FF, i) << i;
        EXPECT_EQ(le16(r, at + 16), i == 0 ? 255 : 0) << i;
        EXPECT_EQ(r[at + 12], i == 0 ? 1 : 0) << i;
    }
    EXPECT_EQ(r[8 + 88 + 13], 0) << "the function the configured list lacks is written unconfigured";
    EXPECT_EQ(r[8 + 88 + 14], 1);
    // Function 2 must still find its own configured descriptor. Pairing the two lists by position
    // instead of by function number would shift each function after the gap.
    EXPECT_EQ(r[8 + 88 * 2 + 13], 1) << "the functions after it still pair";
    // The closing descriptor starts at 8 + 88 * 8 = 712 and fills the last 68 bytes. Its bytes
    // from 52 on go by port: 1 for each of the two ports, then 0.
    const size_t mc = 8 + 88 * n;
    EXPECT_EQ(r[mc], 0x56);
    EXPECT_EQ(r[mc + 1], 68);
    EXPECT_EQ(r[mc + 52], 1);
    EXPECT_EQ(r[mc + 53], 1);
    EXPECT_EQ(r[mc + 54], 0) << "two port descriptors";
}

TEST_F(NicFunctionTest, SriovNotApplicable) {
    // In this first case the model names function 0 as one that SR-IOV does not apply to, and that
    // alone settles the answer.
    start("ferrox",
          [](sim::Host &h) { sim::adapter_model(h.adapters[0]).functions.sriov_not_applicable = {0}; });
    EXPECT_EQ(get(kSriov).value, "N/A");
    EXPECT_TRUE(sent(kCommon, kGetProfile).empty()) << "no profile read";
    // The library is shut down so that the second start brings up a new host with a different
    // reason for N/A.
    TOKA_exit();
    start("ferrox", [](sim::Host &h) {
        // Here the reason lies in the profile: byte 23 is zero in each configured PCI function
        // descriptor. The set must notice this too and send nothing.
        for (sim::ProfileDescriptor &d : sim::adapter_model(h.adapters[0]).profile.configured)
            if (d.bytes[0] == 0x50) d.bytes[23] = 0;
    });
    EXPECT_EQ(get(kSriov).value, "N/A");
    EXPECT_EQ(set(kSriov, "Enabled").status, 247u);
    EXPECT_TRUE(sent(kCommon, kSetProfile).empty());
}

TEST_F(NicFunctionTest, ActiveProfileSriovStateByGeneration) {
    for (const char *scenario : {"qm2", "qm3", "vondrel", "ferrox"}) {
        SCOPED_TRACE(scenario);
        start(scenario);
        toka_node *active = find_node("Quilmar0/ProfileManagement/ActiveProfile");
        toka_node *port = get_first_instance(active, "Port");
        // The first node found may have a negative instance number and is then no real port, so
        // one is built just as if none had been found.
        if (port == nullptr || backend::instance_number(port) < 0)
            port = initialize_ActiveProfile_Port(active, nullptr, nullptr, nullptr);
        toka_node *function = initialize_ActiveProfile_Port_Function(port, nullptr, nullptr, nullptr);
        ASSERT_NE(function, nullptr);
        set_prop_val(function, "FunctionNumber", "0x0");
        char value[256] = {};
        // The read succeeds on each of the four scenarios. Only ferrox gives a state, and the
        // others answer N/A without an error.
        const uint32_t result = internal_get_property(function, "SRIOVState", value);
        EXPECT_EQ(result, 0u);
        EXPECT_EQ(std::string(value), std::string(scenario) == "ferrox" ? "Disabled" : "N/A");
        // Each scenario needs a library started afresh, so this one is shut down before the next
        // round.
        TOKA_exit();
    }
}

TEST_F(NicFunctionTest, SriovOnAVirtualFunction) {
    start("qm3", [](sim::Host &h) {
        for (sim::Function &f : h.adapters[0].functions) f.virtual_function = true;
    });
    // The rest means nothing unless the library has noticed that it runs on virtual functions.
    ASSERT_NE(vm_flag, 0);
    // Both operations run before the loop checks them, the read first. Unlike the N/A cases above,
    // here even the read fails, with status 256.
    for (const Outcome &o : {get(kSriov), set(kSriov, "Enabled")}) {
        EXPECT_EQ(o.result, 1u);
        EXPECT_EQ(o.status, 256u);
    }
}

// ---- virtual functions -----------------------------------------------------------------------------

class VirtualFunctionTest : public AdapterTest {
  protected:
    // The simulated host belongs to the base class, so it already exists when commands is built on
    // it.
    VirtualFunctionTest() : commands(sim) {}
    // Starts ferrox with the given number of virtual functions on function 0, then swaps only the
    // command runner for the recording one. Files, devices and clock stay as they were.
    void start_with_vfs(uint32_t count) {
        start("ferrox", [&](sim::Host &h) { h.adapters[0].functions[0].vf_count = count; });
        host::install({&host::files(), &host::devices(), &commands, &host::clock()});
    }
    // A reference into the driver's table for function 0, so tests can change what the next read
    // sees. The index must be below the count given to start_with_vfs.
    sim::VfEntry &entry(size_t vf) { return model().functions.vfs[0][vf]; }
    static std::string vf(size_t n, const char *property) {
        return "Quilmar0/NICPhysicalHBA0/NICLogicalHBA" + std::to_string(n) + "/" + property;
    }
    sim::HostCommands commands;
};

TEST_F(VirtualFunctionTest, RefreshMakesOneInstancePerVirtualFunction) {
    start_with_vfs(5);
    EXPECT_NE(find_node("Quilmar0/NICPhysicalHBA0/NICLogicalHBA4"), nullptr);
    // The count drops from 5 to 3 behind the library's back. The refresh must remove instances 3
    // and 4 and leave 0, 1 and 2 in order.
    adapter().functions[0].vf_count = 3;
    ASSERT_EQ(TOKA_refresh_group(find_tag("Quilmar0/NICPhysicalHBA0")), 0u);
    toka_node *function = find_node("Quilmar0/NICPhysicalHBA0");
    std::vector<int32_t> numbers;
    backend::for_each_instance(function, "NICLogicalHBA", [&](toka_node *i) {
        numbers.push_back(backend::instance_number(i));
        // Returning true keeps the walk going to the next instance.
        return true;
    });
    EXPECT_EQ(numbers, (std::vector<int32_t>{0, 1, 2}));
}

TEST_F(VirtualFunctionTest, ValuesComeFromTheDriversTable) {
    start_with_vfs(3);
    entry(2).qos = 25;
    entry(2).link = 0;
    entry(2).vlan = 100;
    entry(2).mac = {0x00, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e};
    // The rate is ten times the table's qos value on this host: 25 gives 250.
    EXPECT_EQ(get(vf(2, "TxRate")).value, "250");
    EXPECT_EQ(get(vf(2, "LinkStatus")).value, "Down");
    EXPECT_EQ(get(vf(2, "VLANID")).value, "100");
    EXPECT_EQ(get(vf(2, "MACAddress")).value, "00:0a:0b:0c:0d:0e");
    // Only 0 means Down; a value such as 7 counts as Up.
    entry(2).link = 7;
    EXPECT_EQ(get(vf(2, "LinkStatus")).value, "Up");
}

TEST_F(VirtualFunctionTest, SettingsRunIpLinkAsArguments) {
    start_with_vfs(3);
    const std::string ifname = adapter().functions[0].ifname;
    // The address may be given with dashes and capitals; ip receives it in lower case with colons.
    EXPECT_EQ(set(vf(2, "MACAddress"), "00-0A-0B-0C-0D-0E").result, 0u);
    EXPECT_EQ(set(vf(2, "VLANID"), "100").result, 0u);
    EXPECT_EQ(set(vf(2, "TxRate"), "500").result, 0u);
    using Argv = std::vector<std::string>;
    ASSERT_EQ(commands.runs().size(), 3u);
    // Each word is an argument of its own, so no shell takes part in splitting the command.
    EXPECT_EQ(commands.runs()[0], (Argv{"ip", "link", "set", ifname, "vf", "2", "mac", "00:0a:0b:0c:0d:0e"}));
    EXPECT_EQ(commands.runs()[1], (Argv{"ip", "link", "set", ifname, "vf", "2", "vlan", "100"}));
    // The rate command repeats the VLAN, taken from the 100 set just before, and does not send the
    // rate alone.
    EXPECT_EQ(commands.runs()[2],
              (Argv{"ip", "link", "set", ifname, "vf", "2", "vlan", "100", "rate", "500"}));
    // The reads come from the driver's table, so they show that the commands took effect there.
    EXPECT_EQ(get(vf(2, "MACAddress")).value, "00:0a:0b:0c:0d:0e");
    EXPECT_EQ(get(vf(2, "VLANID")).value, "100");
    EXPECT_EQ(get(vf(2, "TxRate")).value, "500");
}

TEST_F(VirtualFunctionTest, FailingOrRefusedCommandsFailTheSet) {
    start_with_vfs(3);
    // The command runs but fails, and the set passes that on as status 1 together with a text.
    commands.fail_next(1);
    const Outcome failed = set(vf(1, "VLANID"), "5");
    EXPECT_EQ(failed.result, 1u);
    EXPECT_EQ(failed.status, 1u);
    EXPECT_FALSE(failed.text.empty());
    // Now the command cannot even be started, which has to fail the set as well. The refusal is
    // lifted again for the checks that follow.
    commands.refuse_start(true);
    EXPECT_EQ(set(vf(1, "VLANID"), "5").result, 1u);
    commands.refuse_start(false);
    EXPECT_EQ(get(vf(1, "VLANID")).value, "0") << "nothing changed";
    // Names that would be options or more than one word never reach ip.
    const size_t runs = commands.runs().size();
    // A semicolon, a leading dash and a space: each name is turned down with status 17 before a
    // command is run, which the unchanged count confirms.
    for (const char *name : {"vmnic4;x", "-x", "vm nic"}) {
        set_prop_val(find_node("Quilmar0/NICPhysicalHBA0"), "IfName", "%s", name);
        const Outcome o = set(vf(1, "VLANID"), "5");
        EXPECT_EQ(o.result, 1u) << name;
        EXPECT_EQ(o.status, 17u) << name;
    }
    EXPECT_EQ(commands.runs().size(), runs);
    toka_node *ifname = internal_get_node(find_node("Quilmar0/NICPhysicalHBA0"), "IfName", NODE_PROPERTY);
    // This comes last because both reading and setting need the interface name to reach the
    // virtual function.
    ASSERT_EQ(delete_node(ifname), 0u);
    EXPECT_EQ(get(vf(1, "VLANID")).result, 1u) << "without IfName even a read fails";
    EXPECT_EQ(set(vf(1, "MACAddress"), "00:0a:0b:0c:0d:0e").result, 1u);
}

}  // namespace
}  // namespace toka::test
