// Targets, logical units, sessions and connections on the scripted tree.
#include <gmock/gmock.h>

#include "ima/frame.h"
#include "ima_support.h"

namespace ima_test {
namespace {

using ::testing::ElementsAre;

// Drives the IMA target, logical unit, session and connection calls against a tree that the tests
// fill by hand, then compares the returned ids and raw record bytes with what was planted. The
// helpers build downwards: target() makes a group under the logical HBA, and portal(), lun() and
// session() hang children on the tag it returns. A target id carries the tag of a portal, not of
// the target group, so a test must add a portal before it can name the target. Login and Logout
// answer from the result fields, which a test sets before the call, and neither action changes a
// session in the tree.
class Targets : public FakeTest {
  protected:
    void SetUp() override {
        FakeTest::SetUp();
        // The base fixture brings a target of its own. It has to go, or it would turn up in the
        // exact lists and collide with the targets the tests number from 0.
        t.tree.remove(t.target);
        default_options = t.tree.group(t.lhba, "InitiatorDefaultLoginOptions");
        // session() plants no receive length, so this default is where the 65536 expected at
        // offset 36 of a connection record comes from.
        t.tree.prop(default_options, "MaxRecvDataSegmentLength", "65536");
    }
    uint32_t target(int32_t n, const std::string &name) {
        const uint32_t g = t.tree.group(t.lhba, "Target", n);
        t.tree.prop(g, "TargetISCSIName", name);
        // The alias starts empty. Its property tag is kept under the target's group tag so that a
        // test can change the value later.
        alias[g] = t.tree.prop(g, "TargetAlias", "");
        // The action captures the fixture, so login_result is read when the login runs, not when
        // the target is made. Slot 0 holds the portal address, and recording it shows which
        // portals were tried and in what order.
        t.tree.action(g, "Login", [this](char p[6][256]) {
            logins.push_back(p[0]);
            return login_result;
        });
        t.tree.action(g, "Logout", [this](char[6][256]) {
            // The last status is set only for a failing logout. Its text stays the same whatever
            // the code, so a test that varies logout_status shows that the code alone decides the
            // error returned.
            if (logout_result != 0) t.tree.set_last_status(logout_status, "Session is in use.");
            return logout_result;
        });
        return g;
    }
    // Returns the portal's tag, which is the number to put in a target id. The group tag n gets
    // from target() serves only as a parent for further groups.
    uint32_t portal(uint32_t target, int32_t n, const std::string &ip, const std::string &port,
                    const std::string &tpgt) {
        const uint32_t p = t.tree.group(target, "TargetPortal", n);
        t.tree.prop(p, "TargetIPAddress", ip);
        t.tree.prop(p, "TargetPortNumber", port);
        t.tree.prop(p, "PortalGroupTag", tpgt);
        return p;
    }
    // The number is hex text, two digits to a byte: "0001000000000000" must come back as the bytes
    // 0, 1 and six zeros.
    uint32_t lun(uint32_t target, int32_t n, const std::string &number) {
        const uint32_t l = t.tree.group(target, "LUN", n);
        t.tree.prop(l, "LUNNumber", number);
        return l;
    }
    // Plants a session with one connection. The address and port go on the connection, and they
    // are what ties the session to one of the target's portals, so they should match a portal()
    // made earlier. The state and connection_state are separate texts: the first belongs to the
    // session, the second to its connection.
    uint32_t session(uint32_t target, int32_t n, const std::string &state, const std::string &ip,
                     const std::string &port, const std::string &connection_state) {
        const uint32_t s = t.tree.group(target, "Session", n);
        t.tree.prop(s, "SessionStatus", state);
        t.tree.prop(s, "SessionTSIH", "17");
        t.tree.prop(s, "ISID", "400001370000");
        const uint32_t negotiated = t.tree.group(s, "SessionNegotiatedLoginOptions");
        for (const char *k : {"DataPDUInOrder", "DataSequenceInOrder", "ImmediateData"})
            t.tree.prop(negotiated, k, "Yes");
        // The one "No" among the four flags; it is the 0 expected at offset 64 of the session
        // record.
        t.tree.prop(negotiated, "InitialR2T", "No");
        const char *numbers[][2] = {{"DefaultTime2Retain", "20"}, {"DefaultTime2Wait", "2"},
                                    {"ErrorRecoveryLevel", "0"},  {"FirstBurstLength", "8192"},
                                    {"MaxBurstLength", "262144"}, {"MaxConnections", "1"},
                                    {"MaxOutstandingR2T", "1"}};
        for (auto &kv : numbers) t.tree.prop(negotiated, kv[0], kv[1]);
        const uint32_t options = t.tree.group(s, "SessionLoginOptions");
        const uint32_t auth = t.tree.group(options, "Authentication");
        // Stored under the login options rather than the negotiated ones.
        t.tree.prop(auth, "AuthenticationMethod", "One-Way CHAP");
        const uint32_t c = t.tree.group(s, "Connection", 0);
        t.tree.prop(c, "DestinationIPAddress", ip);
        t.tree.prop(c, "DestinationPortNumber", port);
        t.tree.prop(c, "Status", connection_state);
        t.tree.prop(c, "iSCSIConnectionID", "3");
        t.tree.prop(c, "SourceIPAddress", "10.0.0.5");
        // "N/A" stands for no redirection. The tag is kept by connection so that a test can
        // replace the text with an address.
        redirected[c] = t.tree.prop(c, "RedirectedDestinationIPAddress", "N/A");
        const uint32_t cn = t.tree.group(c, "ConnectionNegotiatedLoginOptions");
        t.tree.prop(cn, "DataDigest", "None");
        t.tree.prop(cn, "HeaderDigest", "CRC32C");
        t.tree.prop(cn, "MaxSendDataSegmentLength", "8192");
        return s;
    }
    uint32_t default_options = 0;
    // Both map a group tag to the tag of a property inside it: alias by target, redirected by
    // connection. Looking up a group that was never planted yields 0, not an error.
    std::map<uint32_t, uint32_t> alias, redirected;
    std::vector<std::string> logins;
    // A result of 0 means success. logout_status has an effect only while logout_result is not 0.
    uint32_t login_result = 0, logout_result = 0, logout_status = 0;
};

TEST_F(Targets, EachTargetIsNamedByItsFirstPortal) {
    const uint32_t a = target(0, "iqn.a"), b = target(1, "iqn.b");
    const uint32_t a0 = portal(a, 0, "10.0.0.1", "3260", "1");
    portal(a, 1, "10.0.0.2", "3260", "2");
    const uint32_t b0 = portal(b, 0, "10.0.0.3", "3260", "1");
    const uint32_t b1 = portal(b, 1, "FE80:0000:0000:0000:0000:0000:0000:0001", "3261", "7");
    const uint32_t empty = target(2, "iqn.empty");
    (void)empty;
    IMA_OID_LIST *list = nullptr;
    ASSERT_EQ(IMA_GetTargetOidList(t.id(IMA_OBJECT_TYPE_LNP), &list), IMA_STATUS_SUCCESS);
    // The list holds portal tags, one for each target that has a portal: a0 stands for both
    // portals of the first target.
    EXPECT_THAT(tags_of(list, IMA_OBJECT_TYPE_TARGET), ElementsAre(a0, b0))
        << "a target without portals has no id";
    IMA_FreeMemory(list);
    // Portal 0 removed: the target is named by portal 1, and its LUs still name it.
    t.tree.remove(b0);
    ASSERT_EQ(IMA_VMW_GetTargetOidList(t.id(IMA_OBJECT_TYPE_LHBA), &list), IMA_STATUS_SUCCESS);
    EXPECT_THAT(tags_of(list, IMA_OBJECT_TYPE_TARGET), ElementsAre(a0, b1));
    IMA_FreeMemory(list);
    // The unit hangs under the target's group b, yet its record must name the target by b1, the
    // portal that is now first.
    const uint32_t l = lun(b, 0, "0001000000000000");
    Guarded<IMA_LU_PROPERTIES> lu(0x33);
    ASSERT_EQ(IMA_GetLuProperties(oid(10, l, t.tree.serial(l)), lu.get()), IMA_STATUS_SUCCESS);
    EXPECT_EQ(lu.u32(0), IMA_OBJECT_TYPE_TARGET);
    EXPECT_EQ(lu.u32(8), b1);
    const uint8_t bytes[] = {0, 1, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(lu.bytes + 16, bytes, 8), 0);
    // The buffer starts filled with 0x33, so a zero here proves that the call cleared the rest of
    // the record instead of leaving it untouched.
    for (size_t o = 24; o < 476; ++o) ASSERT_EQ(lu.bytes[o], 0) << o;
    EXPECT_TRUE(lu.intact());

    // The alias the first session reported, empty without one.
    Guarded<IMA_TARGET_PROPERTIES> p;
    ASSERT_EQ(IMA_GetTargetProperties(oid(9, b1, t.tree.serial(b1)), p.get()), IMA_STATUS_SUCCESS);
    EXPECT_EQ(p.u32(0), IMA_OBJECT_TYPE_NODE);
    // The node is identified by the tag of the physical HBA, while the id at offset 16 names the
    // logical one.
    EXPECT_EQ(p.u32(8), t.phba);
    EXPECT_EQ(p.u32(24), t.lhba);
    EXPECT_EQ(p.wide(32, 224), "iqn.b");
    EXPECT_EQ(p.wide(928, 256), "");
    EXPECT_EQ(p.u32(1956), 0u);
    EXPECT_EQ(p.u32(1960), 1u);
    // The same id is used again after the change, so the alias has to be read from the tree on
    // each call.
    t.tree.set_value(alias[b], "array-b");
    ASSERT_EQ(IMA_GetTargetProperties(oid(9, b1, t.tree.serial(b1)), p.get()), IMA_STATUS_SUCCESS);
    EXPECT_EQ(p.wide(928, 256), "array-b");

    // Address keys of a target; a discovery address has none.
    IMA_ADDRESS_KEYS *keys = nullptr;
    ASSERT_EQ(IMA_GetAddressKeys(oid(12, a0, t.tree.serial(a0)), &keys), IMA_STATUS_SUCCESS);
    ASSERT_EQ(keys->addressKeyCount, 2u);
    // The keys follow the 4-byte count directly and take 36 bytes each. Within a key the address
    // starts at 4, the port at 24 and the group tag at 32, so k + 36 + 32 is the group tag of the
    // second key.
    const auto *k = reinterpret_cast<const unsigned char *>(keys) + 4;
    uint32_t kind;
    std::memcpy(&kind, k, 4);
    EXPECT_EQ(kind, 1u);
    EXPECT_EQ(k[4], 10);
    EXPECT_EQ(k[7], 1);
    uint16_t port, tag;
    std::memcpy(&port, k + 24, 2);
    std::memcpy(&tag, k + 36 + 32, 2);
    EXPECT_EQ(port, 3260);
    EXPECT_EQ(tag, 2);
    IMA_FreeMemory(keys);
    // Having no keys is still a success, with a list of count 0 that the caller must free.
    ASSERT_EQ(IMA_GetAddressKeys(t.id(IMA_OBJECT_TYPE_DISCOVERY_ADDRESS), &keys), IMA_STATUS_SUCCESS);
    EXPECT_EQ(keys->addressKeyCount, 0u);
    IMA_FreeMemory(keys);
}

TEST_F(Targets, LogicalUnitsPerLogicalHbaAndTarget) {
    const uint32_t a = target(0, "iqn.a"), b = target(1, "iqn.b");
    const uint32_t a0 = portal(a, 0, "10.0.0.1", "3260", "1");
    portal(b, 0, "10.0.0.2", "3260", "1");
    // Planted in the order 0, 2, 1, but listed as 0, 1, 2: the order of creation does not count.
    const uint32_t l0 = lun(a, 0, "00"), l2 = lun(a, 2, "02"), l1 = lun(a, 1, "01");
    IMA_OID_LIST *list = nullptr;
    ASSERT_EQ(IMA_GetLuOidList(t.id(IMA_OBJECT_TYPE_LHBA), &list), IMA_STATUS_SUCCESS);
    EXPECT_THAT(tags_of(list, IMA_OBJECT_TYPE_LU), ElementsAre(l0, l1, l2));
    IMA_FreeMemory(list);
    const uint32_t b0 = lun(b, 0, "00");
    // A target id limits the list to that target's units: three here, although the logical HBA now
    // has four.
    ASSERT_EQ(IMA_GetLuOidList(oid(9, a0, t.tree.serial(a0)), &list), IMA_STATUS_SUCCESS);
    EXPECT_EQ(list->oidCount, 3u);
    IMA_FreeMemory(list);
    ASSERT_EQ(IMA_GetLuOidList(t.id(IMA_OBJECT_TYPE_LHBA), &list), IMA_STATUS_SUCCESS);
    // Units are grouped by target, so b0 comes last although its index is 0.
    EXPECT_THAT(tags_of(list, IMA_OBJECT_TYPE_LU), ElementsAre(l0, l1, l2, b0));
    IMA_FreeMemory(list);

    IMA_BYTE out[64], sense[32];
    IMA_UINT out_len = sizeof out, sense_len = sizeof sense, zero = 0;
    const IMA_OID lu = oid(10, l0, t.tree.serial(l0));
    // An output length of 0 is refused even with a valid buffer and id.
    EXPECT_EQ(IMA_LuReportLuns(lu, 0, 0, out, &zero, sense, &sense_len), IMA_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(IMA_LuReportLuns(oid(0, 0, 0), 0, 0, out, &zero, sense, &sense_len),
              IMA_ERROR_INVALID_PARAMETER)
        << "the arguments are checked before the id";
    EXPECT_EQ(IMA_LuReportLuns(lu, 2, 0, out, &out_len, sense, &sense_len), IMA_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(IMA_LuReportLuns(lu, 0, 0, nullptr, &out_len, sense, &sense_len), IMA_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(IMA_LuReportLuns(lu, 0, 0, out, &out_len, nullptr, &sense_len), IMA_ERROR_INVALID_PARAMETER);
    // A missing sense length passes the argument checks, unlike the missing sense buffer above.
    // The call then gets as far as its final answer, which is that the operation is not supported.
    EXPECT_EQ(IMA_LuReportLuns(lu, 1, 0, out, &out_len, sense, nullptr), IMA_ERROR_NOT_SUPPORTED);
    // With arguments that pass, the type of the id is checked next, before the call reports that
    // it is unsupported.
    EXPECT_EQ(IMA_LuReportLuns(t.id(IMA_OBJECT_TYPE_LHBA), 1, 0, out, &out_len, sense, nullptr),
              IMA_ERROR_INCORRECT_OBJECT_TYPE);
}

TEST_F(Targets, OpenSessionsAndTheirRecords) {
    const uint32_t a = target(0, "iqn.a");
    portal(a, 0, "10.0.0.1", "3260", "1");
    const uint32_t a1 = portal(a, 1, "10.0.0.2", "3260", "2");
    // This closed session comes first in the tree and must be skipped by the list.
    session(a, 0, "Closed", "10.0.0.1", "3260", "Connection closed");
    const uint32_t open = session(a, 1, "Open", "10.0.0.2", "3260", "Logged-in");
    IMA_OID_LIST *list = nullptr;
    ASSERT_EQ(IMA_GetSessionOidList(t.id(IMA_OBJECT_TYPE_LHBA), &list), IMA_STATUS_SUCCESS);
    EXPECT_THAT(tags_of(list, IMA_OBJECT_TYPE_SESSION), ElementsAre(open));
    IMA_FreeMemory(list);

    Guarded<IMA_SESSION_PROPERTIES> p;
    ASSERT_EQ(IMA_GetSessionProperties(oid(14, open, t.tree.serial(open)), p.get()), IMA_STATUS_SUCCESS);
    EXPECT_EQ(p.u32(0), IMA_OBJECT_TYPE_LHBA);
    EXPECT_EQ(p.u32(8), t.lhba);
    EXPECT_EQ(p.u32(16), IMA_OBJECT_TYPE_TARGET);
    EXPECT_EQ(p.u32(24), a1);
    EXPECT_EQ(p.u32(32), 1u) << "One-Way CHAP is authentication in use";
    // Eight consecutive words from offset 36. For example, i = 5 lands on 36 + 20 = 56, the first
    // burst length of 8192.
    const uint32_t words[] = {1, 1, 20, 2, 0, 8192, 1, 0};
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(p.u32(36 + 4 * i), words[i]) << 36 + 4 * i;
    // The twelve hex digits "400001370000" pack into six bytes.
    const uint8_t isid[] = {0x40, 0x00, 0x01, 0x37, 0x00, 0x00};
    EXPECT_EQ(std::memcmp(p.bytes + 68, isid, 6), 0);
    EXPECT_EQ(p.u32(76), 262144u);
    EXPECT_EQ(p.u32(80), 1u);
    EXPECT_EQ(p.u32(84), 1u);
    EXPECT_EQ(p.u16(88), 2) << "the portal group tag of the session's portal";
    EXPECT_EQ(p.u16(90), 17);
    EXPECT_TRUE(p.intact());

    ASSERT_EQ(IMA_GetConnectionOidList(oid(14, open, t.tree.serial(open)), &list), IMA_STATUS_SUCCESS);
    ASSERT_EQ(list->oidCount, 1u);
    const std::vector<uint32_t> connections = tags_of(list, IMA_OBJECT_TYPE_CONNECTION);
    IMA_FreeMemory(list);
    const IMA_OID connection = oid(13, connections[0], t.tree.serial(connections[0]));
    Guarded<IMA_CONNECTION_PROPERTIES> c;
    ASSERT_EQ(IMA_GetConnectionProperties(connection, c.get()), IMA_STATUS_SUCCESS);
    EXPECT_EQ(c.u32(0), IMA_OBJECT_TYPE_SESSION);
    EXPECT_EQ(c.u32(8), open);
    EXPECT_EQ(c.u16(16), 3);
    // The data digest is "None" and gives 0; the header digest in the next word is "CRC32C" and
    // gives 1.
    EXPECT_EQ(c.u32(20), 0u);
    EXPECT_EQ(c.u32(24), 1u);
    EXPECT_EQ(c.u32(36), 65536u);
    EXPECT_EQ(c.u32(40), 8192u);
    Guarded<IMA_VMW_CONNECTION_STATUS> st(0);
    // Only the record itself is filled, not the guard behind it. With 0xEE in place, the zeros
    // expected for the redirection must have been written by the call.
    std::memset(st.bytes, 0xEE, sizeof(IMA_VMW_CONNECTION_STATUS));
    ASSERT_EQ(IMA_VMW_GetConnectionStatus(connection, st.get()), IMA_STATUS_SUCCESS);
    EXPECT_EQ(st.u32(0), 1u);
    EXPECT_EQ(st.u32(4), 1u);
    EXPECT_EQ(st.bytes[11], 2);
    EXPECT_EQ(st.u32(24), 0u) << "no redirection";
    EXPECT_EQ(st.u32(28), 0u);
    EXPECT_EQ(st.u32(48), 1u);
    EXPECT_EQ(st.bytes[59], 5);
    EXPECT_EQ(st.u32(72), IMA_VMW_CONNECTION_STATE_LOGGED_IN);
    t.tree.set_value(redirected[connections[0]], "10.9.9.9");
    ASSERT_EQ(IMA_VMW_GetConnectionStatus(connection, st.get()), IMA_STATUS_SUCCESS);
    // Replacing "N/A" with an address turns the flag on, and the address bytes begin at offset 32.
    EXPECT_EQ(st.u32(24), 1u);
    EXPECT_EQ(st.bytes[32], 10);
}

TEST_F(Targets, LoginsWhereNoSessionIsLiveAndLogouts) {
    const uint32_t a = target(0, "iqn.a");
    const uint32_t a0 = portal(a, 0, "10.0.0.1", "3260", "1");
    portal(a, 1, "10.0.0.2", "3260", "2");
    // No session at all: each portal with its own address.
    ASSERT_EQ(IMA_VMW_AddSession(oid(9, a0, t.tree.serial(a0))), IMA_STATUS_SUCCESS);
    // The id carried the tag of portal 0 only, yet both portals are logged in: a target id covers
    // the whole target.
    EXPECT_THAT(logins, ElementsAre("10.0.0.1", "10.0.0.2"));
    logins.clear();
    const uint32_t s2 = session(a, 2, "Open", "10.0.0.1", "3260", "Logged-in");
    const uint32_t s5 = session(a, 5, "Open", "10.0.0.2", "3260", "Logged-in");
    t.tree.calls.clear();
    ASSERT_EQ(IMA_VMW_AddSession(t.id(IMA_OBJECT_TYPE_LHBA)), IMA_STATUS_SUCCESS);
    EXPECT_TRUE(logins.empty()) << "every portal has a live session";
    // A session id asks for one more login to that session's address, even though the session is
    // live. The earlier call made no login, so exactly one call is on record.
    ASSERT_EQ(IMA_VMW_AddSession(oid(14, s5, t.tree.serial(s5))), IMA_STATUS_SUCCESS);
    ASSERT_EQ(t.tree.calls.size(), 1u);
    EXPECT_THAT(t.tree.calls[0].slots,
                ElementsAre("10.0.0.2", "3260", "<not given>", "<not given>", "False", ""));

    t.tree.calls.clear();
    ASSERT_EQ(IMA_VMW_RemoveSession(oid(14, s5, t.tree.serial(s5))), IMA_STATUS_SUCCESS);
    ASSERT_EQ(IMA_VMW_RemoveSession(oid(9, a0, t.tree.serial(a0))), IMA_STATUS_SUCCESS);
    ASSERT_EQ(IMA_VMW_RemoveSession(t.id(IMA_OBJECT_TYPE_LHBA)), IMA_STATUS_SUCCESS);
    ASSERT_EQ(t.tree.calls.size(), 3u);
    // A session id passes the session's index, 5, to Logout. The scripted action removes nothing,
    // so s5 is still valid for the failing logouts below.
    EXPECT_EQ(t.tree.calls[0].slots[0], "5");
    EXPECT_EQ(t.tree.calls[1].slots[0], "<not given>") << "a TARGET id logs out the first session";
    EXPECT_EQ(t.tree.calls[2].slots[0], "<not given>");
    (void)s2;
    logout_result = 1;
    // Both codes mean that the session is busy, while 20 below falls back to an invalid parameter.
    for (const uint32_t busy : {115u, 117u}) {
        logout_status = busy;
        EXPECT_EQ(IMA_VMW_RemoveSession(oid(14, s5, t.tree.serial(s5))), IMA_ERROR_SESSION_IN_USE) << busy;
    }
    logout_status = 20;
    EXPECT_EQ(IMA_VMW_RemoveSession(oid(14, s5, t.tree.serial(s5))), IMA_ERROR_INVALID_PARAMETER);
    // A target without sessions: nothing to log out.
    const uint32_t b = target(1, "iqn.b");
    const uint32_t b0 = portal(b, 0, "10.0.0.3", "3260", "1");
    t.tree.calls.clear();
    ASSERT_EQ(IMA_VMW_RemoveSession(oid(9, b0, t.tree.serial(b0))), IMA_STATUS_SUCCESS);
    // Success is reported without calling Logout at all.
    EXPECT_TRUE(t.tree.calls.empty());
}

}  // namespace
}  // namespace ima_test
