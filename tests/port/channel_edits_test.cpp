// A channel's edits through the tag API: the one-descriptor requests of ConfigureQoS, LogicalLinkState
// and LPVID byte for byte, the refusals that send nothing, and the reads that follow the port's type.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/status.h"
#include "port/port_fixture.h"
#include "sim/model_adapter.h"

namespace toka::test {
namespace {

// The tests give the simulated firmware a running and a configured profile, let the engine build
// its channel nodes from them, then edit or read a channel and compare the write request, the
// status and the stored texts. configure must come first: it fills both profiles, refreshes the
// nodes and empties the journal, so the counted writes belong to the edit alone. Later changes
// made through profile() reach the firmware side only, which is how a test makes the profile and
// the stored nodes disagree.
constexpr const char *kCm = "Quilmar0/PortDiscoveryAndConfiguration0/ChannelManagement";
constexpr uint8_t kCommon = 1, kWrite = 0xA5;

// A NIC descriptor with a value in every field the edits copy, skip or set.
sim::ProfileDescriptor nic_source(uint32_t bw_min = 10, uint32_t bw_max = 60) {
    sim::ProfileDescriptor d =
        sim::channel_descriptor(0x51, 2, 0, {0x02, 0x11, 0x22, 0x33, 0x44, 0x55}, bw_min, bw_max);
    // Offsets into the 88-byte descriptor. Bytes 8, 18, 20, 28, 32, 38, 60 and 62 hold non-zero
    // marks because an edit must send those fields as ffff; a mark that survives in the request
    // shows a field copied by mistake.
    std::vector<uint8_t> &b = d.bytes;
    b[3] = 0x92;
    b[8] = 0x34, b[9] = 0x12, b[18] = 1, b[20] = 2, b[28] = 3, b[32] = 4, b[36] = 100, b[38] = 5;
    // Bytes 46 and 47 are the little-endian 0x0234, read back as OuterVLANID 564 under Zfab1. A
    // QoS edit sends them unchanged as 3402, while a link state or LPVID edit sends 34f2, with the
    // top four bits set.
    b[46] = 0x34, b[47] = 0x02, b[60] = 6, b[62] = 7;
    return d;
}

sim::ProfileDescriptor iscsi_source() {
    sim::ProfileDescriptor d =
        sim::channel_descriptor(0x52, 3, 0, {0x02, 0x11, 0x22, 0x33, 0x44, 0x66}, 5, 50);
    d.bytes[2] = 0x01;
    d.bytes[3] = 0x82;
    // Bit 0x02 of byte 33 makes this channel read as Disabled even though its bandwidths are 5 and
    // 50.
    d.bytes[33] = 0x02;
    return d;
}

// Groups of eight bytes, so that a mismatch is easy to place: the third group starts at offset 16.
// It stops at the end of the vector, so a request that is too short gives a shorter text and fails
// the comparison.
std::string hex(const std::vector<uint8_t> &bytes, size_t from, size_t n) {
    std::string out;
    for (size_t i = from; i < from + n && i < bytes.size(); ++i) {
        if (i != from && (i - from) % 8 == 0) out += " ";
        char b[3];
        snprintf(b, sizeof b, "%02x", bytes[i]);
        out += b;
    }
    return out;
}

class ChannelEditTest : public PortTest {
  protected:
    // The sim's own state, not a copy: changes made here alter what the firmware answers, without
    // a refresh of the nodes.
    sim::ProfileState &profile() { return sim::adapter_model(sim.host().adapters[0]).profile; }

    // Port 0 with the NIC channel of function 2 and the iSCSI channel of function 3, the current and
    // configured views differing only in the ports' mc_type codes.
    void configure(uint8_t current, uint8_t configured, sim::ProfileDescriptor nic = nic_source()) {
        // With the port descriptor inserted in front, index 1 is the PCI descriptor of function 2
        // and index 2 its NIC descriptor. Tests below use these positions, so a change of order
        // here breaks them.
        sim::DescriptorList list = {sim::pcie_descriptor(2, 1, 1, 1, false, 0), nic,
                                    sim::pcie_descriptor(3, 2, 1, 2, false, 0), iscsi_source()};
        profile().configured = list;
        profile().configured.insert(profile().configured.begin(),
                                    sim::port_descriptor(0, configured, 4, 2, 1, 1, 0));
        profile().current = list;
        profile().current.insert(profile().current.begin(), sim::port_descriptor(0, current, 4, 2, 1, 1, 0));
        // Builds the channel nodes from the new profiles. The journal is emptied afterwards
        // because the refresh itself sends commands.
        ASSERT_EQ(refresh(kCm), 0u);
        sim.clear_journal();
    }

