// Login parameters on the scripted tree: the logical HBA's defaults whatever the id, the object's own
// options, and digest writes in the order the handlers accept.
#include <gmock/gmock.h>

#include "ima/frame.h"
#include "ima_support.h"

namespace ima_test {
namespace {

// Builds login options on a fake tree and drives the IMA login parameter calls against them. SetUp
// puts one defaults group under the logical HBA and an options group under the logical HBA, the
// target and t.stp, and keeps property tags in maps keyed by owner. The tests call the API with an
// object id, then check the returned record at byte offsets or the property behind a saved tag.
// The digest properties carry write handlers that refuse a wrong order and leave a code in
// refused, so a test can tell afterwards whether a setter ran into one.
class LoginParams : public FakeTest {
  protected:
    void SetUp() override {
        FakeTest::SetUp();
        const uint32_t defaults = t.tree.group(t.lhba, "InitiatorDefaultLoginOptions");
        t.tree.prop(defaults, "MaxBurstLength", "262144");
        t.tree.prop(defaults, "MaxConnections", "1");
        pdu = t.tree.prop(defaults, "DataPDUInOrder", "1");
        // Set opposite to DataPDUInOrder, so a call that reads the wrong one of the two returns 1
        // where 0 is expected.
        t.tree.prop(defaults, "DataSequenceInOrder", "0");
        for (uint32_t owner : {t.lhba, t.target, t.stp}) {
            const char *name = owner == t.lhba     ? "InitiatorLoginOptions"
                               : owner == t.target ? "TargetLoginOptions"
                                                   : "SendTargetPortalLoginOptions";
            const uint32_t g = t.tree.group(owner, name);
            options[owner] = g;
            // ImmediateData and InitialR2T are opposites too, and they hold the words Yes and No
            // where the defaults group holds 1 and 0.
            immediate[owner] = t.tree.prop(g, "ImmediateData", "Yes");
            t.tree.prop(g, "InitialR2T", "No");
            for (const char *kind : {"Header", "Data"}) {
                const std::string digest = std::string(kind) + "Digest", level = std::string(kind) + "Param";
                const uint32_t d = t.tree.prop(g, digest, "None");
                // None with Prohibited is a pair both handlers below allow. Leaving it has to
                // start with the digest, because the level may not become Preferred while the
                // digest is still None.
                const uint32_t l = t.tree.prop(g, level, "Prohibited");
                // The handlers' rule: "Preferred" only with a digest, "None" only once prohibited.
                t.tree.on_set(l, [this, d, l](const std::string &v) {
                    // The assignment records the code and returns it in one step, and the refused
                    // value is not stored.
                    if (v == "Preferred" && t.tree.value(d) == "None") return refused = 193u;
                    t.tree.set_value(l, v);
                    return 0u;
                });
                t.tree.on_set(d, [this, d, l](const std::string &v) {
                    // The mirror of the rule above. Switching on goes None to CRC32C, then
                    // Prohibited to Preferred; switching off goes Preferred to Prohibited, then
                    // CRC32C to None.
                    if (v == "None" && t.tree.value(l) == "Preferred") return refused = 194u;
                    t.tree.set_value(d, v);
                    return 0u;
                });
                // The digest's tag comes first and the level's second; the tests pick them by that
                // order.
                digests[owner][kind] = {d, l};
            }
        }
    }
    // refused stays 0 until a digest handler turns a write down, then holds the code of the latest
    // refusal.
    uint32_t pdu = 0, refused = 0;
    std::map<uint32_t, uint32_t> options, immediate;
    std::map<uint32_t, std::map<std::string, std::pair<uint32_t, uint32_t>>> digests;
};

TEST_F(LoginParams, NumbersComeFromTheLogicalHbasDefaults) {
    // SetUp gives the static discovery target no options group, yet the same numbers are expected
    // for it as for the others.
    for (uint32_t type : {IMA_OBJECT_TYPE_LHBA, IMA_OBJECT_TYPE_TARGET, IMA_OBJECT_TYPE_DISCOVERY_ADDRESS,
                          IMA_OBJECT_TYPE_STATIC_DISCOVERY_TARGET}) {
        Guarded<IMA_MIN_MAX_VALUE> v(0x44);
        ASSERT_EQ(IMA_GetMaxBurstLengthProperties(t.id(type), v.get()), IMA_STATUS_SUCCESS) << type;
        // The value is word 2, at byte 8; the loop below walks bytes 0 to 24 in steps of four.
        const uint32_t words[] = {1, 0, 262144, 0, 0, 0, 0};
        for (size_t i = 0; i < 7; ++i) EXPECT_EQ(v.u32(4 * i), words[i]) << type << " word " << i;
        EXPECT_TRUE(v.intact());
        ASSERT_EQ(IMA_GetMaxConnectionsProperties(t.id(type), v.get()), IMA_STATUS_SUCCESS);
        EXPECT_EQ(v.u32(8), 1u);
        Guarded<IMA_BOOL_VALUE> b;
        ASSERT_EQ(IMA_GetDataPduInOrderProperties(t.id(type), b.get()), IMA_STATUS_SUCCESS);
        EXPECT_EQ(b.u32(8), 1u);
        ASSERT_EQ(IMA_GetDataSequenceInOrderProperties(t.id(type), b.get()), IMA_STATUS_SUCCESS);
        // b still holds 1 at this offset from the call before, so the 0 has to come from this
        // call.
        EXPECT_EQ(b.u32(8), 0u);
        EXPECT_EQ(b.u32(4), 0u);
    }
    // Changes the target's copy alone. The logical HBA's stays Yes, so reading the wrong owner
    // would give 1 at byte 8.
    t.tree.set_value(immediate[t.target], "No");
    Guarded<IMA_BOOL_VALUE> b;
    ASSERT_EQ(IMA_GetImmediateDataProperties(t.id(IMA_OBJECT_TYPE_TARGET), b.get()), IMA_STATUS_SUCCESS);
    const uint32_t immediate_words[] = {1, 1, 0, 1};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(b.u32(4 * i), immediate_words[i]) << i;
    ASSERT_EQ(IMA_GetInitialR2TProperties(t.id(IMA_OBJECT_TYPE_DISCOVERY_ADDRESS), b.get()),
              IMA_STATUS_SUCCESS);
    // The record was left as 1, 1, 0, 1, so the words at 4 and 12 have to be written back to 0.
    const uint32_t r2t_words[] = {1, 0, 0, 0};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(b.u32(4 * i), r2t_words[i]) << i;
}

TEST_F(LoginParams, DigestsBothWaysWithoutMeetingTheHandlersRefusals) {
    for (uint32_t type : {IMA_OBJECT_TYPE_LHBA, IMA_OBJECT_TYPE_TARGET, IMA_OBJECT_TYPE_DISCOVERY_ADDRESS}) {
        const uint32_t owner = type == IMA_OBJECT_TYPE_LHBA     ? t.lhba
                               : type == IMA_OBJECT_TYPE_TARGET ? t.target
                                                                : t.stp;
        const IMA_DIGEST_TYPE crc[] = {IMA_DIGEST_CRC32C}, none[] = {IMA_DIGEST_NONE};
        // Starts from None and Prohibited, so writing the level first would meet refusal 193.
        ASSERT_EQ(IMA_VMW_SetDataDigest(t.id(type), 1, crc), IMA_STATUS_SUCCESS);
        EXPECT_EQ(t.tree.value(digests[owner]["Data"].first), "CRC32C");
        EXPECT_EQ(t.tree.value(digests[owner]["Data"].second), "Preferred");
        ASSERT_EQ(IMA_VMW_SetHeaderDigest(t.id(type), 1, crc), IMA_STATUS_SUCCESS);
        // 9 marks an entry the call has not written.
        IMA_DIGEST_TYPE list[2] = {9, 9};
        // The count goes in as the room in the list and comes out as the entries written: 2 gives
        // CRC32C then None, 1 gives one entry, 0 gives none.
        IMA_UINT count = 2;
        ASSERT_EQ(IMA_VMW_GetDataDigest(t.id(type), &count, list), IMA_STATUS_SUCCESS);
        EXPECT_EQ(count, 2u);
        EXPECT_EQ(list[0], IMA_DIGEST_CRC32C);
        EXPECT_EQ(list[1], IMA_DIGEST_NONE);
        count = 1;
        list[1] = 9;
        ASSERT_EQ(IMA_VMW_GetHeaderDigest(t.id(type), &count, list), IMA_STATUS_SUCCESS);
        EXPECT_EQ(count, 1u);
        EXPECT_EQ(list[1], 9u);
        // The level is Preferred at this point, so it has to drop to Prohibited before the digest
        // can become None; the other order would leave 194 in refused.
        ASSERT_EQ(IMA_VMW_SetDataDigest(t.id(type), 1, none), IMA_STATUS_SUCCESS);
        EXPECT_EQ(t.tree.value(digests[owner]["Data"].first), "None");
        EXPECT_EQ(t.tree.value(digests[owner]["Data"].second), "Prohibited");
        count = 0;
        list[0] = 9;
        ASSERT_EQ(IMA_VMW_GetDataDigest(t.id(type), &count, list), IMA_STATUS_SUCCESS);
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(list[0], 9u) << "no entry written without room";
    }
    // Correct final values are not enough: a setter that was refused once and then tried again
    // would also reach them.
    EXPECT_EQ(refused, 0u);
    const IMA_DIGEST_TYPE crc[] = {IMA_DIGEST_CRC32C};
    // The IMA_VMW_ setter accepted this same id type in the loop above; the standard one does not.
    EXPECT_EQ(IMA_SetDataDigestValues(t.id(IMA_OBJECT_TYPE_DISCOVERY_ADDRESS), 1, crc),
              IMA_ERROR_INCORRECT_OBJECT_TYPE);
    // An empty digest list is rejected even though the pointer is valid.
    EXPECT_EQ(IMA_SetHeaderDigestValues(t.id(IMA_OBJECT_TYPE_LHBA), 0, crc), IMA_ERROR_INVALID_PARAMETER);
    ASSERT_EQ(IMA_SetHeaderDigestValues(t.id(IMA_OBJECT_TYPE_LHBA), 1, crc), IMA_STATUS_SUCCESS);
    IMA_DIGEST_PROPERTIES d{};
    ASSERT_EQ(IMA_GetDigestProperties(t.id(IMA_OBJECT_TYPE_STATIC_DISCOVERY_TARGET), &d), IMA_STATUS_SUCCESS);
    EXPECT_EQ(d.headerDigestSupported, 1u);
    EXPECT_EQ(d.dataDigestSupported, 1u);
}

TEST_F(LoginParams, ImmediateDataTheStubsAndTheParameterLevels) {
    EXPECT_EQ(IMA_SetImmediateData(t.id(IMA_OBJECT_TYPE_LHBA), 2), IMA_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(IMA_SetImmediateData(t.id(IMA_OBJECT_TYPE_NODE), 1), IMA_ERROR_INCORRECT_OBJECT_TYPE);
    EXPECT_EQ(IMA_SetImmediateData(t.id(IMA_OBJECT_TYPE_DISCOVERY_ADDRESS), 1),
              IMA_ERROR_INCORRECT_OBJECT_TYPE);
    // SetUp left Yes here, so No shows that the write reached the target's own option.
    ASSERT_EQ(IMA_SetImmediateData(t.id(IMA_OBJECT_TYPE_TARGET), 0), IMA_STATUS_SUCCESS);
    EXPECT_EQ(t.tree.value(immediate[t.target]), "No");

    const IMA_OID lhba = t.id(IMA_OBJECT_TYPE_LHBA), session = t.id(IMA_OBJECT_TYPE_SESSION);
    // The same call gives a different error for a session id, so the object type is judged before
    // the setting is reported as not supported.
    EXPECT_EQ(IMA_SetMaxBurstLength(lhba, 1), IMA_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(IMA_SetMaxBurstLength(session, 1), IMA_ERROR_INCORRECT_OBJECT_TYPE);
    EXPECT_EQ(IMA_SetMaxConnections(lhba, 1), IMA_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(IMA_SetInitialR2T(lhba, 2), IMA_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(IMA_SetOFMarkerProperties(lhba, 1), IMA_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(IMA_SetOFMarkIntProperties(session, 1), IMA_ERROR_INCORRECT_OBJECT_TYPE);
    Guarded<IMA_BOOL_VALUE> marker(0x66);
    // Fills the first 16 bytes with a non-zero value, so the zeros checked below must be written
    // by a call that still fails.
    std::memset(marker.bytes, 0x66, 16);
    EXPECT_EQ(IMA_GetOFMarkIntProperties(lhba, marker.get()), IMA_ERROR_NOT_SUPPORTED);
    for (size_t o = 0; o < 16; ++o) EXPECT_EQ(marker.bytes[o], 0) << o;
    EXPECT_EQ(IMA_GetIFMarkerProperties(lhba, nullptr), IMA_ERROR_INVALID_PARAMETER);

    struct Level {
        uint32_t type;
        IMA_STATUS status;
    };
    // Types 0 and 17 lie outside the accepted range and get a different error from known types
    // that have no parameter level. A status of 0 is success.
    for (const Level &l : std::vector<Level>{{0, IMA_ERROR_INVALID_OBJECT_TYPE},
                                             {17, IMA_ERROR_INVALID_OBJECT_TYPE},
                                             {1, IMA_ERROR_INCORRECT_OBJECT_TYPE},
                                             {2, IMA_ERROR_INCORRECT_OBJECT_TYPE},
                                             {3, 0},
                                             {4, IMA_ERROR_INCORRECT_OBJECT_TYPE},
                                             {5, 0},
                                             {6, IMA_ERROR_INCORRECT_OBJECT_TYPE},
                                             {7, 0},
                                             {8, 0},
                                             {9, 0},
                                             {10, IMA_ERROR_INCORRECT_OBJECT_TYPE},
                                             {11, 0},
                                             {12, 0},
                                             {13, IMA_ERROR_INCORRECT_OBJECT_TYPE},
                                             {14, IMA_ERROR_INCORRECT_OBJECT_TYPE},
                                             {16, IMA_ERROR_INCORRECT_OBJECT_TYPE}}) {
        // Only the type is looked at: a tag that names nothing still passes.
        EXPECT_EQ(IMA_VMW_CheckSupportedParameterLevel(oid(l.type, 99999, 0)), l.status) << l.type;
    }
}

}  // namespace
}  // namespace ima_test
