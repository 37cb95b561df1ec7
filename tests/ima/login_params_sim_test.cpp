// Login parameters end to end: the logical HBA's defaults whatever the id, the object's own login
// options through their handlers, digest writes in the order those handlers accept, and changes that the
// persisted records carry over a cleanup and a new init of the plug-in.
#include <gmock/gmock.h>

#include "iscsi_sim_support.h"

namespace ima_test {
namespace {

// Prepares one object of each kind that takes login parameters: the logical HBA, target 0 with its
// portal 0, and a SendTargets discovery address. The tests run the same checks over all of them
// through kinds().
class LoginParamsSim : public IscsiSimTest {
  protected:
    void SetUp() override {
        IscsiSimTest::SetUp();
        // Adding the target also logs in, which is where session(0, 0), used by the refusal test,
        // comes from.
        add_target("iqn.2001-05.com.example:params", "10.4.4.4");
        const toka::test::ActionRun r = act(discovery(), "AddSendTargetPortal", {"10.9.9.9", "3260"});
        ASSERT_EQ(r.result, 0u) << r.status.text;
    }
    static std::string discovery() { return std::string(kLhba) + "/Discovery"; }
    // Ties an object's id to the group that holds its own login options; the two paths often
    // differ.
    struct Kind {
        const char *name;
        uint32_t type;
        std::string id_path, options;
    };
    // A target's id is made from its portal, while its options sit one level up: the id names
    // Target0/TargetPortal0 and the options are in Target0/TargetLoginOptions. The static target
    // shares both with it.
    static std::vector<Kind> kinds() {
        return {
            {"lhba", IMA_OBJECT_TYPE_LHBA, kLhba, std::string(kLhba) + "/InitiatorLoginOptions"},
            {"target", IMA_OBJECT_TYPE_TARGET, portal(0, 0), target(0) + "/TargetLoginOptions"},
            {"static", IMA_OBJECT_TYPE_STATIC_DISCOVERY_TARGET, portal(0, 0),
             target(0) + "/TargetLoginOptions"},
            {"discovery", IMA_OBJECT_TYPE_DISCOVERY_ADDRESS, discovery() + "/SendTargetPortal0",
             discovery() + "/SendTargetPortal0/SendTargetPortalLoginOptions"},
        };
    }
    // One group serves every kind, since the number and ordering getters answer from the logical
    // HBA whatever id they are given.
    std::string defaults() const { return std::string(kLhba) + "/InitiatorDefaultLoginOptions"; }
    // A missing property reads as 0, so a comparison with number() alone cannot tell a missing
    // value from a real zero.
    uint32_t number(const std::string &path) {
        return static_cast<uint32_t>(std::stoul(toka::test::property_value(path).value_or("0")));
    }
};

TEST_F(LoginParamsSim, NumbersAndOrderingFlagsComeFromTheLogicalHbasDefaults) {
    using Getter = IMA_STATUS (*)(IMA_OID, IMA_MIN_MAX_VALUE *);
    const std::pair<Getter, const char *> numbers[] = {
        {IMA_GetDefaultTime2RetainProperties, "DefaultTime2Retain"},
        {IMA_GetDefaultTime2WaitProperties, "DefaultTime2Wait"},
        {IMA_GetErrorRecoveryLevelProperties, "ErrorRecoveryLevel"},
        {IMA_GetFirstBurstLengthProperties, "FirstBurstLength"},
        {IMA_GetMaxBurstLengthProperties, "MaxBurstLength"},
        {IMA_GetMaxOutstandingR2TProperties, "MaxOutstandingR2T"},
        {IMA_GetMaxRecvDataSegmentLengthProperties, "MaxRecvDataSegmentLength"},
        {IMA_GetMaxConnectionsProperties, "MaxConnections"},
    };
    // Pins one value to a known number. Without it, the comparisons below could pass with zeros on
    // both sides.
    EXPECT_EQ(number(defaults() + "/MaxBurstLength"), 262144u);
    for (const Kind &k : kinds()) {
        for (const auto &[get, name] : numbers) {
            Guarded<IMA_MIN_MAX_VALUE> v(0x44);
            ASSERT_EQ(get(id(k.type, k.id_path), v.get()), IMA_STATUS_SUCCESS) << k.name << " " << name;
            // The current value is the third of seven words and the rest are fixed. MaxBurstLength
            // gives 1, 0, 262144, 0, 0, 0, 0 for all four kinds.
            const uint32_t words[] = {1, 0, number(defaults() + "/" + name), 0, 0, 0, 0};
            for (size_t i = 0; i < 7; ++i)
                EXPECT_EQ(v.u32(4 * i), words[i]) << k.name << " " << name << " " << i;
            // The record must also end where it should: a getter that writes past it changes the
            // guard bytes.
            EXPECT_TRUE(v.intact()) << k.name << " " << name;
        }
        using Flag = IMA_STATUS (*)(IMA_OID, IMA_BOOL_VALUE *);
        for (const auto &[get, name] :
             {std::pair<Flag, const char *>{IMA_GetDataPduInOrderProperties, "DataPDUInOrder"},
              {IMA_GetDataSequenceInOrderProperties, "DataSequenceInOrder"}}) {
            Guarded<IMA_BOOL_VALUE> b(0x44);
            ASSERT_EQ(get(id(k.type, k.id_path), b.get()), IMA_STATUS_SUCCESS) << k.name << " " << name;
            // The ordering flags are kept as "1", unlike ImmediateData and InitialR2T, which are
            // kept as Yes and No.
            const uint32_t current = toka::test::property_value(defaults() + "/" + name) == "1" ? 1 : 0;
            const uint32_t words[] = {1, 0, current, 0};
            for (size_t i = 0; i < 4; ++i)
                EXPECT_EQ(b.u32(4 * i), words[i]) << k.name << " " << name << " " << i;
            EXPECT_TRUE(b.intact());
        }
    }
}

TEST_F(LoginParamsSim, ImmediateDataAndInitialR2TFromTheObjectsOwnOptions) {
    for (const Kind &k : kinds()) {
        // Writing both texts in turn proves that the getter follows the object's own option,
        // whatever its value was at the start.
        for (const char *text : {"No", "Yes"}) {
            // Checks that the option exists before its tag is used, so a missing one fails here
            // and not as an odd write error.
            ASSERT_EQ(toka::test::tag_at(k.options + "/ImmediateData") != toka::test::kNoTag, true);
            // The library call takes a writable buffer, so the literal is copied. The length
            // passed includes the closing zero: 3 for "No", 4 for "Yes".
            std::string value = text;
            ASSERT_EQ(
                TOKA_set_property_val(toka::test::tag_at(k.options),
                                      static_cast<int32_t>(toka::test::tag_at(k.options + "/ImmediateData")),
                                      value.data(), static_cast<uint32_t>(value.size() + 1)),
                0u)
                << toka::test::last_status().text;
            Guarded<IMA_BOOL_VALUE> b(0x44);
            ASSERT_EQ(IMA_GetImmediateDataProperties(id(k.type, k.id_path), b.get()), IMA_STATUS_SUCCESS);
            // "Yes" gives 1, 1, 1, 1 and "No" gives 1, 1, 0, 1. The second and fourth words are 1
            // here but 0 for InitialR2T, whose setter is not supported.
            const uint32_t words[] = {1, 1, std::string(text) == "Yes" ? 1u : 0u, 1};
            for (size_t i = 0; i < 4; ++i)
                EXPECT_EQ(b.u32(4 * i), words[i]) << k.name << " " << text << " " << i;
            EXPECT_TRUE(b.intact());
        }
        Guarded<IMA_BOOL_VALUE> r2t(0x44);
        ASSERT_EQ(IMA_GetInitialR2TProperties(id(k.type, k.id_path), r2t.get()), IMA_STATUS_SUCCESS);
        // Anything other than "No" counts as 1. stored() reads the record without running the
        // property's handler.
        const uint32_t words[] = {1, 0, stored(k.options + "/InitialR2T") == "No" ? 0u : 1u, 0};
        for (size_t i = 0; i < 4; ++i) EXPECT_EQ(r2t.u32(4 * i), words[i]) << k.name << " " << i;
    }
}

TEST_F(LoginParamsSim, DigestsBothWaysNeverMeetTheHandlersRefusals) {
    const IMA_DIGEST_TYPE crc[] = {IMA_DIGEST_CRC32C}, none[] = {IMA_DIGEST_NONE};
    using Setter = IMA_STATUS (*)(IMA_OID, IMA_UINT, const IMA_DIGEST_TYPE *);
    using Getter = IMA_STATUS (*)(IMA_OID, IMA_UINT *, IMA_DIGEST_TYPE *);
    // Each digest is kept in two properties, the digest itself and its level, and the plug-in has
    // to write both in an order that the handlers accept.
    struct Side {
        const char *digest, *level;
        Setter set;
        Getter get;
    } sides[] = {{"HeaderDigest", "HeaderParam", IMA_VMW_SetHeaderDigest, IMA_VMW_GetHeaderDigest},
                 {"DataDigest", "DataParam", IMA_VMW_SetDataDigest, IMA_VMW_GetDataDigest}};
    for (const Kind &k : kinds()) {
        for (const Side &s : sides) {
            const std::string row = std::string(k.name) + " " + s.digest;
            const IMA_OID oid = id(k.type, k.id_path);
            // Each side goes to CRC32C and then back to none, so both directions of the change are
            // tried on every kind of object.
            ASSERT_EQ(s.set(oid, 1, crc), IMA_STATUS_SUCCESS)
                << row << ": " << toka::test::last_status().text;
            EXPECT_EQ(stored(k.options + "/" + s.digest), "CRC32C") << row;
            // Preferred keeps "none" as a second choice, which is why the getter lists two entries
            // for this state.
            EXPECT_EQ(stored(k.options + "/" + s.level), "Preferred") << row;
            // Capacities 2, 1 and 0: never more entries than room, guard entries untouched.
            struct Capacity {
                IMA_UINT in;
                std::vector<IMA_DIGEST_TYPE> expected;
            } capacities[] = {{2, {IMA_DIGEST_CRC32C, IMA_DIGEST_NONE}}, {1, {IMA_DIGEST_CRC32C}}, {0, {}}};
            for (const Capacity &c : capacities) {
                // The value 9 marks slots that the getter must not touch. Four slots leave at
                // least two spare beyond the largest capacity.
                IMA_DIGEST_TYPE list[4] = {9, 9, 9, 9};
                IMA_UINT count = c.in;
                // count is the room on the way in and the number of entries on the way out. With
                // room for 1, the result is count 1 and the list CRC32C, 9, 9, 9; with room for 0
                // the call still succeeds and writes nothing.
                ASSERT_EQ(s.get(oid, &count, list), IMA_STATUS_SUCCESS) << row;
                ASSERT_EQ(count, c.expected.size()) << row << " capacity " << c.in;
                for (size_t i = 0; i < 4; ++i)
                    EXPECT_EQ(list[i], i < c.expected.size() ? c.expected[i] : 9u)
                        << row << " capacity " << c.in;
            }
            ASSERT_EQ(s.set(oid, 1, none), IMA_STATUS_SUCCESS)
                << row << ": " << toka::test::last_status().text;
            EXPECT_EQ(stored(k.options + "/" + s.digest), "None") << row;
            // Prohibited leaves no alternative, so the getter below returns one entry although
            // there is room for two.
            EXPECT_EQ(stored(k.options + "/" + s.level), "Prohibited") << row;
            IMA_DIGEST_TYPE list[2] = {9, 9};
            IMA_UINT count = 2;
            ASSERT_EQ(s.get(oid, &count, list), IMA_STATUS_SUCCESS) << row;
            EXPECT_EQ(count, 1u) << row;
            EXPECT_EQ(list[0], IMA_DIGEST_NONE) << row;
            EXPECT_EQ(list[1], 9u) << row;
        }
    }
    // The standard calls take logical HBAs and targets only.
    EXPECT_EQ(IMA_SetDataDigestValues(
                  id(IMA_OBJECT_TYPE_DISCOVERY_ADDRESS, discovery() + "/SendTargetPortal0"), 1, crc),
              IMA_ERROR_INCORRECT_OBJECT_TYPE);
    // The loop left the target's header digest at Prohibited, so finding Preferred afterwards
    // shows that this call wrote it.
    ASSERT_EQ(IMA_SetHeaderDigestValues(id(IMA_OBJECT_TYPE_TARGET, portal(0, 0)), 1, crc),
              IMA_STATUS_SUCCESS);
    EXPECT_EQ(stored(target(0) + "/TargetLoginOptions/HeaderParam"), "Preferred");
    // The list itself is good here; the count of zero is what gets refused.
    EXPECT_EQ(IMA_SetHeaderDigestValues(id(IMA_OBJECT_TYPE_LHBA, kLhba), 0, crc),
              IMA_ERROR_INVALID_PARAMETER);
}

TEST_F(LoginParamsSim, SettersRefusalsStubsAndParameterLevels) {
    const IMA_OID lhba = id(IMA_OBJECT_TYPE_LHBA, kLhba),
                  target_id = id(IMA_OBJECT_TYPE_TARGET, portal(0, 0));
    const IMA_OID session_id = id(IMA_OBJECT_TYPE_SESSION, session(0, 0));
    const IMA_OID node = id(IMA_OBJECT_TYPE_NODE, "Quilmar0/iSCSIPhysicalHBA0");
    // Has to be read before the table below, because building the table already makes the calls.
    const std::string before = stored(target(0) + "/TargetLoginOptions/ImmediateData");
    // got holds a status, not a function: the calls run one after another while the array is
    // initialized, and the later loop only compares.
    struct Row {
        const char *what;
        IMA_STATUS got, expected;
    } rows[] = {
        {"ImmediateData 2", IMA_SetImmediateData(target_id, 2), IMA_ERROR_INVALID_PARAMETER},
        {"ImmediateData on a node id", IMA_SetImmediateData(node, 0), IMA_ERROR_INCORRECT_OBJECT_TYPE},
        {"ImmediateData on a session id", IMA_SetImmediateData(session_id, 0),
         IMA_ERROR_INCORRECT_OBJECT_TYPE},
        {"MaxBurstLength", IMA_SetMaxBurstLength(lhba, 1), IMA_ERROR_NOT_SUPPORTED},
        {"MaxBurstLength on a session id", IMA_SetMaxBurstLength(session_id, 1),
         IMA_ERROR_INCORRECT_OBJECT_TYPE},
        {"DefaultTime2Wait", IMA_SetDefaultTime2Wait(target_id, 5), IMA_ERROR_NOT_SUPPORTED},
        {"DataPduInOrder 2", IMA_SetDataPduInOrder(lhba, 2), IMA_ERROR_INVALID_PARAMETER},
        {"InitialR2T", IMA_SetInitialR2T(target_id, 1), IMA_ERROR_NOT_SUPPORTED},
        {"OFMarkInt", IMA_SetOFMarkIntProperties(lhba, 1), IMA_ERROR_NOT_SUPPORTED},
        {"parameter level of an LNP", IMA_VMW_CheckSupportedParameterLevel(oid(7, 99999, 0)),
         IMA_STATUS_SUCCESS},
        {"parameter level of a session", IMA_VMW_CheckSupportedParameterLevel(session_id),
         IMA_ERROR_INCORRECT_OBJECT_TYPE},
        {"parameter level of type 17", IMA_VMW_CheckSupportedParameterLevel(oid(17, 0, 0)),
         IMA_ERROR_INVALID_OBJECT_TYPE},
    };
    for (const Row &r : rows) EXPECT_EQ(r.got, r.expected) << r.what;
    // Three rows try to write ImmediateData, one with a bad value and two with ids of the wrong
    // type. Comparing the stored text catches a write that happened before the refusal.
    EXPECT_EQ(stored(target(0) + "/TargetLoginOptions/ImmediateData"), before) << "no refused call wrote";
    Guarded<IMA_BOOL_VALUE> marker(0x66);
    EXPECT_EQ(IMA_GetIFMarkerProperties(target_id, marker.get()), IMA_ERROR_NOT_SUPPORTED);
    // Even a getter that is not supported leaves a zeroed record, so a caller that ignores the
    // status reads zeros.
    for (size_t o = 0; o < 16; ++o) EXPECT_EQ(marker.bytes[o], 0) << o;
    EXPECT_TRUE(marker.intact());
}

TEST_F(LoginParamsSim, DigestAndImmediateDataSurviveCleanupAndANewInit) {
    const IMA_DIGEST_TYPE crc[] = {IMA_DIGEST_CRC32C};
    // The four writes go to different objects or options, so each read after the new init checks a
    // record of its own.
    ASSERT_EQ(IMA_VMW_SetDataDigest(id(IMA_OBJECT_TYPE_LHBA, kLhba), 1, crc), IMA_STATUS_SUCCESS);
    ASSERT_EQ(IMA_SetHeaderDigestValues(id(IMA_OBJECT_TYPE_TARGET, portal(0, 0)), 1, crc),
              IMA_STATUS_SUCCESS);
    ASSERT_EQ(IMA_SetImmediateData(id(IMA_OBJECT_TYPE_TARGET, portal(0, 0)), 0), IMA_STATUS_SUCCESS);
    ASSERT_EQ(IMA_VMW_SetHeaderDigest(
                  id(IMA_OBJECT_TYPE_DISCOVERY_ADDRESS, discovery() + "/SendTargetPortal0"), 1, crc),
              IMA_STATUS_SUCCESS);
    // Has to be taken while the old tree still exists, for the stale id check after the new init.
    const IMA_OID old_target = id(IMA_OBJECT_TYPE_TARGET, portal(0, 0));

    IMA_VMW_PluginCleanup();
    // Without a full close, the new init could find the old tree still in memory, and the reads
    // below would prove nothing about the persisted records.
    ASSERT_EQ(open_count, 0) << "the library closed with the plug-in";
    ASSERT_EQ(IMA_VMW_PluginInit(kOwner), IMA_STATUS_SUCCESS);
    IMA_BOOL_VALUE b{};
    // Ids must not be kept over a cleanup. This one fails even though the same target exists again
    // in the new tree.
    EXPECT_EQ(IMA_GetImmediateDataProperties(old_target, &b), IMA_ERROR_OBJECT_NOT_FOUND)
        << "an id of the old tree names nothing in the new one";

    struct Read {
        uint32_t type;
        std::string path;
        IMA_STATUS (*get)(IMA_OID, IMA_UINT *, IMA_DIGEST_TYPE *);
    } reads[] = {
        {IMA_OBJECT_TYPE_LHBA, kLhba, IMA_VMW_GetDataDigest},
        {IMA_OBJECT_TYPE_TARGET, portal(0, 0), IMA_VMW_GetHeaderDigest},
        {IMA_OBJECT_TYPE_DISCOVERY_ADDRESS, discovery() + "/SendTargetPortal0", IMA_VMW_GetHeaderDigest}};
    for (const Read &r : reads) {
        IMA_DIGEST_TYPE list[2] = {9, 9};
        IMA_UINT count = 2;
        // The id is looked up by path again on each pass, since those taken before the cleanup no
        // longer work.
        ASSERT_EQ(r.get(id(r.type, r.path), &count, list), IMA_STATUS_SUCCESS) << r.path;
        // Two entries, CRC32C first, mean that the level came back as well as the digest.
        EXPECT_EQ(count, 2u) << r.path;
        EXPECT_EQ(list[0], IMA_DIGEST_CRC32C) << r.path;
    }
    ASSERT_EQ(IMA_GetImmediateDataProperties(id(IMA_OBJECT_TYPE_TARGET, portal(0, 0)), &b),
              IMA_STATUS_SUCCESS);
    // Immediate data was switched off before the cleanup, so 0 is the persisted value.
    EXPECT_EQ(b.currentValue, 0u);
    IMA_DIGEST_TYPE list[2] = {9, 9};
    IMA_UINT count = 2;
    // This is the counter-check: only the data digest was changed on the logical HBA, so its
    // header digest must still list a single entry. Two would mean that one digest's record had
    // been restored into the other.
    ASSERT_EQ(IMA_VMW_GetHeaderDigest(id(IMA_OBJECT_TYPE_LHBA, kLhba), &count, list), IMA_STATUS_SUCCESS);
    EXPECT_EQ(count, 1u) << "the logical HBA's header digest was never changed";
}

}  // namespace
}  // namespace ima_test
