// CHAP methods and credentials end to end: the plug-in's calls run the real ConfigureCHAP and DeleteCHAP
// of the logical HBA, a target and a SendTargets portal, whose texts the persisted records keep. After
// every case no name or secret used is in a log or on standard output.
#include <gmock/gmock.h>

#include "engine/log.h"
#include "iscsi_sim_support.h"

namespace ima_test {
namespace {

using ::testing::ElementsAreArray;

// Sets, reads and removes CHAP through the plug-in's calls and checks the outcome in the stored
// settings of the object concerned. An object is named in two ways: by an id for the plug-in's
// calls, and by an Authentication path for running actions and reading stored values. The fixture
// adds a target and a SendTargets portal, so cases have more than the logical HBA to work on.
// While a target has a session, that session's settings are the ones reported as in use, so a case
// has to log the target out before the target's own settings count.
const char kDefaultSecret[] = "defaultsecretab";  // 15 characters, as the delivered settings hold

class ChapSim : public IscsiSimTest {
  protected:
    void SetUp() override {
        IscsiSimTest::SetUp();
        // The level is a global that outlives the test, so it is saved before being raised and put
        // back in TearDown. It is raised before the target and portal are added, so their output
        // is logged at that level too.
        saved_level_ = toka_debug_level;
        toka_debug_level = 6;  // everything the library would say reaches the debug log
        add_target("iqn.2001-05.com.example:chap", "10.4.4.4");
        const toka::test::ActionRun r =
            act(std::string(kLhba) + "/Discovery", "AddSendTargetPortal", {"10.9.9.9", "3260"});
        ASSERT_EQ(r.result, 0u) << r.status.text;
    }
    void TearDown() override {
        toka_debug_level = saved_level_;
        IscsiSimTest::TearDown();
    }
    // id_path is what the object id is made from, auth is where its CHAP settings are stored. For
    // the logical HBA, auth lies below id_path; for a target the id comes from a portal while the
    // settings belong to the target.
    struct Owner {
        const char *name;
        uint32_t type;
        std::string id_path, auth;
    };
    // The target and static rows have the same two paths and differ only in the id's type, so both
    // must act on the same stored settings. The discovery row has an Authentication node of its
    // own.
    std::vector<Owner> owners() const {
        return {
            {"lhba", IMA_OBJECT_TYPE_LHBA, kLhba,
             std::string(kLhba) + "/InitiatorLoginOptions/Authentication"},
            {"target", IMA_OBJECT_TYPE_TARGET, portal(0, 0),
             target(0) + "/TargetLoginOptions/Authentication"},
            {"static", IMA_OBJECT_TYPE_STATIC_DISCOVERY_TARGET, portal(0, 0),
             target(0) + "/TargetLoginOptions/Authentication"},
            {"discovery", IMA_OBJECT_TYPE_DISCOVERY_ADDRESS,
             std::string(kLhba) + "/Discovery/SendTargetPortal0",
             std::string(kLhba) + "/Discovery/SendTargetPortal0/SendTargetPortalLoginOptions/Authentication"},
        };
    }
    IMA_OID lhba() { return id(IMA_OBJECT_TYPE_LHBA, kLhba); }
    IMA_OID target_id() { return id(IMA_OBJECT_TYPE_TARGET, portal(0, 0)); }
    std::string lhba_auth() const { return std::string(kLhba) + "/InitiatorLoginOptions/Authentication"; }
    std::string target_auth() const { return target(0) + "/TargetLoginOptions/Authentication"; }
    std::string method(const std::string &auth) { return stored(auth + "/AuthenticationMethod"); }
    // Asks with room for two methods. The copy is capped at two entries, so a larger count coming
    // back cannot make it read past the array. The check is an EXPECT because ASSERT macros cannot
    // be used in a function that returns a value.
    std::vector<IMA_AUTHMETHOD> in_use(const IMA_OID &oid) {
        IMA_AUTHMETHOD list[2] = {9, 9};
        IMA_UINT count = 2;
        EXPECT_EQ(IMA_VMW_GetInUseInitiatorLocalAuthMethods(oid, &count, list), IMA_STATUS_SUCCESS);
        return {list, list + std::min<IMA_UINT>(count, 2)};
    }

