// Sessions and connections end to end: logins and logouts through the target's real actions, the
// firmware's sessions as the simulated initiator holds them, and the login and logout commands the
// plug-in's calls cause, read from the journal.
#include <arpa/inet.h>
#include <gmock/gmock.h>

#include <functional>

#include "backend/addressing.h"
#include "iscsi_sim_support.h"

namespace ima_test {
namespace {

using ::testing::ElementsAre;

// logins() and logouts() pass these to sim.commands() to pick their entries from the journal:
// kSessions goes first, then kLogin or kLogout.
constexpr uint8_t kSessions = 6, kLogin = 0x17, kLogout = 0x18;

// The tests compare three views of one session: its node in the tree (read with stored), its entry
// in the simulated firmware (changed through fw_session) and the commands in the journal. A test
// that edits the firmware side calls refresh before it looks at the tree or asks the plug-in, so
// that both work from the new state.
class SessionsSim : public IscsiSimTest {
  protected:
    void SetUp() override {
        IscsiSimTest::SetUp();
        add_target("iqn.2001-05.com.example:sessions", "10.4.4.4");
        add_portal(0, "10.4.4.5");
    }
    // The target's sessions as the tree has them, by instance number.
    std::vector<uint32_t> session_numbers(int t = 0) {
        return toka::test::instances(tag(target(t)), "Session");
    }
    // The library allocates the list, so it goes back through IMA_FreeMemory once the tags are
    // copied out. The order of the tags is kept, because callers compare against an ordered
    // vector.
    std::vector<uint32_t> open_list(const IMA_OID &oid) {
        IMA_OID_LIST *list = nullptr;
        EXPECT_EQ(IMA_GetSessionOidList(oid, &list), IMA_STATUS_SUCCESS);
        std::vector<uint32_t> tags = tags_of(list, IMA_OBJECT_TYPE_SESSION);
        IMA_FreeMemory(list);
        return tags;
    }
    // The instance number of the session whose connection goes to the address.
    int session_to(const std::string &ip, int t = 0) {
        // Searches the tree, not the firmware, and stops at the first match. With two sessions to
        // one address the later one in the list is not reported.
        for (uint32_t n : session_numbers(t))
            if (stored(session(t, static_cast<int>(n)) + "/Connection0/DestinationIPAddress") == ip)
                return static_cast<int>(n);
        // No session goes to the address. Callers check for this before they use the result as an
        // instance number.
        return -1;
    }
    void logout_all(int t = 0) {
        // The list is read again on each pass, since a logout changes it. A failing logout makes
        // ASSERT_EQ return from this helper, which ends the loop but not the test that called it.
        while (!session_numbers(t).empty())
            ASSERT_EQ(act(target(t), "Logout").result, 0u) << toka::test::last_status().text;
    }
    // The address and port of each login command sent since the journal was cleared.
    std::vector<std::string> logins() {
        std::vector<std::string> out;
        for (const auto &e : sim.commands(kSessions, kLogin)) {
            char text[INET_ADDRSTRLEN] = "";
            // The address takes bytes 228 to 231 and the port bytes 248 and 249, so 250 bytes is
            // the least that holds both. With a shorter payload the address text stays empty.
            if (e.payload.size() >= 250) inet_ntop(AF_INET, e.payload.data() + 228, text, sizeof text);
            out.push_back(std::string(text) + ":" + std::to_string(toka::test::le16(e.payload, 248)));
        }
        return out;
    }
    // The firmware handle of each logout command sent since the journal was cleared.
    std::vector<uint32_t> logouts() {
        std::vector<uint32_t> out;
        for (const auto &e : sim.commands(kSessions, kLogout)) out.push_back(toka::test::le32(e.payload, 0));
        return out;
    }
    uint32_t handle_of(int t, int s) {
        // The handle comes from the record behind the session's tree node, so it has to be read
        // while that node exists. 0 means there was no record.
        nhandle *rec = toka_nhandle_of(toka::test::find_node(session(t, s)));
        return rec == nullptr ? 0 : rec->fw_handle;
    }
    toka::sim::Session &fw_session(int t, int s) {
        // Goes from instance number to firmware handle and then searches by handle, because a
        // session's position in the simulator's list need not match its number in the tree. The
        // result is a reference, so an assignment by the test changes the simulated firmware
        // itself.
        const uint32_t handle = handle_of(t, s);
        for (toka::sim::Session &f : initiator().sessions)
            if (f.handle == handle) return f;
        ADD_FAILURE() << "no firmware session " << handle;
        // The failure is already recorded, but a reference still has to be returned. With no
        // sessions at all, at(0) throws instead of reading past the end.
        return initiator().sessions.at(0);
    }
    IMA_OID session_id(int t, int s) { return id(IMA_OBJECT_TYPE_SESSION, session(t, s)); }
};

TEST_F(SessionsSim, TheListHoldsOpenSessionsOnly) {
    const int first = session_to("10.4.4.4"), second = session_to("10.4.4.5");
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    struct Row {
        const char *what;
        int closed;  // the session the firmware reports closed, -1 none
        std::vector<int> open;
    } rows[] = {{"both open", -1, {first, second}}, {"first closed", first, {second}}};
    // The rows build on each other: the first needs both sessions untouched, and the second then
    // closes one of them for the rest of the test.
    for (const Row &r : rows) {
        // The tree shows this state value as "Closed", which the last check of the test confirms.
        if (r.closed >= 0) fw_session(0, r.closed).state = 0x20 | 0x100;
        refresh(target(0));
        std::vector<uint32_t> expected;
        for (int s : r.open) expected.push_back(tag(session(0, s)));
        EXPECT_EQ(open_list(id(IMA_OBJECT_TYPE_LHBA, kLhba)), expected) << r.what;
        // The id names portal 1, yet the session through portal 0 is expected too: a target id
        // covers the sessions of the whole target, not those of one portal.
        EXPECT_EQ(open_list(id(IMA_OBJECT_TYPE_TARGET, portal(0, 1))), expected) << r.what;
    }
    // The closed session still has its node in the tree, so its absence from the lists comes from
    // filtering by state and not from a missing node.
    EXPECT_EQ(stored(session(0, first) + "/SessionStatus"), "Closed");
}

TEST_F(SessionsSim, SessionRecordAtItsOffsets) {
    const int s = session_to("10.4.4.5");
    ASSERT_GE(s, 0);
    // Sets the last two of the six ISID bytes. The checks below expect them behind 40 00 01 37, as
    // 40000137000a.
    fw_session(0, s).isid = 0x000a;
    fw_session(0, s).tsih = 0x1234;
    refresh(target(0));
    Guarded<IMA_SESSION_PROPERTIES> p(0x5A);
    ASSERT_EQ(IMA_GetSessionProperties(session_id(0, s), p.get()), IMA_STATUS_SUCCESS)
        << toka::test::last_status().text;
    // Fields are read by byte offset and not by member name, so a field that moves within the
    // record fails here even if the code still compiles.
    EXPECT_EQ(p.u32(0), IMA_OBJECT_TYPE_LHBA);
    EXPECT_EQ(p.u32(8), tag(kLhba));
    EXPECT_EQ(p.u32(16), IMA_OBJECT_TYPE_TARGET);
    EXPECT_EQ(p.u32(24), tag(portal(0, 1))) << "the portal the session's connection goes to";
    const std::string negotiated = session(0, s) + "/SessionNegotiatedLoginOptions/";
    // Anything but "No" counts as 1. The expected values come from the tree, so the test does not
    // depend on which options the login settled on.
    auto flag = [&](const char *name) { return stored(negotiated + name) == "No" ? 0u : 1u; };
    // std::stoul throws on text that is not a number, so a missing or malformed property fails the
    // test instead of turning into 0.
    auto number = [&](const char *name) {
        return static_cast<uint32_t>(std::stoul(stored(negotiated + name)));
    };
    EXPECT_EQ(p.u32(32), 0u) << "the session logged in without CHAP";
    // The offsets jump from 64 to 76 because the six ISID bytes at 68 and a two-byte field at 74
    // lie between: 68 + 6 + 2 = 76. Both are checked separately below.
    const std::pair<size_t, uint32_t> words[] = {
        {36, flag("DataPDUInOrder")},       {40, flag("DataSequenceInOrder")},
        {44, number("DefaultTime2Retain")}, {48, number("DefaultTime2Wait")},
        {52, number("ErrorRecoveryLevel")}, {56, number("FirstBurstLength")},
        {60, flag("ImmediateData")},        {64, flag("InitialR2T")},
        {76, number("MaxBurstLength")},     {80, number("MaxConnections")},
        {84, number("MaxOutstandingR2T")}};
    for (const auto &[offset, value] : words) EXPECT_EQ(p.u32(offset), value) << offset;
    EXPECT_EQ(stored(session(0, s) + "/ISID"), "40000137000a");
    const uint8_t isid[] = {0x40, 0x00, 0x01, 0x37, 0x00, 0x0a};
    // Compared byte by byte, since the ISID is kept in the order of its text, with 00 before 0a,
    // and not as a little-endian number.
    EXPECT_EQ(std::memcmp(p.bytes + 68, isid, 6), 0);
    EXPECT_EQ(p.u16(74), 0);
    EXPECT_EQ(std::to_string(p.u16(88)), stored(portal(0, 1) + "/PortalGroupTag"));
    EXPECT_EQ(p.u16(90), 0x1234);
    EXPECT_TRUE(p.intact());

    // A session to an address no portal has: target tag 0 and group tag 0.
    fw_session(0, s).destination = toka::sim::ipv4(10, 7, 7, 7);
    refresh(target(0));
    // The same buffer is used again. Offset 24 held the tag of portal 1 after the first call, so
    // the 0 expected now must have been written by this one.
    ASSERT_EQ(IMA_GetSessionProperties(session_id(0, s), p.get()), IMA_STATUS_SUCCESS);
    EXPECT_EQ(p.u32(24), 0u);
    EXPECT_EQ(p.u16(88), 0);
    // The id is a valid one for an existing portal, so the refusal comes from its type and not
    // from an unknown object.
    EXPECT_EQ(IMA_GetSessionProperties(id(IMA_OBJECT_TYPE_TARGET, portal(0, 0)), p.get()),
              IMA_ERROR_INCORRECT_OBJECT_TYPE);
}

TEST_F(SessionsSim, AddSessionLogsInOnlyWhereNoSessionIsLive) {
    const int second = session_to("10.4.4.5");
    ASSERT_GE(second, 0);
    // Leaves portal 1 without a session, which gives the first row exactly one portal to log in
    // on.
    ASSERT_EQ(act(target(0), "Logout", {std::to_string(second)}).result, 0u)
        << toka::test::last_status().text;
    struct Row {
        const char *what;
        IMA_OID id;
        std::vector<std::string> logins;
    };
    const int first = session_to("10.4.4.4");
    ASSERT_GE(first, 0);
    // Taken once and used in the last row. It stays usable because none of the rows logs this
    // session out.
    const IMA_OID first_session = session_id(0, first);
    const std::vector<Row> rows = {
        {"the target: only its portal without a session",
         id(IMA_OBJECT_TYPE_TARGET, portal(0, 0)),
         {"10.4.4.5:3260"}},
        {"the logical HBA: every portal has a live session", id(IMA_OBJECT_TYPE_LHBA, kLhba), {}},
        {"a session: one more to its connection's portal", first_session, {"10.4.4.4:3260"}},
    };
    for (const Row &r : rows) {
        sim.clear_journal();
        ASSERT_EQ(IMA_VMW_AddSession(r.id), IMA_STATUS_SUCCESS)
            << r.what << ": " << toka::test::last_status().text;
        EXPECT_EQ(logins(), r.logins) << r.what;
    }
    // One session was left after the logout; the rows add one, none and one, which makes three.
    EXPECT_EQ(session_numbers().size(), 3u);

    // A session whose login failed counts as live and gets no new attempt.
    logout_all();
    add_target("iqn.2001-05.com.example:failed", "10.6.6.6");
    // Together with the cleared connection flags, this makes the tree report "Login failed".
    fw_session(1, 0).state = 0x40 | 0x100;
    fw_session(1, 0).connection_flags = 0;
    refresh(target(1));
    // Checks the premise. If the session still counted as logged in, the empty login list below
    // would prove nothing about failed ones.
    ASSERT_EQ(stored(session(1, 0) + "/SessionStatus"), "Login failed");
    sim.clear_journal();
    ASSERT_EQ(IMA_VMW_AddSession(id(IMA_OBJECT_TYPE_TARGET, portal(1, 0))), IMA_STATUS_SUCCESS);
    EXPECT_TRUE(logins().empty());
}

TEST_F(SessionsSim, ATargetWithoutSessionsLogsInOnEachPortal) {
    logout_all();
    sim.clear_journal();
    // The id names portal 1 alone, but logins on both portals are expected, in portal order.
    ASSERT_EQ(IMA_VMW_AddSession(id(IMA_OBJECT_TYPE_TARGET, portal(0, 1))), IMA_STATUS_SUCCESS)
        << toka::test::last_status().text;
    EXPECT_THAT(logins(), ElementsAre("10.4.4.4:3260", "10.4.4.5:3260"));
    EXPECT_GE(session_to("10.4.4.4"), 0);
    EXPECT_GE(session_to("10.4.4.5"), 0);
    // A login the portal refuses is logged and the walk goes on.
    logout_all();
    toka::sim::LoginPolicy unreachable;
    unreachable.unreachable = true;
    initiator().policies.push_back({{toka::sim::ipv4(10, 4, 4, 4), 3260}, unreachable});
    allow_complaints();
    sim.clear_journal();
    IMA_VMW_AddSession(id(IMA_OBJECT_TYPE_TARGET, portal(0, 1)));
    // The journal holds the login command even for the portal that refuses it, so the list is the
    // same as before. The difference shows in the sessions that exist afterwards.
    EXPECT_THAT(logins(), ElementsAre("10.4.4.4:3260", "10.4.4.5:3260"));
    EXPECT_EQ(session_to("10.4.4.4"), -1);
    EXPECT_GE(session_to("10.4.4.5"), 0);
    EXPECT_NE(plugin_log(*this).find("Login Failed"), std::string::npos);
}

TEST_F(SessionsSim, RemoveSessionPerIdKind) {
    add_target("iqn.2001-05.com.example:other", "10.5.5.4");
    ASSERT_EQ(act(target(0), "Login", {"10.4.4.5"}).result, 0u) << toka::test::last_status().text;
    // Target0 has three sessions, Target1 one.
    const std::vector<uint32_t> numbers = session_numbers(0);
    ASSERT_EQ(numbers.size(), 3u);
    const int last = static_cast<int>(numbers.back()), first = static_cast<int>(numbers.front());
    // The id and the handles are functions because rows end sessions that later rows must not
    // count on. With sessions a, b and c on target 0, the first row ends c, the second a, and the
    // third b together with the session of target 1.
    struct Row {
        const char *what;
        std::function<IMA_OID()> id;
        std::function<std::vector<uint32_t>()> handles;  // the sessions it must log out, read before
    };
    const std::vector<Row> rows = {
        {"a session id: that session", [&] { return session_id(0, last); },
         [&] { return std::vector<uint32_t>{handle_of(0, last)}; }},
        {"a target id: its first session", [&] { return id(IMA_OBJECT_TYPE_TARGET, portal(0, 1)); },
         [&] { return std::vector<uint32_t>{handle_of(0, first)}; }},
        {"the logical HBA: the first session of each target", [&] { return id(IMA_OBJECT_TYPE_LHBA, kLhba); },
         [&] {
             return std::vector<uint32_t>{handle_of(0, static_cast<int>(session_numbers(0).front())),
                                          handle_of(1, 0)};
         }},
    };
    for (const Row &r : rows) {
        // Read before the call: handle_of needs the session's node, and the removal takes it away.
        const std::vector<uint32_t> expected = r.handles();
        sim.clear_journal();
        ASSERT_EQ(IMA_VMW_RemoveSession(r.id()), IMA_STATUS_SUCCESS)
            << r.what << ": " << toka::test::last_status().text;
        EXPECT_EQ(logouts(), expected) << r.what;
    }
    EXPECT_TRUE(session_numbers(0).empty());
    EXPECT_TRUE(session_numbers(1).empty());
    sim.clear_journal();
    EXPECT_EQ(IMA_VMW_RemoveSession(id(IMA_OBJECT_TYPE_TARGET, portal(1, 0))), IMA_STATUS_SUCCESS);
    EXPECT_TRUE(logouts().empty()) << "a target without sessions has nothing to log out";

    // A logout the firmware refuses while I/O is pending: the session is still in use.
    ASSERT_EQ(act(target(1), "Login").result, 0u);
    // Set again before the second removal, so that the refusals met by the first one do not matter
    // there.
    initiator().failing_logouts = 3;
    EXPECT_EQ(IMA_VMW_RemoveSession(session_id(1, static_cast<int>(session_numbers(1).front()))),
              IMA_ERROR_SESSION_IN_USE);
    // The refused logout must leave the session in the tree, and the next removal needs it there.
    EXPECT_EQ(session_numbers(1).size(), 1u);
    initiator().failing_logouts = 3;
    EXPECT_EQ(IMA_VMW_RemoveSession(id(IMA_OBJECT_TYPE_TARGET, portal(1, 0))), IMA_ERROR_INVALID_PARAMETER)
        << "only the session id's logout tells in-use apart";
}

TEST_F(SessionsSim, ConnectionRecords) {
    const int s = session_to("10.4.4.5");
    ASSERT_GE(s, 0);
    IMA_OID_LIST *list = nullptr;
    ASSERT_EQ(IMA_GetConnectionOidList(session_id(0, s), &list), IMA_STATUS_SUCCESS);
    EXPECT_EQ(tags_of(list, IMA_OBJECT_TYPE_CONNECTION),
              (std::vector<uint32_t>{tag(session(0, s) + "/Connection0")}));
    IMA_FreeMemory(list);
    // Made once and used for every call below, so the id has to keep naming the connection through
    // the refreshes in the loop.
    const IMA_OID connection = id(IMA_OBJECT_TYPE_CONNECTION, session(0, s) + "/Connection0");
    const std::string c = session(0, s) + "/Connection0";

    Guarded<IMA_CONNECTION_PROPERTIES> props(0x5A);
    ASSERT_EQ(IMA_GetConnectionProperties(connection, props.get()), IMA_STATUS_SUCCESS)
        << toka::test::last_status().text;
    EXPECT_EQ(props.u32(0), IMA_OBJECT_TYPE_SESSION);
    EXPECT_EQ(props.u32(8), tag(session(0, s)));
    EXPECT_EQ(std::to_string(props.u16(16)), stored(c + "/iSCSIConnectionID"));
    const std::string negotiated = c + "/ConnectionNegotiatedLoginOptions/";
    EXPECT_EQ(props.u32(20), stored(negotiated + "DataDigest") == "None" ? 0u : 1u);
    EXPECT_EQ(props.u32(24), stored(negotiated + "HeaderDigest") == "None" ? 0u : 1u);
    EXPECT_EQ(props.u32(28), 0u);
    // The two data lengths have different sources: the receive length is compared with the logical
    // HBA's default login options, the send length with what this connection negotiated.
    EXPECT_EQ(std::to_string(props.u32(36)),
              stored(std::string(kLhba) + "/InitiatorDefaultLoginOptions/MaxRecvDataSegmentLength"));
    EXPECT_EQ(std::to_string(props.u32(40)), stored(negotiated + "MaxSendDataSegmentLength"));
    EXPECT_EQ(props.u32(44), 0u);
    EXPECT_TRUE(props.intact());

    struct Row {
        const char *what;
        uint32_t flags;  // the firmware's connection flags: bit 0 logged in, bit 2 redirected
        uint32_t state;
        uint32_t redirected_present;
    } rows[] = {{"logged in", 0x01, IMA_VMW_CONNECTION_STATE_LOGGED_IN, 0},
                {"redirected", 0x05, IMA_VMW_CONNECTION_STATE_LOGGED_IN, 1},
                {"closed", 0x00, IMA_VMW_CONNECTION_STATE_CLOSED, 0}};
    for (const Row &r : rows) {
        fw_session(0, s).connection_flags = r.flags;
        // The redirect address is set in all rows, also where bit 2 is clear. That shows the flag
        // decides whether a redirect is reported: 0x05 is 0x01 plus 0x04, while 0x01 alone reports
        // none.
        fw_session(0, s).redirect = toka::sim::ipv4(10, 8, 8, 8);
        fw_session(0, s).redirect_port = 3262;
        refresh(target(0));
        Guarded<IMA_VMW_CONNECTION_STATUS> st(0x5A);
        ASSERT_EQ(IMA_VMW_GetConnectionStatus(connection, st.get()), IMA_STATUS_SUCCESS) << r.what;
        EXPECT_EQ(st.u32(0), 1u) << r.what;
        EXPECT_EQ(st.u32(4), 1u) << r.what;
        EXPECT_EQ(std::vector<uint8_t>(st.bytes + 8, st.bytes + 12), (std::vector<uint8_t>{10, 4, 4, 5}))
            << r.what;
        // The redirect block repeats the layout of the first one 24 bytes further on: present at 0
        // and 24, kind at 4 and 28, address at 8 and 32.
        EXPECT_EQ(st.u32(24), r.redirected_present) << r.what;
        if (r.redirected_present == 1) {
            EXPECT_EQ(st.u32(28), 1u) << r.what;
            EXPECT_EQ(std::vector<uint8_t>(st.bytes + 32, st.bytes + 36),
                      (std::vector<uint8_t>{10, 8, 8, 8}));
        } else {
            EXPECT_EQ(stored(c + "/RedirectedDestinationIPAddress"), "N/A") << r.what;
            EXPECT_EQ(st.u32(28), 0u) << r.what << ": kind 0 for N/A";
        }
        EXPECT_EQ(st.u32(48), 1u) << r.what;
        EXPECT_EQ(st.u32(52), 1u) << r.what;
        EXPECT_EQ(st.u32(72), r.state) << r.what;
        EXPECT_TRUE(st.intact()) << r.what;
    }
}

}  // namespace
}  // namespace ima_test
