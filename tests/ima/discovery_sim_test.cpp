// Discovery end to end on the simulated adapter: the methods a function reports with its iSNS servers,
// the SendTargets addresses kept by the logical HBA's Discovery group, and the setters it refuses.
#include <gmock/gmock.h>

#include <functional>

#include "host/host.h"
#include "ima/frame.h"
#include "iscsi_sim_support.h"
#include "support/files.h"
#include "support/tree_helpers.h"

namespace ima_test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr char kPhba[] = "Quilmar0/iSCSIPhysicalHBA0";
// The SendTargets addresses appear below this path as SendTargetPortal0, SendTargetPortal1 and so
// on.
const std::string kDiscovery = std::string(kPhba) + "/LogicalHBA0/Discovery";

// Addresses all come from 10.9.9.x, so tests vary just the last byte and the port. Port 0 asks for
// the default, which is stored as 3260.
IMA_TARGET_ADDRESS v4_address(uint8_t last, uint16_t port) {
    return target_address(10, 9, 9, last, port);
}

// Gives the tests two views of the same operation: what the IMA calls return, and what the
// simulated adapter was sent, read from its command journal. Clear the journal right before the
// call under test, or earlier commands are counted too.
class SimDiscovery : public IscsiSimTest {
  protected:
    IMA_OID lhba() { return id(IMA_OBJECT_TYPE_LHBA, kLhba); }
    // Returns a reference, so a test can change the simulated function in place. If there is no
    // iSCSI function the failure is recorded, and the first function is returned only because a
    // reference has to come back.
    toka::sim::Function &initiator_function() {
        for (toka::sim::Function &f : sim.host().adapters.at(0).functions)
            if (f.kind == toka::sim::Kind::Iscsi) return f;
        ADD_FAILURE() << "no iSCSI function";
        return sim.host().adapters.at(0).functions.at(0);
    }
    // The IPv4 address of each login command (discovery or target) since the journal was cleared.
    std::vector<std::string> logins() const {
        std::vector<std::string> out;
        for (const auto &e : sim.commands(6, 0x17)) {
            char text[32] = "";
            // The address is in payload bytes 228 to 231. A shorter payload still adds an empty
            // string, so an unexpected login shows up in the comparison and is not dropped.
            if (e.payload.size() >= 232)
                std::snprintf(text, sizeof text, "%u.%u.%u.%u", e.payload[228], e.payload[229],
                              e.payload[230], e.payload[231]);
            out.push_back(text);
        }
        return out;
    }
    // The login, SendTargets and logout commands since the journal was cleared, in order.
    std::vector<uint8_t> opcodes() const {
        std::vector<uint8_t> out;
        for (const auto &e : sim.commands()) {
            const uint8_t op = e.header.opcode;
            // The subsystem is tested as well because an opcode has its meaning only within its
            // subsystem; the same number elsewhere must not be counted.
            if (e.header.subsystem == 6 && (op == 0x17 || op == 0x18 || op == 0x21 || op == 0x22))
                out.push_back(op);
        }
        return out;
    }
    std::vector<uint32_t> listed(const IMA_OID &owner) {
        IMA_OID_LIST *list = nullptr;
        EXPECT_EQ(IMA_GetDiscoveryAddressOidList(owner, &list), IMA_STATUS_SUCCESS);
        // The tags are copied out before the list is freed, so the result stays valid and callers
        // have nothing to release.
        std::vector<uint32_t> tags = tags_of(list, IMA_OBJECT_TYPE_DISCOVERY_ADDRESS);
        IMA_FreeMemory(list);
        return tags;
    }
    static std::string saved_portals() {
        return toka::test::file_text(toka::host::root() + "/scratch/Tarvek/savestp.txt");
    }
};