  private:
    int saved_level_ = 0;
};

TEST_F(ChapSim, MethodListsSetTheLevelWithTheDefaultPair) {
    // Mode 0600 matters: the default pair is refused from a file that others can read, and then no
    // row could succeed.
    configure_defaults(0600, kDefaultSecret);
    // Without a session the target's own settings are the ones in use.
    ASSERT_EQ(act(target(0), "Logout").result, 0u) << toka::test::last_status().text;
    // The order of the list is the order of preference, with 1 for CHAP and 0 for none. CHAP alone
    // gives "Required", CHAP first "Preferred", CHAP last "Discouraged". Repeated methods, an
    // unknown method, three entries and an empty list are refused.
    struct Row {
        std::vector<IMA_AUTHMETHOD> list;
        const char *level;  // NULL: refused
    };
    const Row rows[] = {{{1}, "Required"}, {{1, 0}, "Preferred"}, {{0, 1}, "Discouraged"}, {{0, 0}, nullptr},
                        {{1, 1}, nullptr}, {{2}, nullptr},        {{0, 1, 0}, nullptr},    {{}, nullptr}};
    for (const Owner &o : owners()) {
        for (const Row &r : rows) {
            const std::string row = std::string(o.name) + " list of " + std::to_string(r.list.size());
            // Starts each row without CHAP, so a refused row that reads "None" has really changed
            // nothing and an accepted row owes nothing to the one before.
            ASSERT_EQ(act(o.auth, "DeleteCHAP").result, 0u) << row;
            // The empty row passes a count of 0 together with a null list.
            const IMA_STATUS s =
                IMA_VMW_SetInitiatorAuthMethods(id(o.type, o.id_path), static_cast<IMA_UINT>(r.list.size()),
                                                r.list.empty() ? nullptr : r.list.data());
            if (r.level == nullptr) {
                EXPECT_EQ(s, IMA_ERROR_INVALID_PARAMETER) << row;
                EXPECT_EQ(method(o.auth), "None") << row;
                continue;
            }
            ASSERT_EQ(s, IMA_STATUS_SUCCESS) << row << ": " << toka::test::last_status().text;
            EXPECT_EQ(method(o.auth), "One-Way CHAP") << row;
            EXPECT_EQ(stored(o.auth + "/TargetCHAPName"), "quilmar") << row;
            EXPECT_EQ(stored(o.auth + "/TargetSecret"), kDefaultSecret) << row;
            EXPECT_EQ(stored(o.auth + "/CHAPParam"), r.level) << row;
            // The methods read back must match the list in its order too, so {0, 1} must not come
            // back as {1, 0}.
            EXPECT_THAT(in_use(id(o.type, o.id_path)), ElementsAreArray(r.list)) << row;
        }
    }
    // NONE deletes; the standard call on the logical HBA does the same as the extension.
    const IMA_AUTHMETHOD none[] = {IMA_AUTHMETHOD_NONE}, chap[] = {IMA_AUTHMETHOD_CHAP};
    // CHAP is set first so that the following call has a pair to delete.
    ASSERT_EQ(IMA_SetInitiatorAuthMethods(lhba(), 1, chap), IMA_STATUS_SUCCESS);
    ASSERT_EQ(IMA_SetInitiatorAuthMethods(lhba(), 1, none), IMA_STATUS_SUCCESS);
    EXPECT_EQ(method(lhba_auth()), "None");
    EXPECT_EQ(stored(lhba_auth() + "/TargetSecret"), "");
    expect_quiet({kDefaultSecret, "quilmar"}, "method lists");
}

TEST_F(ChapSim, DefaultCredentialsComeOnlyFromAnOwnerOnlySettingsFile) {
    const IMA_AUTHMETHOD chap[] = {IMA_AUTHMETHOD_CHAP};
    // The order of the rows matters. "no file" comes first because nothing here removes a file
    // once it is written, and the accepted row comes last because it leaves CHAP set on the
    // target, while the others expect "None".
    struct Row {
        const char *what;
        int mode;  // -1: no file
        const char *secret;
        IMA_STATUS expected;
    } rows[] = {
        {"no file", -1, "", IMA_ERROR_INVALID_PARAMETER},
        {"a file others may read", 0644, kDefaultSecret, IMA_ERROR_INVALID_PARAMETER},
        {"a file the group may write", 0620, kDefaultSecret, IMA_ERROR_INVALID_PARAMETER},
        {"a secret the action would refuse", 0600, "short", IMA_ERROR_INVALID_PARAMETER},
        {"an owner-only file", 0600, kDefaultSecret, IMA_STATUS_SUCCESS},
    };
    for (const Row &r : rows) {
        if (r.mode >= 0) configure_defaults(static_cast<mode_t>(r.mode), r.secret);
        sim.clear_journal();
        EXPECT_EQ(IMA_VMW_SetInitiatorAuthMethods(target_id(), 1, chap), r.expected) << r.what;
        EXPECT_EQ(method(target_auth()), r.expected == IMA_STATUS_SUCCESS ? "One-Way CHAP" : "None")
            << r.what;
        // The mutual default case is refused the same way without a usable secret.
        if (r.expected != IMA_STATUS_SUCCESS) {
            // This 14-character secret is acceptable in itself and differs from the default, so
            // the refusal comes from the one-way side, which needs the default pair.
            IMA_INITIATOR_AUTHPARMS p = chap_parms("mutual-user", "mutualsecret12");
            EXPECT_EQ(IMA_SetMutualLocalAuthParms(target_id(), IMA_AUTHMETHOD_CHAP, &p, 1),
                      IMA_ERROR_INVALID_PARAMETER)
                << r.what;
            EXPECT_EQ(method(target_auth()), "None") << r.what;
        }
        expect_quiet({kDefaultSecret, "mutualsecret12", "mutual-user"}, r.what);
    }
}

TEST_F(ChapSim, GettersHandThePairsWholeAndTheSessionInUseDecides) {
    // The arguments are the method, the mutual name and secret, the one-way name and secret, then
    // the level. The two pairs differ throughout, so a getter that returned the wrong one would be
    // noticed.
    ASSERT_EQ(
        act(target_auth(), "ConfigureCHAP",
            {"Mutual CHAP", "mutual-user", "fourteenchars1", "oneway-user", "onewaysecret12", "Preferred"})
            .result,
        0u)
        << toka::test::last_status().text;
    // The session in use logged in before CHAP was configured: its own settings decide.
    IMA_INITIATOR_AUTHPARMS p;
    // Starts at a value that is neither 0 nor 1, so the 0 expected below must have been written by
    // the call.
    IMA_BOOL set = 9;
    ASSERT_EQ(IMA_GetInitiatorLocalAuthParms(target_id(), IMA_AUTHMETHOD_CHAP, &p, &set), IMA_STATUS_SUCCESS);
    EXPECT_EQ(set, 0u);
    EXPECT_THAT(in_use(target_id()), ElementsAreArray({IMA_AUTHMETHOD_NONE}));
    // Without it the target's settings are in use.
    ASSERT_EQ(act(target(0), "Logout").result, 0u) << toka::test::last_status().text;
    ASSERT_EQ(IMA_GetInitiatorLocalAuthParms(target_id(), IMA_AUTHMETHOD_CHAP, &p, &set), IMA_STATUS_SUCCESS);
    EXPECT_EQ(set, 1u);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(p.chapParms.challengeSecret)), "onewaysecret12");
    EXPECT_EQ(std::string(reinterpret_cast<char *>(p.chapParms.name)), "oneway-user");
    EXPECT_EQ(p.chapParms.retries, 3u);
    // "Preferred" reads back as CHAP followed by none, the same pairing the method lists use when
    // setting it.
    EXPECT_THAT(in_use(target_id()), ElementsAreArray({IMA_AUTHMETHOD_CHAP, IMA_AUTHMETHOD_NONE}));

