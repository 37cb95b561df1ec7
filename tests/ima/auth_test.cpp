// CHAP methods and credentials on the scripted tree, whose ConfigureCHAP and DeleteCHAP keep the six
// Authentication values as the handlers do, and the default credentials of the plug-in's settings.
#include <gmock/gmock.h>
#include <sys/stat.h>

#include <fstream>

#include "host/host.h"
#include "ima/chap_settings.h"
#include "ima/frame.h"
#include "ima_support.h"

namespace ima_test {
namespace {

using ::testing::ElementsAre;

// Fifteen characters, so it lies inside the 12 to 16 that the getters report as the allowed secret
// length. A longer or shorter value would make the tests that rely on the default pair fail.
const char kDefaultSecret[] = "abcdefghijklmno";

// Holds one Authentication group for the logical HBA and one for the target. Tests seed properties
// with set(), call the IMA entry points, then read the outcome with get() or look at the recorded
// action calls.
class Chap : public FakeTest {
  protected:
    void SetUp() override {
        FakeTest::SetUp();
        lhba_auth = authentication(t.tree.group(t.lhba, "InitiatorLoginOptions"));
        target_auth = authentication(t.tree.group(t.target, "TargetLoginOptions"));
        t.tree.prop(t.portal, "TargetIPAddress", "10.0.0.1");
        t.tree.prop(t.portal, "TargetPortNumber", "3260");
        // Without a session the target's own login options are what the calls work on; the getter
        // test adds a session back to show the difference.
        t.tree.remove(t.session);
    }
    // An Authentication group whose actions behave as ConfigureCHAP and DeleteCHAP do.
    uint32_t authentication(uint32_t options) {
        // Each property handle is stored under its name, which lets the actions, get() and set()
        // reach it later. Groups start with method None, empty pairs and CHAPParam at Prohibited.
        const uint32_t auth = t.tree.group(options, "Authentication");
        auto &v = values[auth];
        v["AuthenticationMethod"] = t.tree.prop(auth, "AuthenticationMethod", "None");
        v["InitiatorCHAPName"] = t.tree.prop(auth, "InitiatorCHAPName", "");
        v["InitiatorSecret"] = t.tree.prop(auth, "InitiatorSecret", "", true);
        v["TargetCHAPName"] = t.tree.prop(auth, "TargetCHAPName", "");
        v["TargetSecret"] = t.tree.prop(auth, "TargetSecret", "", true);
        v["CHAPParam"] = t.tree.prop(auth, "CHAPParam", "Prohibited");
        // The group is captured by value and looked up again on each call, because the local
        // reference v is gone once authentication() returns.
        t.tree.action(auth, "ConfigureCHAP", [this, auth](char p[6][256]) {
            auto &v = values[auth];
            // The position in this array is the slot number of the action: slots 1 and 2 carry the
            // initiator pair, 3 and 4 the target pair, 5 the level.
            const char *names[] = {"AuthenticationMethod", "InitiatorCHAPName", "InitiatorSecret",
                                   "TargetCHAPName",       "TargetSecret",      "CHAPParam"};
            // Checked before the loop, so a refused call leaves all six values as they were.
            if (std::strcmp(p[0], "Mutual CHAP") == 0 && std::strcmp(p[2], p[4]) == 0) {
                t.tree.set_last_status(38, "Initiator and target secrets must differ.");
                return 1u;
            }
            for (int i = 0; i < 6; ++i) {
                // A first byte of 0xFF marks a slot as not given. The old value then stays, except
                // in slot 5, where the level falls back to Prohibited. The cast is needed because
                // plain char may be signed, and 0xFF would then compare as -1.
                if (static_cast<unsigned char>(p[i][0]) == 0xFF) {
                    if (i == 5) t.tree.set_value(v["CHAPParam"], "Prohibited");
                    continue;
                }
                t.tree.set_value(v[names[i]], p[i]);
            }
            // Has to follow the loop: going from mutual to one-way must empty the initiator pair
            // even if the slots for it were not given and the loop kept the old values.
            if (std::strcmp(p[0], "One-Way CHAP") == 0) {
                t.tree.set_value(v["InitiatorCHAPName"], "");
                t.tree.set_value(v["InitiatorSecret"], "");
            }
            return 0u;
        });
        t.tree.action(auth, "DeleteCHAP", [this, auth](char[6][256]) {
            auto &v = values[auth];
            t.tree.set_value(v["AuthenticationMethod"], "None");
            for (const char *n : {"InitiatorCHAPName", "InitiatorSecret", "TargetCHAPName", "TargetSecret"})
                t.tree.set_value(v[n], "");
            t.tree.set_value(v["CHAPParam"], "Prohibited");
            return 0u;
        });
        return auth;
    }
    // A name that authentication() did not register is silently inserted by operator[] with handle
    // 0, so a misspelt name does not show up as a missing key.
    std::string get(uint32_t auth, const char *name) { return t.tree.value(values[auth][name]); }
    // Writes the property directly, past ConfigureCHAP. It therefore adds nothing to t.tree.calls,
    // and combinations can be seeded that the action would refuse.
    void set(uint32_t auth, const char *name, const std::string &v) {
        t.tree.set_value(values[auth][name], v);
    }
    // May be called repeatedly in one test: an existing directory only makes mkdir fail, which is
    // ignored, and the file is written anew each time.
    void configure_defaults(mode_t mode, const std::string &secret = kDefaultSecret) {
        ::mkdir((toka::host::root() + "/scratch/Tarvek").c_str(), 0700);
        const std::string path = toka::host::root() + "/scratch/Tarvek/ima.conf";
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before chmod gives it exactly the wanted mode whatever the umask is.
        std::ofstream(path) << "# defaults\nDefaultCHAPName quilmar\nDefaultCHAPSecret " << secret << "\n";
        ::chmod(path.c_str(), mode);
    }
    // The structure starts zeroed and the copies stop at 511 and 255 bytes, which keeps both texts
    // terminated. A 300-character name thus arrives whole, and its refusal is the setter's doing.
    // The level sits in the first four reserved bytes; 0 stands for no level.
    IMA_INITIATOR_AUTHPARMS parms(const std::string &name, const std::string &secret, uint32_t level = 0) {
        IMA_INITIATOR_AUTHPARMS p{};
        std::memcpy(p.chapParms.name, name.data(), std::min<size_t>(name.size(), 511));
        std::memcpy(p.chapParms.challengeSecret, secret.data(), std::min<size_t>(secret.size(), 255));
        std::memcpy(p.chapParms.reserved, &level, 4);
        return p;
    }
    // Neither log nor standard output names a credential used.
    void expect_quiet(const std::vector<std::string> &credentials) {
        // The search matches anywhere in the log. Pass no empty string here, as it would be found
        // in every log and fail the test.
        const std::string log = plugin_log(*this);
        for (const std::string &c : credentials) EXPECT_EQ(log.find(c), std::string::npos) << c;
    }
    IMA_OID target_id() const { return t.id(IMA_OBJECT_TYPE_TARGET); }
    uint32_t lhba_auth = 0, target_auth = 0;
    // Despite the name this holds property handles, not texts: group first, then property name.
    // The texts live in the tree.
    std::map<uint32_t, std::map<std::string, uint32_t>> values;
};

// The order of the list carries the level: CHAP alone is Required, CHAP before NONE is Preferred,
// NONE before CHAP is Discouraged. Duplicates, an unknown method, three entries and an empty list
// are refused.
TEST_F(Chap, MethodListsAndLevels) {
    configure_defaults(0600);
    struct Row {
        std::vector<IMA_AUTHMETHOD> list;
        const char *level;  // NULL: refused
    };
    const std::vector<Row> rows = {{{1}, "Required"},    {{1, 0}, "Preferred"}, {{0, 1}, "Discouraged"},
                                   {{0, 0}, nullptr},    {{1, 1}, nullptr},     {{2}, nullptr},
                                   {{0, 1, 0}, nullptr}, {{}, nullptr}};
    for (const Row &r : rows) {
        set(target_auth, "AuthenticationMethod", "None");
        // The empty list goes in as count 0 with a null pointer, so both are covered by one row.
        const IMA_STATUS s = IMA_VMW_SetInitiatorAuthMethods(
            target_id(), static_cast<IMA_UINT>(r.list.size()), r.list.empty() ? nullptr : r.list.data());
        if (r.level == nullptr) {
            EXPECT_EQ(s, IMA_ERROR_INVALID_PARAMETER) << r.list.size();
            continue;
        }
        ASSERT_EQ(s, IMA_STATUS_SUCCESS) << r.level;
        EXPECT_EQ(get(target_auth, "AuthenticationMethod"), "One-Way CHAP");
        EXPECT_EQ(get(target_auth, "TargetCHAPName"), "quilmar");
        // The secret is the telling check for the file having been read, since "quilmar" is also
        // the name that ChapDefaults starts with.
        EXPECT_EQ(get(target_auth, "TargetSecret"), kDefaultSecret);
        EXPECT_EQ(get(target_auth, "CHAPParam"), r.level);
        // The count goes in as the room available and comes back as the number of entries. The 9s
        // make an entry that was counted but not written visible in the comparison, which also
        // checks the order: Preferred must read back as CHAP, NONE.
        IMA_AUTHMETHOD in_use[2] = {9, 9};
        IMA_UINT count = 2;
        ASSERT_EQ(IMA_VMW_GetInUseInitiatorLocalAuthMethods(target_id(), &count, in_use), IMA_STATUS_SUCCESS);
        EXPECT_EQ(std::vector<IMA_AUTHMETHOD>(in_use, in_use + count), r.list);
    }
    // NONE deletes the settings; CHAP afterwards takes the defaults again.
    const IMA_AUTHMETHOD none[] = {0}, chap[] = {1};
    ASSERT_EQ(IMA_VMW_SetInitiatorAuthMethods(target_id(), 1, none), IMA_STATUS_SUCCESS);
    EXPECT_EQ(get(target_auth, "AuthenticationMethod"), "None");
    // With one-way CHAP in force the pair in force is kept.
    set(target_auth, "AuthenticationMethod", "One-Way CHAP");
    set(target_auth, "TargetCHAPName", "own");
    set(target_auth, "TargetSecret", "ownsecret1234");
    // The logical HBA is still at None in this test and so takes the default pair, while the same
    // call on the target, next, must keep "ownsecret1234".
    ASSERT_EQ(IMA_SetInitiatorAuthMethods(t.id(IMA_OBJECT_TYPE_LHBA), 1, chap), IMA_STATUS_SUCCESS);
    EXPECT_EQ(get(lhba_auth, "TargetSecret"), kDefaultSecret);
    ASSERT_EQ(IMA_VMW_SetInitiatorAuthMethods(target_id(), 1, chap), IMA_STATUS_SUCCESS);
    EXPECT_EQ(get(target_auth, "TargetSecret"), "ownsecret1234");
    // Mutual CHAP in force: the set-methods calls leave it alone.
    set(target_auth, "AuthenticationMethod", "Mutual CHAP");
    EXPECT_EQ(IMA_VMW_SetInitiatorAuthMethods(target_id(), 1, chap), IMA_ERROR_INVALID_PARAMETER);
    expect_quiet({kDefaultSecret, "ownsecret1234"});
}

// The cases overwrite the same file one after another, each with a single flaw, until the last one
// is acceptable.
TEST_F(Chap, DefaultsOnlyFromAnOwnerOnlyFileWithASecret) {
    const IMA_AUTHMETHOD chap[] = {1};
    EXPECT_EQ(IMA_VMW_SetInitiatorAuthMethods(target_id(), 1, chap), IMA_ERROR_INVALID_PARAMETER)
        << "no file";
    configure_defaults(0644);
    EXPECT_EQ(IMA_VMW_SetInitiatorAuthMethods(target_id(), 1, chap), IMA_ERROR_INVALID_PARAMETER)
        << "a file others may read is ignored";
    configure_defaults(0600, "short");
    EXPECT_EQ(IMA_VMW_SetInitiatorAuthMethods(target_id(), 1, chap), IMA_ERROR_INVALID_PARAMETER)
        << "a secret ConfigureCHAP would refuse is no default";
    // The refusals must come from the plug-in itself, before an action is run on the tree.
    EXPECT_TRUE(t.tree.calls.empty());
    // Success now also shows that the earlier refusals are not remembered: a corrected file takes
    // effect within the same process.
    configure_defaults(0600);
    EXPECT_EQ(IMA_VMW_SetInitiatorAuthMethods(target_id(), 1, chap), IMA_STATUS_SUCCESS);

    ima::ChapDefaults d;
    // Covers what the parser has to tolerate: repeated blanks, a trailing blank, a carriage return
    // and a commented-out setting. The secret has 12 characters, the lower bound.
    const std::string text =
        "DefaultCHAPName  someone \r\n#DefaultCHAPSecret commentedout1\nDefaultCHAPSecret 0123456789ab\n";
    ima::parse_chap_defaults(text.data(), text.size(), d);
    EXPECT_EQ(d.name, "someone");
    EXPECT_EQ(d.secret, "0123456789ab");
    ima::ChapDefaults untouched;
    // A name of 256 characters and a secret of 17 are each one too long for a default, so both
    // fields must keep their initial values instead of a shortened text.
    const std::string bad =
        "DefaultCHAPName " + std::string(256, 'n') + "\nDefaultCHAPSecret 01234567890123456\n";
    ima::parse_chap_defaults(bad.data(), bad.size(), untouched);
    EXPECT_EQ(untouched.name, "quilmar");
    EXPECT_EQ(untouched.secret, "");
}

TEST_F(Chap, GettersHandTheCredentialsWholeToTheHost) {
    set(target_auth, "AuthenticationMethod", "Mutual CHAP");
    set(target_auth, "TargetCHAPName", "oneway-name");
    set(target_auth, "TargetSecret", "onewaysecret123");
    set(target_auth, "InitiatorCHAPName", "mutual-name");
    set(target_auth, "InitiatorSecret", "fourteenchars1");
    set(target_auth, "CHAPParam", "Prohibited");
    // Left uninitialised, so the checks below depend on the getter filling in the fields itself.
    IMA_INITIATOR_AUTHPARMS p;
    // The mutual getters read the initiator pair, "mutual-name" with 11 characters and
    // "fourteenchars1" with 14; the one-way getters further down read the target pair.
    ASSERT_EQ(IMA_GetMutualLocalAuthParms(target_id(), IMA_AUTHMETHOD_CHAP, &p), IMA_STATUS_SUCCESS);
    EXPECT_STREQ(reinterpret_cast<char *>(p.chapParms.challengeSecret), "fourteenchars1");
    EXPECT_EQ(p.chapParms.challengeSecretLength, 14u);
    EXPECT_EQ(p.chapParms.nameLength, 11u);
    EXPECT_EQ(p.chapParms.minValueLength, 12u);
    EXPECT_EQ(p.chapParms.maxValueLength, 16u);
    ASSERT_EQ(IMA_VMW_GetMutualAuthParms(target_id(), IMA_AUTHMETHOD_CHAP, &p), IMA_STATUS_SUCCESS);
    uint32_t level;
    std::memcpy(&level, p.chapParms.reserved, 4);
    EXPECT_EQ(level, 2u) << "Prohibited reads as level 2";
    ASSERT_EQ(IMA_GetInitiatorAuthParms(target_id(), IMA_AUTHMETHOD_CHAP, &p), IMA_STATUS_SUCCESS);
    EXPECT_EQ(p.chapParms.nameLength, 0u) << "Mutual CHAP in force: the one-way getter reports nothing";
    IMA_BOOL set_flag = 0;
    // Unlike the getter before it, this one reports the one-way pair even while Mutual CHAP is in
    // force, and sets the flag to say so.
    ASSERT_EQ(IMA_GetInitiatorLocalAuthParms(target_id(), IMA_AUTHMETHOD_CHAP, &p, &set_flag),
              IMA_STATUS_SUCCESS);
    EXPECT_EQ(set_flag, 1u);
    EXPECT_STREQ(reinterpret_cast<char *>(p.chapParms.challengeSecret), "onewaysecret123");
    EXPECT_EQ(p.chapParms.retries, 3u);
    EXPECT_EQ(IMA_GetInitiatorAuthParms(target_id(), IMA_AUTHMETHOD_NONE, &p), IMA_ERROR_INVALID_PARAMETER);

    // The call allocates the list and the caller releases it with IMA_FreeMemory. The logical HBA
    // has no CHAP here, hence one entry with an empty name; its maximum length reads 256, not the
    // 16 of the single getter.
    IMA_VMW_MUTUAL_AUTHPARMS_LIST *list = nullptr;
    ASSERT_EQ(IMA_GetLhbaMutualAuthParmsList(t.id(IMA_OBJECT_TYPE_LHBA), IMA_AUTHMETHOD_CHAP, &list),
              IMA_STATUS_SUCCESS);
    EXPECT_EQ(list->count, 1u);
    EXPECT_EQ(list->parms[0].chapParms.nameLength, 0u);
    EXPECT_EQ(list->parms[0].chapParms.maxValueLength, 256u);
    IMA_FreeMemory(list);
    // The session in use supplies its own settings.
    const uint32_t s = t.tree.group(t.target, "Session", 0);
    // The connection has the address and port that SetUp gave the target's portal. The session's
    // own options say None, so the flag must drop to 0 although the target's group still says
    // Mutual CHAP.
    const uint32_t c = t.tree.group(s, "Connection", 0);
    t.tree.prop(c, "DestinationIPAddress", "10.0.0.1");
    t.tree.prop(c, "DestinationPortNumber", "3260");
    const uint32_t session_auth = authentication(t.tree.group(s, "SessionLoginOptions"));
    set(session_auth, "AuthenticationMethod", "None");
    ASSERT_EQ(IMA_GetInitiatorLocalAuthParms(target_id(), IMA_AUTHMETHOD_CHAP, &p, &set_flag),
              IMA_STATUS_SUCCESS);
    EXPECT_EQ(set_flag, 0u);
    expect_quiet({"fourteenchars1", "onewaysecret123"});
}

TEST_F(Chap, SettersRefuseWhatTheyCannotPassWhole) {
    set(lhba_auth, "AuthenticationMethod", "One-Way CHAP");
    const IMA_OID lhba = t.id(IMA_OBJECT_TYPE_LHBA);
    // Seventeen characters, one more than the 16 reported as the maximum.
    IMA_INITIATOR_AUTHPARMS p = parms("name", std::string(17, 's'), 3);
    EXPECT_EQ(IMA_VMW_SetInitiatorAuthParms(lhba, IMA_AUTHMETHOD_CHAP, &p), IMA_ERROR_INVALID_PARAMETER);
    p = parms("name", "secret123456", 5);
    EXPECT_EQ(IMA_VMW_SetInitiatorAuthParms(lhba, IMA_AUTHMETHOD_CHAP, &p), IMA_ERROR_INVALID_PARAMETER);
    p = parms(std::string(300, 'n'), "secret123456", 3);
    EXPECT_EQ(IMA_VMW_SetInitiatorAuthParms(lhba, IMA_AUTHMETHOD_CHAP, &p), IMA_ERROR_INVALID_PARAMETER)
        << "a 300-character name is refused, not cut";
    p = parms("name", "secret123456", 3);
    // Every byte of the field is filled, which leaves no terminator; the setter has to notice this
    // without reading on into the next field.
    std::memset(p.chapParms.challengeSecret, 's', sizeof p.chapParms.challengeSecret);
    EXPECT_EQ(IMA_SetInitiatorAuthParms(lhba, IMA_AUTHMETHOD_CHAP, &p), IMA_ERROR_INVALID_PARAMETER)
        << "a secret not ending within its field";
    // The seeding with set() does not count as a call, so an empty list means that none of the
    // four refusals reached an action.
    EXPECT_TRUE(t.tree.calls.empty());
    p = parms("name", "secret123456", 3);
    ASSERT_EQ(IMA_VMW_SetInitiatorAuthParms(lhba, IMA_AUTHMETHOD_CHAP, &p), IMA_STATUS_SUCCESS);
    // The initiator slots are marked as not given instead of being sent empty, which would wipe a
    // stored pair. Level 3 arrives as "Preferred".
    EXPECT_THAT(t.tree.calls.back().slots, ElementsAre("One-Way CHAP", "<not given>", "<not given>", "name",
                                                       "secret123456", "Preferred"));
    // Level 1 with an empty pair means switching off, which runs DeleteCHAP and not ConfigureCHAP
    // with a level.
    p = parms("", "", 1);
    ASSERT_EQ(IMA_VMW_SetInitiatorAuthParms(lhba, IMA_AUTHMETHOD_CHAP, &p), IMA_STATUS_SUCCESS);
    EXPECT_EQ(t.tree.calls.back().action, "DeleteCHAP");
}

TEST_F(Chap, MutualComesAndGoesOverOneWay) {
    configure_defaults(0600);
    const IMA_OID lhba = t.id(IMA_OBJECT_TYPE_LHBA);
    IMA_INITIATOR_AUTHPARMS one = parms("iname", "onewaysecret1", 4);
    ASSERT_EQ(IMA_VMW_SetInitiatorAuthParms(lhba, IMA_AUTHMETHOD_CHAP, &one), IMA_STATUS_SUCCESS);
    // The caller's pair goes to the initiator side and the one-way pair stays on the target side.
    // The two secrets have to differ, or the action refuses the call.
    IMA_INITIATOR_AUTHPARMS mutual = parms("tname", "mutualsecret1", 3);
    ASSERT_EQ(IMA_AddLhbaMutualAuthParms(lhba, IMA_AUTHMETHOD_CHAP, &mutual), IMA_STATUS_SUCCESS);
    EXPECT_EQ(get(lhba_auth, "AuthenticationMethod"), "Mutual CHAP");
    EXPECT_EQ(get(lhba_auth, "TargetSecret"), "onewaysecret1");
    EXPECT_EQ(get(lhba_auth, "InitiatorSecret"), "mutualsecret1");
    EXPECT_EQ(get(lhba_auth, "CHAPParam"), "Preferred");
    // Removing the mutual pair keeps one-way CHAP with its pair and level.
    ASSERT_EQ(IMA_RemoveLhbaMutualAuthParms(lhba, IMA_AUTHMETHOD_CHAP, &mutual), IMA_STATUS_SUCCESS);
    EXPECT_EQ(get(lhba_auth, "AuthenticationMethod"), "One-Way CHAP");
    EXPECT_EQ(get(lhba_auth, "TargetSecret"), "onewaysecret1");
    EXPECT_EQ(get(lhba_auth, "CHAPParam"), "Preferred");
    ASSERT_EQ(IMA_VMW_SetMutualAuthParms(lhba, IMA_AUTHMETHOD_CHAP, &mutual), IMA_STATUS_SUCCESS);
    // The same parameters that delete CHAP through the one-way setter only take the mutual half
    // away here; one-way CHAP must remain.
    IMA_INITIATOR_AUTHPARMS off = parms("", "", 1);
    ASSERT_EQ(IMA_VMW_SetMutualAuthParms(lhba, IMA_AUTHMETHOD_CHAP, &off), IMA_STATUS_SUCCESS);
    EXPECT_EQ(get(lhba_auth, "AuthenticationMethod"), "One-Way CHAP");

    // A target: one way without a level, then mutual on top copies no "Prohibited" and succeeds.
    IMA_INITIATOR_AUTHPARMS local = parms("tgt-in", "targetsecret1");
    ASSERT_EQ(IMA_SetInitiatorLocalAuthParms(target_id(), IMA_AUTHMETHOD_CHAP, &local, 1),
              IMA_STATUS_SUCCESS);
    EXPECT_EQ(get(target_auth, "CHAPParam"), "Prohibited");
    IMA_INITIATOR_AUTHPARMS back = parms("tgt-out", "targetsecret2");
    ASSERT_EQ(IMA_SetMutualLocalAuthParms(target_id(), IMA_AUTHMETHOD_CHAP, &back, 1), IMA_STATUS_SUCCESS);
    EXPECT_EQ(get(target_auth, "AuthenticationMethod"), "Mutual CHAP");
    EXPECT_EQ(t.tree.calls.back().slots[5], "<not given>");
    // Without CHAP on the target, the default pair goes on the one-way side; a caller secret equal to it
    // is refused by the action.
    set(target_auth, "AuthenticationMethod", "None");
    IMA_INITIATOR_AUTHPARMS same = parms("x", kDefaultSecret);
    EXPECT_EQ(IMA_SetMutualLocalAuthParms(target_id(), IMA_AUTHMETHOD_CHAP, &same, 1),
              IMA_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(IMA_SetMutualLocalAuth(target_id(), IMA_AUTHMETHOD_CHAP, 1), IMA_ERROR_INVALID_PARAMETER);
    // The refused action wrote nothing, so the target is still at None. With no one-way pair to
    // fall back to, switching mutual off runs DeleteCHAP.
    ASSERT_EQ(IMA_SetMutualLocalAuth(target_id(), IMA_AUTHMETHOD_CHAP, 0), IMA_STATUS_SUCCESS);
    EXPECT_EQ(t.tree.calls.back().action, "DeleteCHAP");
    expect_quiet({"onewaysecret1", "mutualsecret1", "targetsecret1", "targetsecret2", kDefaultSecret});
}

TEST_F(Chap, SupportedMethodsAndNotSupportedCalls) {
    IMA_AUTHMETHOD list[2] = {9, 9};
    // There is room for one entry, so only NONE may be written, and the 9 behind it must survive.
    IMA_UINT count = 1;
    ASSERT_EQ(IMA_GetSupportedAuthMethods(t.id(IMA_OBJECT_TYPE_LHBA), 0, &count, list), IMA_STATUS_SUCCESS);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(list[0], IMA_AUTHMETHOD_NONE);
    EXPECT_EQ(list[1], 9u);
    // Larger than the array on purpose: the call writes just the two methods it has and lowers the
    // count to 2.
    count = 5;
    ASSERT_EQ(IMA_VMW_GetSupportedAuthMethods(target_id(), 1, &count, list), IMA_STATUS_SUCCESS);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(list[1], IMA_AUTHMETHOD_CHAP);
    EXPECT_EQ(IMA_VMW_GetSupportedAuthMethods(target_id(), 2, &count, list), IMA_ERROR_INVALID_PARAMETER);
    // The answer does not depend on the id; even one made of zeros gets NOT_SUPPORTED and not an
    // error about the object.
    EXPECT_EQ(IMA_VMW_GetSupportedMutualAuthMethods(oid(0, 0, 0), 0, &count, list), IMA_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(IMA_VMW_SetMutualAuthMethods(oid(0, 0, 0), 1, list), IMA_ERROR_NOT_SUPPORTED);
    // In use on the logical HBA after a configuration without level: NONE.
    set(lhba_auth, "AuthenticationMethod", "One-Way CHAP");
    // CHAPParam is still at Prohibited from SetUp, and that makes the list NONE alone although the
    // method property says One-Way CHAP.
    count = 2;
    ASSERT_EQ(IMA_GetInUseInitiatorAuthMethods(t.id(IMA_OBJECT_TYPE_LHBA), &count, list), IMA_STATUS_SUCCESS);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(list[0], IMA_AUTHMETHOD_NONE);
}

}  // namespace
}  // namespace ima_test
