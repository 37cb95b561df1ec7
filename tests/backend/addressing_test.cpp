// Node addressing, the generation lookup, the adapter queries and the tree calls handlers share, on a
// tree start-up built from the simulated adapter.
#include <climits>
#include <cstring>
#include <string>

#include "backend/tree_helpers.h"
#include "engine/status.h"
#include "engine/tree.h"
#include "firmware/pci_ids.h"
#include "schema/constructors_iscsi.h"
#include "support/startup_support.h"

namespace toka::test {
namespace {

class Addressing : public StartupTest {};

// The lookup climbs from the given node towards the root and answers from the first record it
// meets. Where the climb ends without one, as for the root, the adapter or a null node, the result
// is -1.
TEST_F(Addressing, DeviceIndexComesFromTheNearestGroupWithARecord) {
    EXPECT_EQ(get_port_number(find_node("")), -1);
    EXPECT_EQ(get_port_number(find_node("Quilmar0")), -1) << "an adapter carries no record";
    EXPECT_EQ(get_port_number(find_node("Quilmar0/iSCSIPhysicalHBA1")), 2);
    // DeviceID is a property inside the PCI group, and neither holds a record, so the climb goes
    // on to iSCSIPhysicalHBA1 and gives that function's index 2.
    EXPECT_EQ(get_port_number(find_node("Quilmar0/iSCSIPhysicalHBA1/PCI/DeviceID")), 2);
    EXPECT_EQ(get_port_number(find_node("Quilmar0/NICPhysicalHBA1")), 2) << "the NIC function index";
    // DCBX has no record of its own either. Its parent port group holds one that it shares with a
    // function, which is where the 2 comes from.
    EXPECT_EQ(get_port_number(find_node("Quilmar0/PortDiscoveryAndConfiguration1/DCBX")), 2);
    EXPECT_EQ(get_port_number(nullptr), -1);
}

TEST_F(Addressing, ConnectionAddressesThroughTheFunctionAboveIt) {
    // Start-up gave the function its logical HBA.
    toka_node *lhba = find_node("Quilmar0/iSCSIPhysicalHBA1/LogicalHBA0");
    ASSERT_NE(lhba, nullptr);
    // The chain is built by hand from the top down, because each constructor takes the node made
    // just before as its parent.
    toka_node *target = initialize_Target(lhba, nullptr, nullptr, nullptr);
    ASSERT_NE(target, nullptr);
    toka_node *session = initialize_Session(target, nullptr, nullptr, nullptr);
    ASSERT_NE(session, nullptr);
    toka_node *connection = initialize_Connection(session, nullptr, nullptr, nullptr);
    ASSERT_NE(connection, nullptr);
    ASSERT_NE(toka_attach_nhandle(session, 2, 77, 0, 5), nullptr);
    // The connection now holds the nearest record, but one without a device index. The expected 2
    // therefore has to come from a group further up, which shows that meeting a record does not by
    // itself end the climb.
    ASSERT_NE(toka_attach_nhandle(connection, 0, 9), nullptr);
    EXPECT_EQ(get_port_number(connection), 2) << "a record without a device index is passed over";
    EXPECT_EQ(get_domain_id(connection), 0);
    EXPECT_EQ(get_domain_id(find_node("Quilmar0/iSCSIPhysicalHBA1")), 0);
    EXPECT_EQ(get_phba_port_number(connection), 1);
    // Purging the targets releases the session's and the connection's records with them.
    const int32_t before = toka_counter;
    ASSERT_EQ(purge_nodes_within(lhba, "Target"), 0u);
    // A lower count shows that the purge gave back what the subtree held, rather than just
    // unhooking the nodes from the logical HBA.
    EXPECT_LT(toka_counter, before);
    EXPECT_EQ(get_first_instance(lhba, "Target"), nullptr);
}

TEST_F(Addressing, TransportMapAndProtocolMasksStayWithinTheirTables) {
    EXPECT_EQ(get_port_bitmap(0, 0), 1u);
    // The value 4 is also what the out-of-range calls below return, so a caller cannot tell a
    // refused index from this pair by the result alone.
    EXPECT_EQ(get_port_bitmap(0, 3), 4u);
    EXPECT_EQ(get_port_bitmap(-1, 0), 4u);
    EXPECT_EQ(get_port_bitmap(16, 0), 4u);
    EXPECT_EQ(get_port_bitmap(0, 4), 4u);
    uint8_t masks[TOKA_MAX_ADAPTERS];
    // This snapshot shows that the three refused calls that follow alter no entry of the table.
    // They cover an adapter index above and below the range and a protocol number that is too
    // high.
    std::memcpy(masks, toka_glob.protocol_mask, sizeof masks);
    set_protocol(16, 1);
    set_protocol(-1, 1);
    set_protocol(3, 4);
    EXPECT_EQ(std::memcmp(masks, toka_glob.protocol_mask, sizeof masks), 0);
    // Protocol 3 is accepted where 4 was refused just above. The entry then reads 4, so the table
    // holds a mask and not the protocol number itself.
    set_protocol(3, 3);
    EXPECT_EQ(toka_glob.protocol_mask[3], 4);
}

struct DeviceIdCase {
    const char *text;
    uint32_t qm_type;
};

class GenerationLookup : public StartupTest, public ::testing::WithParamInterface<DeviceIdCase> {};

// Each case writes its text into the DeviceID property of function 0 and then asks at the adapter.
// The answer thus depends on the text cached in the tree and not on what the simulated hardware
// reports.
TEST_P(GenerationLookup, DeviceIdTextGivesTheGenerationOrStatus163) {
    toka_node *adapter = find_node("Quilmar0");
    ASSERT_EQ(
        SET_CACHE_PROP_VAL(find_node("Quilmar0/iSCSIPhysicalHBA0/PCI/DeviceID"), "%s", GetParam().text) < 0,
        false);
    // A status left over from start-up would otherwise be read below as the outcome of this
    // lookup, and the cases that expect code 0 would prove nothing.
    toka_reset_last_status();
    EXPECT_EQ(get_qm_type(adapter), GetParam().qm_type);
    EXPECT_EQ(last_status().code, GetParam().qm_type == pci::kQmTypeUnknown ? 163u : 0u);
}

// The hex text may come with or without 0x and in either letter case. A well-formed id that
// matches no known generation, 0x1234, gives kQmTypeOther and raises no status. A stray letter, a
// sign, empty text or a bare prefix gives kQmTypeUnknown together with status 163.
INSTANTIATE_TEST_SUITE_P(
    Texts, GenerationLookup,
    ::testing::Values(DeviceIdCase{"0x0b40", pci::kQmTypeQM3}, DeviceIdCase{"0A33", pci::kQmTypeQM2},
                      DeviceIdCase{"0x0D71", pci::kQmTypeFerrox}, DeviceIdCase{"0x1234", pci::kQmTypeOther},
                      DeviceIdCase{"0x0b4Q", pci::kQmTypeUnknown}, DeviceIdCase{"-1", pci::kQmTypeUnknown},
                      DeviceIdCase{"", pci::kQmTypeUnknown}, DeviceIdCase{"0x", pci::kQmTypeUnknown}));

struct VersionCase {
    const char *version;
    uint32_t required;
};

class NcsiRequired : public StartupTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(NcsiRequired, ActiveFirmwareNewerThan3_102_148_0NeedsTheImage) {
    // The version is overwritten in the tree, so the check runs against the stored property and
    // needs no other firmware in the simulator.
    set_prop_val(find_node("Quilmar0"), "ActiveFirmwareVersion", "%s", GetParam().version);
    EXPECT_EQ(is_ncsi_required(find_node("Quilmar0")), GetParam().required) << GetParam().version;
}

INSTANTIATE_TEST_SUITE_P(Versions, NcsiRequired,
                         ::testing::Values(VersionCase{"3.102.148.0", 0}, VersionCase{"10.2.0.0", 1},
                                           VersionCase{"3.102.148.1", 1}, VersionCase{"4.1.0.0", 1},
                                           VersionCase{"3.99.999.9", 0}, VersionCase{"3.102.148", 0},
                                           VersionCase{"unknown", 1}));

TEST_F(Addressing, SetPropValStoresWithoutHandlerAndCutsAt255) {
    toka_node *adapter = find_node("Quilmar0");
    const std::string long_text(300, 'x');
    // The name is matched without regard to case, so "description" reaches Description. The call
    // returns 0 although 45 of the 300 characters are dropped, so the caller is not told about the
    // cut.
    EXPECT_EQ(set_prop_val(adapter, "description", "%s", long_text.c_str()), 0u);
    EXPECT_EQ(value("Quilmar0/Description"), long_text.substr(0, 255));
    EXPECT_EQ(set_prop_val(adapter, "NoSuchProperty", "%d", 1), 1u);
    EXPECT_EQ(set_prop_val(adapter, "PCI", "%d", 1), 1u) << "a group is no property";
}

// Whichever way a value is formatted, it is the text printf gives, and a value set from itself stays.
TEST_F(Addressing, SetPropValWritesWhatPrintfWrites) {
    toka_node *adapter = find_node("Quilmar0");
    const std::string long_text(300, 'y');
    // The extremes check the sign and the full width of an int: INT_MIN alone takes 11 characters.
    for (int number : {0, -1, 42, INT_MAX, INT_MIN}) {
        ASSERT_EQ(set_prop_val(adapter, "description", "%d", number), 0u);
        EXPECT_EQ(value("Quilmar0/Description"), std::to_string(number));
    }
    ASSERT_EQ(set_prop_val(adapter, "description", "%s-%d", "port", 3), 0u);
    EXPECT_EQ(value("Quilmar0/Description"), "port-3");
    for (const std::string &text : {std::string("short"), long_text}) {
        ASSERT_EQ(set_prop_val(adapter, "description", "%s", text.c_str()), 0u);
        toka_node *description = final_target(internal_get_node(adapter, "description", NODE_PROPERTY));
        ASSERT_NE(description, nullptr);
        // The argument points into the very value that is being replaced. The new text has to be
        // complete before the old one is overwritten or freed, or the call would read its own
        // output or released memory. The long text repeats this at the full 255 characters.
        ASSERT_EQ(set_prop_val(adapter, "description", "%s", prop_of(description)->value.c_str()), 0u);
        EXPECT_EQ(value("Quilmar0/Description"), text.substr(0, 255));
    }
}

TEST_F(Addressing, InstanceLookupsByNameAndByValue) {
    toka_node *adapter = find_node("Quilmar0");
    EXPECT_EQ(get_selected_group_node(adapter, "NICPhysicalHBA", "1"), find_node("Quilmar0/NICPhysicalHBA1"));
    EXPECT_EQ(get_selected_group_node(adapter, "NICPhysicalHBA", "2"), nullptr);
    // An instance text far longer than a real number has to end as an ordinary miss, with nothing
    // cut down to a shorter number that might match.
    EXPECT_EQ(get_selected_group_node(adapter, "NICPhysicalHBA", std::string(300, '1').c_str()), nullptr);
    // Here the instance is chosen by the value of one of its properties, not by the number in its
    // name. An unknown value and an unknown class both end in null.
    EXPECT_EQ(get_matchnode_by_propvalue(adapter, "PortDiscoveryAndConfiguration", "PortNumber", "1"),
              find_node("Quilmar0/PortDiscoveryAndConfiguration1"));
    EXPECT_EQ(get_matchnode_by_propvalue(adapter, "PortDiscoveryAndConfiguration", "PortNumber", "3"),
              nullptr);
    EXPECT_EQ(get_matchnode_by_propvalue(adapter, "NoSuchGroup", "PortNumber", "0"), nullptr);
    // NICPhysicalHBA1 exists as well, so this line pins down which class is searched first when
    // both have the wanted number.
    EXPECT_EQ(get_valid_phba(adapter, "1"), find_node("Quilmar0/iSCSIPhysicalHBA1")) << "iSCSI before NIC";
    EXPECT_EQ(get_valid_phba(adapter, "2"), nullptr);
}

TEST_F(Addressing, PurgeOfAnAbsentClassChangesNothingAndALinkedInstanceStaysWithItsRecords) {
    toka_node *adapter = find_node("Quilmar0");
    EXPECT_EQ(purge_nodes_within(adapter, "Target"), 0u);
    toka_node *nic0 = find_node("Quilmar0/NICPhysicalHBA0");
    // The alias under the root makes nic0 the target of a link. The purge then has to refuse with
    // TOKA_ERR_LINKED and leave nic0 its record; once the link is deleted, the same call succeeds.
    toka_node *link = create_link(find_node(""), "Alias", nic0, nullptr, nullptr, nullptr);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(purge_nodes_within(adapter, "NICPhysicalHBA"), TOKA_ERR_LINKED);
    EXPECT_NE(toka_nhandle_of(nic0), nullptr);
    EXPECT_EQ(delete_node(link), 0u);
    // The port groups share the iSCSI functions' records, so the NIC functions go with theirs.
    EXPECT_EQ(purge_nodes_within(adapter, "NICPhysicalHBA"), 0u);
    EXPECT_TRUE(instances("Quilmar0", "NICPhysicalHBA").empty());
}

TEST_F(Addressing, PurgingAFunctionTakesItsRecordOffThePortGroupsThatShareIt) {
    toka_node *adapter = find_node("Quilmar0");
    ASSERT_EQ(purge_nodes_within(adapter, "iSCSIPhysicalHBA"), 0u);
    // The port group itself stays in the tree. Its pointer to the shared record must be cleared
    // when the owning function goes, or it would refer to a record that no longer exists.
    EXPECT_EQ(toka_nhandle_of(find_node("Quilmar0/PortDiscoveryAndConfiguration0")), nullptr);
    // With the shared record gone the climb continues to the adapter, which has none, and so ends
    // at -1.
    EXPECT_EQ(get_port_number(find_node("Quilmar0/PortDiscoveryAndConfiguration0")), -1);
}

// Releasing the records of the whole tree takes every record off every group that holds it, whether
// each record has at most one sharer (the records are released from their list) or one has two (the
// tree is walked).
TEST_F(Addressing, ReleasingTheWholeTreeTakesEveryRecordOffEveryGroup) {
    for (const bool second_sharer : {false, true}) {
        SCOPED_TRACE(second_sharer ? "a record with two sharers" : "one sharer at most");
        if (second_sharer) {
            // The first round stripped the tree of its records, so the second needs a fresh
            // start-up before it can add a sharer.
            ASSERT_EQ(TOKA_exit(), 0u);
            ASSERT_EQ(TOKA_init(), 0u);
            // The adapter becomes a further holder of a record that a port group already shares,
            // which gives that record its second sharer.
            ASSERT_TRUE(toka_share_nhandle(find_node("Quilmar0"),
                                           toka_nhandle_of(find_node("Quilmar0/iSCSIPhysicalHBA0"))));
        }
        toka_node *root = find_node("");
        uint32_t owners = 0, holders = 0;
        const hm_hierarchy *h = hierarchy_table[0];
        // A shared record is counted in holders once for each group that points to it, but in
        // owners just once, at the group it names as its owner. Hence owners equals the number of
        // distinct records, and that is the number the release has to return.
        for (int32_t t = 0; t < h->capacity; ++t) {
            const nhandle *r = toka_nhandle_of(h->table[t]);
            if (r == nullptr) continue;
            ++holders;
            owners += r->owner == h->table[t];
        }
        EXPECT_GT(holders, owners) << "port groups share their functions' records";
        EXPECT_EQ(toka_release_nhandles(root), owners);
        for (int32_t t = 0; t < h->capacity; ++t) EXPECT_EQ(toka_nhandle_of(h->table[t]), nullptr) << t;
        // A second release finds nothing left and returns 0, so repeating the call does no harm.
        EXPECT_EQ(toka_release_nhandles(root), 0u);
    }
}

TEST_F(Addressing, MakePersistentRecordsCreatorActionAndParameters) {
    toka_node *group = find_node("Quilmar0/NICPhysicalHBA0");
    toka_node *action = find_node("Quilmar0/NICPhysicalHBA0/EraseNICConfiguration");
    action_param_block params = {};
    std::strcpy(params[0], "first");
    EXPECT_EQ(backend_make_persistent(group, group, action, &params), 0u);
    persistence_info info{};
    // The information is read back through the group's tag, the way a client would address it, and
    // not through the node pointer used to store it.
    ASSERT_EQ(TOKA_get_persistence_info(group->tag, &info), 0u);
    EXPECT_EQ(static_cast<int32_t>(info.action_tag), action->tag);
    EXPECT_STREQ(info.params[0], "first");
    // The first argument is a property here and not a group, and the call answers 1.
    EXPECT_EQ(backend_make_persistent(find_node("Quilmar0/SerialNumber"), group, action, nullptr), 1u);
}

TEST_F(Addressing, ConfigSignatureAndLogicalHbaCountReachTheFirmware) {
    // The count of exactly one command below holds only if the journal starts empty.
    sim.clear_journal();  // start-up marked the adapter already
    EXPECT_EQ(TOKA_set_config_signature(1, 0), 0u);
    const auto writes = sim.commands(1, 0x4F);
    ASSERT_EQ(writes.size(), 1u);
    // The signature 3 is checked at both ends: as a little-endian word in the command that was
    // sent, and in the state the simulated adapter kept.
    EXPECT_EQ(le32(writes[0].payload, 0), 3u);
    EXPECT_EQ(sim.host().adapters[0].config_signature[0], 3);

    char bus[256], device[256], function[256], port[256];
    // The return value is the number of logical HBAs, here the one that start-up created. The
    // function's address and port come back as text in the four buffers of the caller.
    EXPECT_EQ(get_lhba_count(find_node("Quilmar0/iSCSIPhysicalHBA1"), bus, device, function, port), 1u);
    EXPECT_STREQ(bus, "5");
    EXPECT_STREQ(device, "0");
    EXPECT_STREQ(function, "3");
    EXPECT_STREQ(port, "1");
}

class NicOnlySignature : public StartupTest {
  public:
    NicOnlySignature() : StartupTest("nic-only") {}
};

TEST_F(NicOnlySignature, AdapterServedByTheNicDeviceAloneIsNotAsked) {
    // The call reports success although no 0x4F command is sent, so a result of 0 does not prove
    // that a signature was written.
    EXPECT_EQ(TOKA_set_config_signature(1, 0), 0u);
    EXPECT_TRUE(sim.commands(1, 0x4F).empty());
}

}  // namespace
}  // namespace toka::test