    ASSERT_EQ(IMA_GetMutualLocalAuthParms(target_id(), IMA_AUTHMETHOD_CHAP, &p), IMA_STATUS_SUCCESS);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(p.chapParms.challengeSecret)), "fourteenchars1");
    // The lengths leave out the terminator: "fourteenchars1" has 14 characters and "mutual-user"
    // has 11.
    EXPECT_EQ(p.chapParms.challengeSecretLength, 14u);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(p.chapParms.name)), "mutual-user");
    EXPECT_EQ(p.chapParms.nameLength, 11u);
    ASSERT_EQ(IMA_VMW_GetMutualAuthParms(target_id(), IMA_AUTHMETHOD_CHAP, &p), IMA_STATUS_SUCCESS);
    uint32_t level = 0;
    // The level travels in the first four bytes of the reserved field. They are copied out because
    // the field is a byte array, not an integer. "Preferred" reads back as 3.
    std::memcpy(&level, p.chapParms.reserved, 4);
    EXPECT_EQ(level, 3u);
    EXPECT_EQ(p.chapParms.challengeSecretLength, 14u);
    ASSERT_EQ(IMA_GetInitiatorAuthParms(target_id(), IMA_AUTHMETHOD_CHAP, &p), IMA_STATUS_SUCCESS);
    EXPECT_EQ(p.chapParms.nameLength, 0u)
        << "the one-way getter reports nothing while mutual CHAP is in force";
    // The tag API still masks what the plug-in reads whole.
    const std::string secret = target_auth() + "/InitiatorSecret";
    // Reads the same stored secret as a client of the tag API would, and looks for its first eight
    // characters, so a partly masked value would fail as well.
    const toka::test::Read masked =
        toka::test::client_read(toka::test::holder_of(secret), toka::test::tag_at(secret));
    EXPECT_EQ(masked.value.find("fourteen"), std::string::npos);

    IMA_VMW_MUTUAL_AUTHPARMS_LIST *list = nullptr;
    ASSERT_EQ(IMA_GetLhbaMutualAuthParmsList(lhba(), IMA_AUTHMETHOD_CHAP, &list), IMA_STATUS_SUCCESS);
    EXPECT_EQ(list->count, 1u);
    EXPECT_EQ(list->parms[0].chapParms.nameLength, 0u) << "the logical HBA has no CHAP";
    // The list was allocated by the call and belongs to the caller, who returns it through
    // IMA_FreeMemory.
    IMA_FreeMemory(list);
    expect_quiet({"fourteenchars1", "onewaysecret12", "mutual-user", "oneway-user"}, "getters");
}