TEST_F(SimDiscovery, PropertiesReportTheFirstIsnsServer) {
    const std::string isns = std::string(kPhba) + "/iSNS";
    // One iSNS configuration and the expected fields. The address always has 16 bytes: an IPv4
    // address takes the first four and the rest are zero.
    struct Row {
        const char *name;
        const char *enabled;
        std::vector<std::string> servers;
        uint32_t host_name_in_use, kind;
        std::vector<uint8_t> address;
    };
    // Without a server the host name flag is 1 and the address zero, whether or not iSNS is
    // enabled. In the last row the first server, fd00::9, must be reported and not the IPv4 one
    // after it.
    const Row rows[] = {
        {"none", "No", {}, 1, 0, std::vector<uint8_t>(16, 0)},
        {"enabled without a server", "Yes", {}, 1, 0, std::vector<uint8_t>(16, 0)},
        {"IPv4", "Yes", {"10.0.0.9"}, 0, 1, {10, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"IPv6 first",
         "Yes",
         {"fd00::9", "10.0.0.8"},
         0,
         0,
         {0xfd, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        for (const std::string &server : row.servers) {
            const auto run = act(isns, "ConfigureiSNSServer", {server, "3205"});
            ASSERT_EQ(run.result, 0u) << run.status.text;
        }
        // The whole zeroed buffer is handed over together with its size, not just the few
        // characters of the text.
        char value[256] = {};
        std::snprintf(value, sizeof value, "%s", row.enabled);
        ASSERT_EQ(TOKA_set_property_val(tag(isns), static_cast<int32_t>(tag(isns + "/iSNSEnabled")), value,
                                        sizeof value),
                  0u);
        // The same properties are expected through a logical HBA, a physical HBA and a network
        // portal id.
        for (const IMA_OID &owner :
             {lhba(), id(IMA_OBJECT_TYPE_PHBA, kPhba),
              id(IMA_OBJECT_TYPE_NETWORK_PORTAL, std::string(kPhba) + "/Network/TCPIPConfiguration")}) {
            // Filled with 0x11, so a field the call leaves alone reads 0x11111111. That is how the
            // check at offset 8 tells "not written" from "written as 0".
            Guarded<IMA_DISCOVERY_PROPERTIES> p(0x11);
            ASSERT_EQ(IMA_GetDiscoveryProperties(owner, p.get()), IMA_STATUS_SUCCESS) << owner.objectType;
            const bool enabled = std::string(row.enabled) == "Yes";
            EXPECT_EQ(p.u32(0), 0u);
            EXPECT_EQ(p.u32(4), enabled ? 1u : 0u);
            EXPECT_EQ(p.u32(8), enabled ? 1u : 0x11111111u) << "the method only when enabled";
            EXPECT_EQ(p.u32(12), row.host_name_in_use);
            // The kind of address is checked only if an address is in use; with the host name flag
            // set nothing is expected of it.
            if (row.host_name_in_use == 0) {
                EXPECT_EQ(p.u32(16), row.kind);
            }
            EXPECT_EQ(std::vector<uint8_t>(p.bytes + 20, p.bytes + 36), row.address);
            const std::vector<uint32_t> methods = {p.u32(1040), p.u32(1044), p.u32(1048),
                                                   p.u32(1052), p.u32(1056), p.u32(1060)};
            EXPECT_THAT(methods, ElementsAre(0, 0, 0, 1, 0, 1));
            EXPECT_TRUE(p.intact());
        }
        // Deleting from the highest index down keeps the remaining indexes valid. The servers have
        // to go before the next row, or an old one would still be first in the list.
        for (size_t n = row.servers.size(); n > 0; --n) {
            const auto run = act(isns, "DeleteiSNSServer", {std::to_string(n - 1)});
            ASSERT_EQ(run.result, 0u) << run.status.text;
        }
    }
}

TEST_F(SimDiscovery, SettersAreRefused) {
    const IMA_OID lhba_id = lhba();
    // Same sequence number as the logical HBA, passed as its low and high halves; only the object
    // type differs.
    const IMA_OID target_id = oid(IMA_OBJECT_TYPE_TARGET, lhba_id.objectSequenceNumber & 0xFFFFFFFF,
                                  static_cast<uint32_t>(lhba_id.objectSequenceNumber >> 32), MyOwnerId);
    IMA_HOST_ID host{};
    struct Row {
        const char *name;
        IMA_STATUS status;
        std::function<IMA_STATUS()> call;
    };
    // Bad arguments are reported as such, and only a well-formed request gets NOT_SUPPORTED. The
    // row with enable 2 uses a target id and still expects the parameter error. The lambdas
    // capture by reference, which is fine as they run inside this test.
    const Row rows[] = {
        {"iSNS", IMA_ERROR_NOT_SUPPORTED, [&] { return IMA_SetIsnsDiscovery(lhba_id, 1, 2, &host); }},
        {"iSNS enable 2", IMA_ERROR_INVALID_PARAMETER,
         [&] { return IMA_SetIsnsDiscovery(target_id, 2, 0, &host); }},
        {"iSNS method 3", IMA_ERROR_INVALID_PARAMETER,
         [&] { return IMA_SetIsnsDiscovery(lhba_id, 1, 3, &host); }},
        {"SLP", IMA_ERROR_NOT_SUPPORTED, [&] { return IMA_SetSlpDiscovery(lhba_id, 0); }},
        {"static", IMA_ERROR_NOT_SUPPORTED, [&] { return IMA_SetStaticDiscovery(lhba_id, 1); }},
        {"static enable 2", IMA_ERROR_INVALID_PARAMETER, [&] { return IMA_SetStaticDiscovery(lhba_id, 2); }},
        {"static on a target id", IMA_ERROR_INCORRECT_OBJECT_TYPE,
         [&] { return IMA_SetStaticDiscovery(target_id, 1); }},
    };
    for (const Row &row : rows) EXPECT_EQ(row.call(), row.status) << row.name;
    // A refused setter must also leave the stored setting unchanged.
    EXPECT_EQ(toka::test::property_value(std::string(kPhba) + "/iSNS/iSNSEnabled"), "No");
}

// Follows two addresses through adding, listing, reading and removing, and checks the saved
// portals file along with the tree.
TEST_F(SimDiscovery, AddressesAreAddedFoundAndRemoved) {
    EXPECT_THAT(listed(lhba()), ::testing::IsEmpty());
    IMA_OID first{};
    ASSERT_EQ(IMA_AddDiscoveryAddress(lhba(), v4_address(1, 0), &first), IMA_STATUS_SUCCESS)
        << toka::test::last_status().text;
    EXPECT_EQ(first.objectType, IMA_OBJECT_TYPE_DISCOVERY_ADDRESS);
    EXPECT_EQ(ima::tag_of(first), tag(kDiscovery + "/SendTargetPortal0"));
    // The address was added with port 0, so the stored 3260 is the default put in its place.
    EXPECT_EQ(toka::test::stored_value(kDiscovery + "/SendTargetPortal0/PortNumber"), "3260");
    EXPECT_THAT(saved_portals(), HasSubstr(",10.9.9.1,3260,"));

    // The same address on another port is another portal, and that one is handed back.
    IMA_OID second{};
    // Added through a PNP id this time; the portal still ends up in the logical HBA's Discovery
    // group.
    ASSERT_EQ(
        IMA_AddDiscoveryAddress(id(IMA_OBJECT_TYPE_PNP, std::string(kPhba) + "/Network/NICConfiguration"),
                                v4_address(1, 3261), &second),
        IMA_STATUS_SUCCESS)
        << toka::test::last_status().text;
    EXPECT_EQ(ima::tag_of(second), tag(kDiscovery + "/SendTargetPortal1"));

    IMA_OID untouched;
    // A pattern that no returned id would match, so a single byte written by the failing call is
    // noticed.
    std::memset(&untouched, 0x5A, sizeof untouched);
    IMA_OID duplicate = untouched;
    // Given as 3260 where the first was given as 0: duplicates must be found by the port actually
    // stored, not by the one the caller passed.
    EXPECT_EQ(IMA_AddDiscoveryAddress(lhba(), v4_address(1, 3260), &duplicate), IMA_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(std::memcmp(&duplicate, &untouched, sizeof duplicate), 0)
        << "the id is written only on success";
    EXPECT_THAT(listed(lhba()), ElementsAre(ima::tag_of(first), ima::tag_of(second)));

    Guarded<IMA_DISCOVERY_ADDRESS_PROPERTIES> p(0x11);
    ASSERT_EQ(IMA_GetDiscoveryAddressProperties(second, p.get()), IMA_STATUS_SUCCESS);
    EXPECT_EQ(p.u32(0), IMA_OBJECT_TYPE_DISCOVERY_ADDRESS);
    EXPECT_EQ(p.u32(8), ima::tag_of(second));
    // The owner reported is the logical HBA, although this address was added through the PNP id.
    EXPECT_EQ(p.u32(16), IMA_OBJECT_TYPE_LHBA);
    EXPECT_EQ(p.u32(24), tag(kLhba));
    EXPECT_EQ(p.u32(32), 0u);
    EXPECT_EQ(p.u32(36), 1u);
    EXPECT_THAT(std::vector<uint8_t>(p.bytes + 40, p.bytes + 44), ElementsAre(10, 9, 9, 1));
    EXPECT_EQ(p.u16(1060), 3261u);
    EXPECT_TRUE(p.intact());

    ASSERT_EQ(IMA_RemoveDiscoveryAddress(first), IMA_STATUS_SUCCESS) << toka::test::last_status().text;
    // The second portal keeps its tag after the first is gone, so ids handed out earlier stay
    // usable.
    EXPECT_THAT(listed(lhba()), ElementsAre(ima::tag_of(second)));
    EXPECT_THAT(saved_portals(), Not(HasSubstr(",10.9.9.1,3260,")));
    EXPECT_THAT(saved_portals(), HasSubstr(",10.9.9.1,3261,"));
    // A stale id must be answered with "not found" and must not hit the portal that remains.
    EXPECT_EQ(IMA_RemoveDiscoveryAddress(first), IMA_ERROR_OBJECT_NOT_FOUND);
}

TEST_F(SimDiscovery, RemovingByTheInstanceNumberOfTheName) {
    // Thirteen addresses are the fewest that reach instance 12, whose two digits also contain the
    // instances 1 and 2.
    std::vector<IMA_OID> added(13);
    for (uint8_t i = 0; i < added.size(); ++i)
        ASSERT_EQ(IMA_AddDiscoveryAddress(lhba(), v4_address(i + 10, 3260), &added[i]), IMA_STATUS_SUCCESS)
            << toka::test::last_status().text;
    // Makes sure that the last address really became instance 12; otherwise the checks below would
    // prove nothing.
    ASSERT_EQ(ima::tag_of(added[12]), tag(kDiscovery + "/SendTargetPortal12"));
    ASSERT_EQ(IMA_RemoveDiscoveryAddress(added[12]), IMA_STATUS_SUCCESS) << toka::test::last_status().text;
    EXPECT_LT(toka::test::find_tag(kDiscovery + "/SendTargetPortal12"), 0);
    EXPECT_GE(toka::test::find_tag(kDiscovery + "/SendTargetPortal1"), 0) << "not instance 1, nor 2";
    EXPECT_GE(toka::test::find_tag(kDiscovery + "/SendTargetPortal2"), 0);
    EXPECT_THAT(saved_portals(), Not(HasSubstr(",10.9.9.22,")));
    EXPECT_THAT(saved_portals(), HasSubstr(",10.9.9.21,"));
}

// Rediscovery logs in on every portal without a live session, for a PHBA id and for an LHBA id; a
// discovery that fails is remembered for the status query.
TEST_F(SimDiscovery, RediscoveryLogsInWhereNoSessionIsLive) {
    add_target("iqn.2001-04.com.example:rediscover", "10.4.4.4");
    add_portal(0, "10.4.4.5");
    // The value 9 is overwritten by a successful query; if the call wrote nothing, the comparison
    // with OK or FAILED would not hold.
    const auto status = [&] {
        IMA_VMW_DISCOVERY_STATUS s = 9;
        EXPECT_EQ(IMA_VMW_GetDiscoveryStatus(id(IMA_OBJECT_TYPE_PHBA, kPhba), &s), IMA_STATUS_SUCCESS);
        return s;
    };
    EXPECT_EQ(status(), IMA_VMW_DISCOVERY_STATUS_OK);
    for (const IMA_OID &owner : {id(IMA_OBJECT_TYPE_PHBA, kPhba), lhba()}) {
        // The session to the second portal goes; only that portal is logged in again.
        for (uint32_t n : toka::test::instances(tag(target(0)), "Session")) {
            // Sessions are picked by the address they are connected to, since the instance number
            // of the session to the second portal is not known in advance.
            if (stored(session(0, static_cast<int>(n)) + "/Connection0/DestinationIPAddress") != "10.4.4.5")
                continue;
            const auto r = act(target(0), "Logout", {std::to_string(n)});
            ASSERT_EQ(r.result, 0u) << r.status.text;
        }
        sim.clear_journal();
        ASSERT_EQ(IMA_VMW_Rediscover(owner), IMA_STATUS_SUCCESS) << owner.objectType;
        EXPECT_THAT(logins(), ElementsAre("10.4.4.5")) << owner.objectType;
        EXPECT_EQ(status(), IMA_VMW_DISCOVERY_STATUS_OK) << "nothing failed";
    }

    IMA_OID address{};
    // No such portal is set up in this test, so discovery on it fails. Adding the address succeeds
    // nevertheless.
    IMA_TARGET_ADDRESS unanswered = v4_address(250, 3260);
    ASSERT_EQ(IMA_AddDiscoveryAddress(lhba(), unanswered, &address), IMA_STATUS_SUCCESS);
    ASSERT_EQ(IMA_VMW_Rediscover(lhba()), IMA_STATUS_SUCCESS) << "a failed discovery ends no rediscovery";
    EXPECT_EQ(status(), IMA_VMW_DISCOVERY_STATUS_FAILED);
    ASSERT_EQ(IMA_RemoveDiscoveryAddress(address), IMA_STATUS_SUCCESS);
    ASSERT_EQ(IMA_VMW_Rediscover(lhba()), IMA_STATUS_SUCCESS);
    // The failing address is gone and the last rediscovery had no cause to fail, yet the status
    // stays FAILED. Checks for OK therefore have to come before the unanswered address.
    EXPECT_EQ(status(), IMA_VMW_DISCOVERY_STATUS_FAILED) << "for the life of the process";
}

// The discovery the plug-in runs on a new address, and a rediscovery: SendTargets on every portal, the
// targets' refresh (which asks every portal again), then a login on each portal the answers named that
// has no live session.
TEST_F(SimDiscovery, AnAddressIsDiscoveredOnceAndRediscoveryLogsInToWhatItFound) {
    toka::sim::SendTargetsService &service = initiator_function().sendtargets;
    // A reference into the vector that is used until the end of the test, so no further portal may
    // be added to the service after this line.
    toka::sim::SendTargetsPortal &offered = service.portals.emplace_back();
    offered.address = toka::sim::ipv4(10, 9, 9, 1);
    toka::sim::DiscoveredTarget found;
    found.name = "iqn.2001-04.com.example:found";
    toka::sim::TargetPortal at;
    at.address = toka::sim::ipv4(10, 1, 1, 4);
    found.portals.push_back(at);
    // Stores a copy, which is why the name and the portal are filled in first; later changes to
    // found would not reach the service.
    offered.targets.push_back(found);

    sim.clear_journal();
    IMA_OID address{};
    ASSERT_EQ(IMA_AddDiscoveryAddress(lhba(), v4_address(1, 0), &address), IMA_STATUS_SUCCESS)
        << toka::test::last_status().text;
    EXPECT_EQ(offered.requests, std::vector<std::string>{"SendTargets=All"});
    // Login, SendTargets, logout. A second 0x17 would mean that adding an address had also logged
    // in to the target it found.
    EXPECT_EQ(opcodes(), (std::vector<uint8_t>{0x17, 0x21, 0x18})) << "one discovery, no target login";
    EXPECT_EQ(stored(target(0) + "/TargetISCSIName"), found.name);

    for (const IMA_OID &owner : {id(IMA_OBJECT_TYPE_PHBA, kPhba), lhba()}) {
        // In the first round there is no session yet and nothing is logged out. In the second this
        // ends the session the first round created, so the rediscovery again has a portal to log
        // in to.
        for (uint32_t n : toka::test::instances(tag(target(0)), "Session")) {
            const auto r = act(target(0), "Logout", {std::to_string(n)});
            ASSERT_EQ(r.result, 0u) << r.status.text;
        }
        // Both records are emptied after the logouts, so they hold nothing but the traffic of the
        // rediscovery.
        offered.requests.clear();
        sim.clear_journal();
        ASSERT_EQ(IMA_VMW_Rediscover(owner), IMA_STATUS_SUCCESS) << owner.objectType;
        EXPECT_EQ(offered.requests, (std::vector<std::string>{"SendTargets=All", "SendTargets=All"}))
            << owner.objectType;
        // Two complete discoveries, then a single login without a logout after it, because the
        // target's session stays open.
        EXPECT_EQ(opcodes(), (std::vector<uint8_t>{0x17, 0x21, 0x18, 0x17, 0x21, 0x18, 0x17}))
            << owner.objectType;
        EXPECT_THAT(logins(), ElementsAre("10.9.9.1", "10.9.9.1", "10.1.1.4"))
            << "discovery, refresh, then the target's login";
    }
    IMA_VMW_DISCOVERY_STATUS s = 9;
    ASSERT_EQ(IMA_VMW_GetDiscoveryStatus(id(IMA_OBJECT_TYPE_PHBA, kPhba), &s), IMA_STATUS_SUCCESS);
    EXPECT_EQ(s, IMA_VMW_DISCOVERY_STATUS_OK);
}

}  // namespace
}  // namespace ima_test