    // The channel of a PCI function, by path; empty when there is none.
    static std::string channel(const char *function) {
        // Looks through all 64 numbers without stopping at a gap, since a channel's number need
        // not follow from its function. The match is on the stored text, such as 0x2, so the nodes
        // must have been refreshed.
        for (int i = 0; i < 64; ++i) {
            const std::string ch = std::string(kCm) + "/Channel" + std::to_string(i);
            if (find_node(ch) != nullptr && stored(ch + "/FunctionNumber") == function) return ch;
        }
        return "";
    }

    std::vector<uint8_t> written() const { return last_payload(kCommon, kWrite); }
};

// Each descriptor text is the full 88 bytes as sent. The first two rows differ in input only by
// the running type, 2 or 1, and in output only by byte 3, 44 or 40. For a NIC, QoS puts 20 and 80
// at offsets 48 and 52 as 14000000 and 50000000; the other edits send all ones there. The two
// LPVID rows differ only in byte 45: a channel with both bandwidths 0 sends 02, the link-down bit.
TEST_F(ChannelEditTest, EditsAsTheFirmwareGetsThem) {
    struct Row {
        const char *name;
        uint8_t current, configured;
        uint32_t bw_min, bw_max;  // of the NIC channel
        const char *function;
        const char *edit;  // an action "QoS min max", or a property and value
        const char *value;
        const char *descriptor;
    } rows[] = {
        {"QoS of a NIC channel, at once", 2, 2, 10, 60, "0x2", "QoS", "20,80",
         "5158004400000200 ffff021122334455 0000ffffffff0000 00000000ffff0000 ffff00006400ffff "
         "0000000000003402 1400000050000000 00000000ffffffff 0000000000000000 0000000000000000 "
         "0000000000000000"},
        {"QoS of a NIC channel, no type running yet", 1, 2, 10, 60, "0x2", "QoS", "20,80",
         "5158000400000200 ffff021122334455 0000ffffffff0000 00000000ffff0000 ffff00006400ffff "
         "0000000000003402 1400000050000000 00000000ffffffff 0000000000000000 0000000000000000 "
         "0000000000000000"},
        {"QoS of an iSCSI channel", 7, 7, 10, 60, "0x3", "QoS", "0,0",
         "5258014000000300 0000000000000211 2233446600000000 0000000000000000 0002000000000000 "
         "0000000000000000 0000000000000000 0000000000000000 0000000000000000 0000000000000000 "
         "0000000000000000"},
        {"NIC link down", 2, 2, 10, 60, "0x2", "LogicalLinkState", "Disabled",
         "5158805400000200 ffff021122334455 0000ffffffff0000 00000000ffff0000 ffff00006400ffff "
         "00000000000234f2 ffffffffffffffff 00000000ffffffff 0000000000000000 0000000000000000 "
         "0000000000000000"},
        {"iSCSI link up, no type running yet", 1, 7, 10, 60, "0x3", "LogicalLinkState", "Enabled",
         "5258810000000300 0000000000000211 2233446600000000 0000000000000000 00000000ffffffff "
         "ffffffff00000000 0000000000000000 0000000000000000 0000000000000000 0000000000000000 "
         "0000000000000000"},
        {"LPVID of a channel without bandwidth", 2, 2, 0, 0, "0x2", "LPVID", "300",
         "5158805400000200 ffff021122334455 0000ffffffff0000 00000000ffff0000 ffff00002c01ffff "
         "00000000000234f2 ffffffffffffffff 00000000ffffffff 0000000000000000 0000000000000000 "
         "0000000000000000"},
        {"LPVID", 2, 2, 10, 60, "0x2", "LPVID", "300",
         "5158805400000200 ffff021122334455 0000ffffffff0000 00000000ffff0000 ffff00002c01ffff "
         "00000000000034f2 ffffffffffffffff 00000000ffffffff 0000000000000000 0000000000000000 "
         "0000000000000000"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Starts every row from new profiles, because the sim applies an accepted edit to the
        // configured one and the next row would otherwise begin from it.
        configure(row.current, row.configured, nic_source(row.bw_min, row.bw_max));
        const std::string ch = channel(row.function);
        ASSERT_FALSE(ch.empty());
        if (std::string(row.edit) == "QoS") {
            const std::string v = row.value;
            // "20,80" becomes min "20" and max "80", the two parameters of the action and also the
            // texts expected in the store.
            const std::string min = v.substr(0, v.find(',')), max = v.substr(v.find(',') + 1);
            EXPECT_EQ(act(ch, "ConfigureQoS", {min, max}).result, 0u) << last_status().text;
            EXPECT_EQ(stored(ch + "/MinBandWidth"), min);
            EXPECT_EQ(stored(ch + "/MaxBandWidth"), max);
        } else {
            EXPECT_EQ(set(ch + "/" + row.edit, row.value), 0u) << last_status().text;
            EXPECT_EQ(stored(ch + "/" + row.edit), row.value);
        }
        ASSERT_EQ(sent(kCommon, kWrite), 1u);
        const std::vector<uint8_t> request = written();
        // 8 bytes of head plus two descriptor slots of 88: 8 + 88 + 88 = 184. Only the first slot
        // is used, and the second must be all zeros.
        ASSERT_EQ(request.size(), 184u);
        EXPECT_EQ(hex(request, 0, 8), "0000000001000000");
        EXPECT_EQ(hex(request, 8, 88), row.descriptor);
        EXPECT_EQ(hex(request, 96, 88), hex(std::vector<uint8_t>(88, 0), 0, 88));
    }
}

TEST_F(ChannelEditTest, FirmwareKeepsWhatTheEditSendsAllOnes) {
    configure(2, 2);
    const std::string ch = channel("0x2");
    ASSERT_EQ(set(ch + "/LogicalLinkState", "Disabled"), 0u);
    // Taken from the sim after the edit. The request carried ffff at offset 8 and all ones at 48
    // and 52, yet 0x1234, 10 and 60 are still there; only the link-down bit in byte 45 has
    // changed.
    const std::vector<uint8_t> &kept = profile().configured[2].bytes;
    EXPECT_EQ(le16(kept, 8), 0x1234);
    EXPECT_EQ(le32(kept, 48), 10u);
    EXPECT_EQ(le32(kept, 52), 60u);
    EXPECT_EQ(kept[45] & 0x02, 0x02);
    EXPECT_EQ(get(ch + "/LogicalLinkState").value, "Disabled");
    EXPECT_EQ(get(ch + "/MaxBandWidth").value, "60");
}

// The rows with running type 2 and configured type 1 are refused with 323, so for link state and
// LPVID it is the configured type that must exist. Editing with only a configured type, 1 and 2,
// is accepted in the test of the requests above.
TEST_F(ChannelEditTest, RefusalsSendNothing) {
    struct Row {
        const char *name;
        uint8_t current, configured;
        const char *function;
        const char *edit;
        std::vector<std::string> values;
        uint32_t result, status;
    } rows[] = {
        {"QoS without a type", 1, 1, "0x2", "QoS", {"10", "20"}, 1, 323},
        {"QoS under Zfab1", 4, 4, "0x2", "QoS", {"10", "20"}, 285, 285},
        {"QoS under Zfp", 6, 6, "0x2", "QoS", {"10", "20"}, 285, 285},
        {"QoS min above max", 2, 2, "0x2", "QoS", {"30", "20"}, 1, 287},
        {"link state without a type", 2, 1, "0x2", "LogicalLinkState", {"Disabled"}, 1, 323},
        {"LPVID without a type", 2, 1, "0x2", "LPVID", {"300"}, 1, 323},
        {"LPVID of a storage channel", 2, 2, "0x3", "LPVID", {"300"}, 1, 286},
        {"LPVID 1 outside Zfab1", 2, 2, "0x2", "LPVID", {"1"}, 1, 308},
        {"LPVID under Zfp", 6, 6, "0x2", "LPVID", {"300"}, 1, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        configure(row.current, row.configured);
        const std::string ch = channel(row.function);
        ASSERT_FALSE(ch.empty());
        // Clears the status left by the row before. Without this the LPVID row under Zfp, which
        // expects status 0, would see an older code.
        toka_set_last_status(0, "");
        uint32_t result = 0;
        if (std::string(row.edit) == "QoS") {
            result = act(ch, "ConfigureQoS", row.values).result;
        } else {
            result = set(ch + "/" + row.edit, row.values[0]);
        }
        EXPECT_NE(result, 0u);
        // The action's own result is compared exactly, since it is 285 for some types and 1 for
        // other refusals. A property edit only has to fail, and its status code tells the reason.
        if (std::string(row.edit) == "QoS") {
            EXPECT_EQ(result, row.result);
        }
        EXPECT_EQ(last_status().code, row.status) << last_status().text;
        EXPECT_EQ(sent(kCommon, kWrite), 0u);
    }
    // Under Zfab1 an LPVID of 1 is the firmware's to judge.
    configure(4, 4);
    EXPECT_EQ(set(channel("0x2") + "/LPVID", "1"), 0u) << last_status().text;
    // Offset 36 of the descriptor, after the 8-byte head of the request.
    EXPECT_EQ(le16(written(), 8 + 36), 1u);
}

TEST_F(ChannelEditTest, AChannelMissingFromTheProfileSendsNothing) {
    configure(2, 2);
    const std::string ch = channel("0x2");
    // The node found above stays in the tree, as nothing refreshes it; the edit reads the profile
    // again and finds no descriptor for the channel.
    profile().configured.erase(profile().configured.begin() + 2);  // the NIC descriptor
    EXPECT_EQ(act(ch, "ConfigureQoS", {"10", "20"}).result, 1u);
    EXPECT_EQ(set(ch + "/LogicalLinkState", "Disabled"), 1u);
    EXPECT_EQ(sent(kCommon, kWrite), 0u);
    EXPECT_EQ(stored(ch + "/MaxBandWidth"), "60") << "left as it was";

    // A descriptor without length before the channel's ends the walk: the reply is refused, not edited.
    configure(2, 2);
    // Byte 1 is the descriptor's length, and index 1 lies just before the NIC descriptor. A walk
    // that steps by length could not move past it.
    profile().configured[1].bytes[1] = 0;
    EXPECT_EQ(act(channel("0x2"), "ConfigureQoS", {"10", "20"}).result, 1u);
    EXPECT_EQ(last_status().code, 278u);
    EXPECT_EQ(sent(kCommon, kWrite), 0u);

    configure(2, 2);
    // Here the request does go out and the firmware refuses it. The stored maximum stays 60 rather
    // than 20, so the store follows only a write that succeeded.
    sim.fail_commands(kCommon, kWrite, 1, 2, 2);
    EXPECT_EQ(act(channel("0x2"), "ConfigureQoS", {"10", "20"}).result, 1u);
    EXPECT_EQ(last_status().code, 283u);
    EXPECT_EQ(stored(channel("0x2") + "/MaxBandWidth"), "60");
}

// The N/A rows still return result 0: a property that does not apply to the type or the channel is
// an answer, not an error. 564 is 0x0234 from bytes 46 and 47, shown under type 4 but not under 2.
TEST_F(ChannelEditTest, ReadsFollowThePortsType) {
    struct Row {
        uint8_t current, configured;
        const char *function, *property, *shown;
    } rows[] = {
        {2, 2, "0x2", "LPVID", "100"},
        {2, 2, "0x3", "LPVID", "N/A"},
        {6, 6, "0x2", "LPVID", "N/A"},
        {2, 2, "0x2", "OuterVLANID", "N/A"},
        {4, 4, "0x2", "OuterVLANID", "564"},
        {6, 6, "0x3", "OuterVLANID", "N/A"},
        {2, 2, "0x3", "LogicalLinkState", "Disabled"},
        {2, 2, "0x2", "vNICName", "N/A"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.property) + " of " + row.function + " under " +
                     std::to_string(row.configured));
        configure(row.current, row.configured);
        const Read r = get(channel(row.function) + "/" + row.property);
        EXPECT_EQ(r.result, 0u) << last_status().text;
        EXPECT_EQ(r.value, row.shown);
    }
    // Under Zfab1 the running profile decides: a change waiting in the configured one is not shown.
    configure(4, 4);
    // Changes the low byte of LPVID in the configured profile after the refresh, so 100 can come
    // only from the running profile and 7 only from a new read of the configured one.
    profile().configured[2].bytes[36] = 7;
    EXPECT_EQ(get(channel("0x2") + "/LPVID").value, "100");
    configure(2, 2);
    profile().configured[2].bytes[36] = 7;
    EXPECT_EQ(get(channel("0x2") + "/LPVID").value, "7");
    // The bandwidths follow the running type: under Zfab1 the running profile, whatever is configured.
    configure(4, 2);
    profile().configured[2].bytes[52] = 90;
    EXPECT_EQ(get(channel("0x2") + "/MaxBandWidth").value, "60");
    configure(2, 4);
    profile().configured[2].bytes[52] = 90;
    EXPECT_EQ(get(channel("0x2") + "/MaxBandWidth").value, "90");
}

}  // namespace
}  // namespace toka::test