TEST_F(ChapSim, SettersRefuseWhatTheyCannotPassWhole) {
    // Gives the logical HBA a known one-way pair and level first, so a refused call that had
    // altered or deleted anything would show up in the stored name or level.
    ASSERT_EQ(
        act(lhba_auth(), "ConfigureCHAP", {"One-Way CHAP", "", "", "keep-user", "keepsecret1234", "Required"})
            .result,
        0u);
    // Each row has one thing wrong. The secret in the level and name rows has 13 characters, an
    // accepted length, so the refusal there can only come from the level word or the name.
    struct Row {
        const char *what;
        std::string name, secret;
        uint32_t level;
    } rows[] = {
        {"a 17-character secret", "name-a", std::string(17, 's'), 3},
        {"an 11-character secret", "name-b", std::string(11, 's'), 3},
        {"level word 0", "name-c", "levelsecret12", 0},
        {"level word 5", "name-d", "levelsecret12", 5},
        {"a 300-character name", std::string(300, 'n'), "levelsecret12", 3},
    };
    for (const Row &r : rows) {
        IMA_INITIATOR_AUTHPARMS p = chap_parms(r.name, r.secret, r.level);
        // Writes the 300 characters straight into the field, so it holds the overlong name
        // whatever chap_parms put there.
        if (r.name.size() > 255) std::memset(p.chapParms.name, 'n', 300);
        EXPECT_EQ(IMA_VMW_SetInitiatorAuthParms(lhba(), IMA_AUTHMETHOD_CHAP, &p), IMA_ERROR_INVALID_PARAMETER)
            << r.what;
        // The same record goes to the mutual setter, which has to apply the same limits as the
        // one-way setter.
        EXPECT_EQ(IMA_AddLhbaMutualAuthParms(lhba(), IMA_AUTHMETHOD_CHAP, &p), IMA_ERROR_INVALID_PARAMETER)
            << r.what;
        EXPECT_EQ(stored(lhba_auth() + "/TargetCHAPName"), "keep-user") << r.what;
        EXPECT_EQ(stored(lhba_auth() + "/CHAPParam"), "Required") << r.what;
    }
    // A secret that does not end within its field is refused, never cut to one that would pass.
    IMA_INITIATOR_AUTHPARMS unended = chap_parms("name-e", "levelsecret12");
    // Fills the field to its last byte, overwriting the terminator chap_parms left, so no end can
    // be found inside it.
    std::memset(unended.chapParms.challengeSecret, 's', sizeof unended.chapParms.challengeSecret);
    EXPECT_EQ(IMA_SetInitiatorAuthParms(lhba(), IMA_AUTHMETHOD_CHAP, &unended), IMA_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(stored(lhba_auth() + "/TargetCHAPName"), "keep-user");
    // Level word 1 deletes whatever the secret.
    IMA_INITIATOR_AUTHPARMS off = chap_parms("", std::string(17, 's'), 1);
    // A 17-character secret was refused above with level word 3. With word 1 nothing of the pair
    // is used, so the call succeeds.
    ASSERT_EQ(IMA_VMW_SetInitiatorAuthParms(lhba(), IMA_AUTHMETHOD_CHAP, &off), IMA_STATUS_SUCCESS);
    EXPECT_EQ(method(lhba_auth()), "None");
    // The run of 40 is longer than the 17-character secrets, so it looks for the filled field
    // turning up in the output.
    expect_quiet({"keepsecret1234", "keep-user", "levelsecret12", std::string(40, 's')}, "refusals");
}

TEST_F(ChapSim, MutualComesAndGoesOverOneWay) {
    configure_defaults(0600, kDefaultSecret);
    IMA_INITIATOR_AUTHPARMS one = chap_parms("oneway-user", "onewaysecret1", 4);
    ASSERT_EQ(IMA_VMW_SetInitiatorAuthParms(lhba(), IMA_AUTHMETHOD_CHAP, &one), IMA_STATUS_SUCCESS)
        << toka::test::last_status().text;
    IMA_INITIATOR_AUTHPARMS mutual = chap_parms("mutual-user", "mutualsecret1", 3);
    ASSERT_EQ(IMA_AddLhbaMutualAuthParms(lhba(), IMA_AUTHMETHOD_CHAP, &mutual), IMA_STATUS_SUCCESS)
        << toka::test::last_status().text;
    EXPECT_EQ(method(lhba_auth()), "Mutual CHAP");
    // The one-way secret is kept in TargetSecret and the mutual one in InitiatorSecret, so adding
    // the mutual pair must leave the first untouched.
    EXPECT_EQ(stored(lhba_auth() + "/TargetSecret"), "onewaysecret1");
    EXPECT_EQ(stored(lhba_auth() + "/InitiatorSecret"), "mutualsecret1");
    // This is the level of the mutual call, word 3, although the one-way pair was set with word 4.
    EXPECT_EQ(stored(lhba_auth() + "/CHAPParam"), "Preferred");
    // Removing the mutual pair keeps one-way CHAP with its pair and level, also after a restart of the
    // plug-in: the persisted record holds it.
    ASSERT_EQ(IMA_RemoveLhbaMutualAuthParms(lhba(), IMA_AUTHMETHOD_CHAP, &mutual), IMA_STATUS_SUCCESS)
        << toka::test::last_status().text;
    EXPECT_EQ(method(lhba_auth()), "One-Way CHAP");
    EXPECT_EQ(stored(lhba_auth() + "/TargetSecret"), "onewaysecret1");
    EXPECT_EQ(stored(lhba_auth() + "/InitiatorSecret"), "");
    EXPECT_EQ(stored(lhba_auth() + "/CHAPParam"), "Preferred");
    // Mutual CHAP is put back so that the second way of removing it, a set call with level word 1,
    // has something to remove. It too must leave the one-way pair in place.
    ASSERT_EQ(IMA_VMW_SetMutualAuthParms(lhba(), IMA_AUTHMETHOD_CHAP, &mutual), IMA_STATUS_SUCCESS);
    IMA_INITIATOR_AUTHPARMS level1 = chap_parms("", "", 1);
    ASSERT_EQ(IMA_VMW_SetMutualAuthParms(lhba(), IMA_AUTHMETHOD_CHAP, &level1), IMA_STATUS_SUCCESS);
    EXPECT_EQ(method(lhba_auth()), "One-Way CHAP");
    EXPECT_EQ(stored(lhba_auth() + "/TargetSecret"), "onewaysecret1");

    // A target: one way without a level (stored "Prohibited"), then mutual on top succeeds.
    IMA_INITIATOR_AUTHPARMS local = chap_parms("tgt-oneway", "targetsecret1");
    ASSERT_EQ(IMA_SetInitiatorLocalAuthParms(target_id(), IMA_AUTHMETHOD_CHAP, &local, 1), IMA_STATUS_SUCCESS)
        << toka::test::last_status().text;
    EXPECT_EQ(stored(target_auth() + "/CHAPParam"), "Prohibited");
    // The secret has to differ from the one-way secret already stored, since the action refuses
    // equal secrets on the two sides, as the code 38 below shows.
    IMA_INITIATOR_AUTHPARMS back = chap_parms("tgt-mutual", "targetsecret2");
    ASSERT_EQ(IMA_SetMutualLocalAuthParms(target_id(), IMA_AUTHMETHOD_CHAP, &back, 1), IMA_STATUS_SUCCESS)
        << toka::test::last_status().text;
    EXPECT_EQ(method(target_auth()), "Mutual CHAP");
    EXPECT_EQ(stored(target_auth() + "/TargetSecret"), "targetsecret1");
    EXPECT_EQ(stored(target_auth() + "/InitiatorSecret"), "targetsecret2");

    // Without CHAP on the target the default pair goes on the one-way side: a caller secret equal to the
    // default is refused by the action (38) and nothing changes; so is the all-defaults switch.
    ASSERT_EQ(IMA_SetMutualLocalAuth(target_id(), IMA_AUTHMETHOD_CHAP, 0), IMA_STATUS_SUCCESS);
    EXPECT_EQ(method(target_auth()), "None");
    IMA_INITIATOR_AUTHPARMS same = chap_parms("tgt-mutual", kDefaultSecret);
    EXPECT_EQ(IMA_SetMutualLocalAuthParms(target_id(), IMA_AUTHMETHOD_CHAP, &same, 1),
              IMA_ERROR_INVALID_PARAMETER);
    // The plug-in returns the same status for arguments it rejects itself, so the action's code is
    // what shows that the request got as far as the action.
    EXPECT_EQ(toka::test::last_status().code, 38u);
    EXPECT_EQ(method(target_auth()), "None");
    // With defaults on both sides the two secrets are equal, so the action refuses with the same
    // code.
    EXPECT_EQ(IMA_SetMutualLocalAuth(target_id(), IMA_AUTHMETHOD_CHAP, 1), IMA_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(toka::test::last_status().code, 38u);
    EXPECT_EQ(method(target_auth()), "None");
    // With another secret: mutual CHAP with the default one-way pair and "Required".
    ASSERT_EQ(IMA_SetMutualLocalAuthParms(target_id(), IMA_AUTHMETHOD_CHAP, &back, 1), IMA_STATUS_SUCCESS);
    EXPECT_EQ(stored(target_auth() + "/TargetSecret"), kDefaultSecret);
    EXPECT_EQ(stored(target_auth() + "/CHAPParam"), "Required");
    expect_quiet({"onewaysecret1", "mutualsecret1", "targetsecret1", "targetsecret2", kDefaultSecret,
                  "oneway-user", "mutual-user", "tgt-oneway", "tgt-mutual"},
                 "mutual over one way");
}

TEST_F(ChapSim, InUseMethodsOfTheLogicalHba) {
    struct Row {
        const char *what;
        std::vector<std::string> configure;  // empty: DeleteCHAP
        std::vector<IMA_AUTHMETHOD> in_use;
    };
    // The level decides the list, not the mere presence of a pair. A one-way pair without a level
    // still reports none, "Required" reports CHAP alone, and "Preferred" and "Discouraged" report
    // both methods in opposite orders.
    const std::vector<Row> rows = {
        {"no CHAP", {}, {IMA_AUTHMETHOD_NONE}},
        {"one way without a level",
         {"One-Way CHAP", "", "", "lhba-user", "lhbasecret123", ""},
         {IMA_AUTHMETHOD_NONE}},
        {"one way, required",
         {"One-Way CHAP", "", "", "lhba-user", "lhbasecret123", "Required"},
         {IMA_AUTHMETHOD_CHAP}},
        {"mutual, preferred",
         {"Mutual CHAP", "lhba-mutual", "lhbamutual1234", "lhba-user", "lhbasecret123", "Preferred"},
         {IMA_AUTHMETHOD_CHAP, IMA_AUTHMETHOD_NONE}},
        {"one way, discouraged",
         {"One-Way CHAP", "", "", "lhba-user", "lhbasecret123", "Discouraged"},
         {IMA_AUTHMETHOD_NONE, IMA_AUTHMETHOD_CHAP}},
    };
    for (const Row &r : rows) {
        const toka::test::ActionRun run = r.configure.empty()
                                              ? act(lhba_auth(), "DeleteCHAP")
                                              : act(lhba_auth(), "ConfigureCHAP", r.configure);
        ASSERT_EQ(run.result, 0u) << r.what << ": " << run.status.text;
        IMA_AUTHMETHOD list[3] = {9, 9, 9};
        // Goes in as the room in the list and comes back as the number of entries written, which
        // is why it is set again before the next call.
        IMA_UINT count = 2;
        ASSERT_EQ(IMA_GetInUseInitiatorAuthMethods(lhba(), &count, list), IMA_STATUS_SUCCESS) << r.what;
        EXPECT_EQ(std::vector<IMA_AUTHMETHOD>(list, list + count), r.in_use) << r.what;
        EXPECT_EQ(in_use(lhba()), r.in_use) << r.what;
        IMA_AUTHMETHOD one[2] = {9, 9};
        // With room for one, a two-method answer is cut to its first entry: "Preferred" gives CHAP
        // alone, with a count of 1 and still a success status.
        count = 1;
        ASSERT_EQ(IMA_GetInUseInitiatorAuthMethods(lhba(), &count, one), IMA_STATUS_SUCCESS) << r.what;
        EXPECT_EQ(count, 1u) << r.what;
        EXPECT_EQ(one[0], r.in_use[0]) << r.what;
        // The slot behind the room must keep its starting value of 9.
        EXPECT_EQ(one[1], 9u) << r.what << ": no entry past the room";
    }
    expect_quiet({"lhbasecret123", "lhbamutual1234", "lhba-user", "lhba-mutual"}, "in use");
}

}  // namespace
}  // namespace ima_test
