// The IPv6 configuration of an iSCSI function through the tag API, on Ferrox and on the generations
// without IPv6.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "net_fixture.h"

namespace toka::test {
namespace {

// Runs the IPv6 properties and actions against the simulated firmware and checks the returned
// values, the statuses and the journaled requests. Clients may give short or lower-case addresses,
// but reads return eight full upper-case groups, with an all-zero address for a missing one. The
// zero address also works as a command: as an interface address it deletes, while as a gateway it
// is refused. The last tests run the same paths on generations without IPv6, where reads answer
// "N/A" and the actions fail with 291 before any command is sent.
constexpr uint8_t kNet = 2;
constexpr uint8_t kIfInfo = 0x19, kModifyIp = 0x15, kSetGateway = 0x17, kDhcp = 0x11, kRelease = 0x12;
constexpr const char kZero[] = "0000:0000:0000:0000:0000:0000:0000:0000";

// Builds a record from the leading bytes and the final byte, with the bytes between left as the
// record starts out. {0x20, 0x01, 0x0d, 0xb8} and 0x10 give 2001:db8::10. The head must not exceed
// 16 bytes, since nothing checks it.
sim::IpRecord v6(uint8_t type, std::initializer_list<uint8_t> head, uint8_t last) {
    sim::IpRecord r;
    r.type = type;
    size_t i = 0;
    for (uint8_t b : head) r.address[i++] = b;
    r.address[15] = last;
    return r;
}

using Ipv6 = IscsiNetTest;

TEST_F(Ipv6, RoutableAddressesAreShownInFullFormAndTheMissingOneAsZeros) {
    net().addresses.push_back(v6(sim::kIpv6Routable, {0x20, 0x01, 0x0d, 0xb8}, 0x10));
    EXPECT_EQ(read(ipv6() + "/InitiatorRoutableAddress1").value, "2001:0DB8:0000:0000:0000:0000:0000:0010");
    EXPECT_EQ(read(ipv6() + "/InitiatorRoutableAddress2").value, kZero);
    // The second address was just read as zeros, so showing the new one proves that each read
    // looks at the firmware's current records.
    net().addresses.push_back(v6(sim::kIpv6Routable, {0x20, 0x01, 0x0d, 0xb8}, 0x11));
    EXPECT_EQ(read(ipv6() + "/InitiatorRoutableAddress2").value, "2001:0DB8:0000:0000:0000:0000:0000:0011");
}

TEST_F(Ipv6, LinkLocalStateAndGatewayRead) {
    net().addresses.push_back(v6(sim::kIpv6LinkLocal, {0xfe, 0x80}, 0x01));
    net().gateway6 = {0xfe, 0x80};
    net().gateway6[15] = 0xFE;
    net().ipv6_config_states = 0x400 | 0x100;
    EXPECT_EQ(read(ipv6() + "/InitiatorLinkLocalAddress").value, "FE80:0000:0000:0000:0000:0000:0000:0001");
    EXPECT_EQ(read(ipv6() + "/IPv6State").value, "AutoAssign");
    // The last query is the one behind the IPv6State read. back() needs a non-empty list, hence
    // the assertion first.
    const auto info = sent(kNet, kIfInfo);
    ASSERT_FALSE(info.empty());
    EXPECT_EQ(info.back().header.version, 1u);
    EXPECT_EQ(le32(info.back().payload, 4), 0x10u);
    EXPECT_EQ(read(ipv6() + "/DefaultIPv6Gateway").value, "FE80:0000:0000:0000:0000:0000:0000:00FE");
}

TEST_F(Ipv6, StateOnFirmwareWithoutTheQueryReadsNotApplicable) {
    // Firmware that lacks the query is not an error: the read succeeds with "N/A". A query that
    // fails outright, as in the next test, does fail the read.
    net().v1_query_supported = false;
    const Read r = read(ipv6() + "/IPv6State");
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.value, "N/A");
}

TEST_F(Ipv6, FailedLinkLocalQueryFailsWithItsStatus) {
    sim.fail_commands(kNet, kIfInfo, 1, 2);
    EXPECT_EQ(read(ipv6() + "/InitiatorLinkLocalAddress").result, 1u);
    EXPECT_EQ(last_status().code, 99u);
}

TEST_F(Ipv6, ConfigureAddressStoresItsFullFormAndRefusesDuplicates) {
    refresh_interface();
    // The first parameter picks the address: "0" is the link-local one, "1" and "2" the routable
    // ones.
    EXPECT_EQ(act(ipv6(), "ConfigureIPv6Address", {"0", "fe80::1"}).result, 0u);
    EXPECT_EQ(stored_value(ipv6() + "/InitiatorLinkLocalAddress"), "FE80:0000:0000:0000:0000:0000:0000:0001");
    EXPECT_TRUE(sent(kNet, kRelease).empty()) << "a link-local address leaves auto-assignment alone";
    const auto add = sent(kNet, kModifyIp);
    // A single request, the add, because there is no earlier link-local address to delete.
    ASSERT_EQ(add.size(), 1u);
    EXPECT_EQ(add[0].payload[14], 0x50u);

    sim.clear_journal();
    EXPECT_EQ(act(ipv6(), "ConfigureIPv6Address", {"1", "2001:db8::5"}).result, 0u);
    // A routable address does end auto-assignment, so a release goes out with the same 0x90 that
    // AutoAssignEnable sends.
    ASSERT_EQ(sent(kNet, kRelease).size(), 1u);
    EXPECT_EQ(le32(sent(kNet, kRelease)[0].payload, 4), 0x90u);

    net().duplicates.push_back(v6(sim::kIpv6Routable, {0x20, 0x01, 0x0d, 0xb8}, 0x06).address);
    const ActionRun dup = act(ipv6(), "ConfigureIPv6Address", {"2", "2001:db8::6"});
    EXPECT_EQ(dup.result, 1u) << "unlike IPv4, a duplicate fails the IPv6 add";
    EXPECT_EQ(dup.status.code, 69u);
}

TEST_F(Ipv6, ConfiguringTheZeroAddressDeletesWithoutAnAdd) {
    net().addresses.push_back(v6(sim::kIpv6Routable, {0x20, 0x01}, 0x07));
    refresh_interface();
    // The operation below is 2, a delete. IPv4 also adds an all-zero record when an address is
    // cleared; IPv6 stops after the delete and leaves auto-assignment alone.
    EXPECT_EQ(act(ipv6(), "ConfigureIPv6Address", {"1", "0::0"}).result, 0u);
    const auto modify = sent(kNet, kModifyIp);
    ASSERT_EQ(modify.size(), 1u);
    EXPECT_EQ(le32(modify[0].payload, 4), 2u);
    EXPECT_TRUE(sent(kNet, kRelease).empty());
}

TEST_F(Ipv6, ClientTextsAreCheckedWholeAndTheGatewayKeptOnARefusal) {
    net().gateway6 = {0xfe, 0x80};
    net().gateway6[15] = 0x01;
    refresh_interface();
    // The last group has five digits. Cut to the usual 39 characters, the text would end in 0001
    // and pass as a valid address, so it is refused only if its whole length is checked.
    const std::string forty = "0000:0000:0000:0000:0000:0000:0000:00011";
    ASSERT_EQ(forty.size(), 40u);
    const ActionRun long_text = act(ipv6(), "ConfigureIPv6Address", {"1", forty});
    EXPECT_EQ(long_text.result, 1u);
    EXPECT_EQ(long_text.status.code, 17u);
    // One text too long, the zero address, which is no gateway, and one with three colons in a
    // row. Each must be refused before the old gateway is deleted.
    for (const std::string &bad : {forty, std::string(kZero), std::string("fe80:::1")}) {
        EXPECT_EQ(write(ipv6() + "/DefaultIPv6Gateway", bad), 1u) << bad;
        EXPECT_EQ(last_status().code, 17u) << bad;
    }
    EXPECT_TRUE(sent(kNet, kSetGateway).empty());
    EXPECT_EQ(read(ipv6() + "/DefaultIPv6Gateway").value, "FE80:0000:0000:0000:0000:0000:0000:0001");

    EXPECT_EQ(write(ipv6() + "/DefaultIPv6Gateway", "fe80::2"), 0u);
    const auto set = sent(kNet, kSetGateway);
    // The journal was still empty after the refusals, so both requests, the delete and then the
    // add, belong to this one write.
    ASSERT_EQ(set.size(), 2u);
    EXPECT_EQ(le32(set[0].payload, 0), 2u);
    EXPECT_EQ(le16(set[0].payload, 4), 24u) << "the IPv6 delete carries the record length";
    EXPECT_EQ(set[1].payload[7], 0x10u);
    EXPECT_EQ(read(ipv6() + "/DefaultIPv6Gateway").value, "FE80:0000:0000:0000:0000:0000:0000:0002");
}

TEST_F(Ipv6, AutoAssignSendsTheSameRequestForBothTypes) {
    refresh_interface();
    for (const char *type : {"Auto", "DHCP"}) {
        // Each type must send its own single request, so the previous one is cleared away.
        sim.clear_journal();
        EXPECT_EQ(act(ipv6(), "AutoAssignEnable", {type}).result, 0u) << type;
        const auto dhcp = sent(kNet, kDhcp);
        ASSERT_EQ(dhcp.size(), 1u);
        EXPECT_EQ(le32(dhcp[0].payload, 4), 0x90u);
    }
    EXPECT_EQ(read(ipv6() + "/IPv6State").value, "AutoAssign");
    EXPECT_EQ(act(ipv6(), "AutoAssignDisable").result, 0u);
    EXPECT_EQ(read(ipv6() + "/IPv6State").value, "Static");
}

using NoIpv6 = OnScenario<IscsiNetTest>;

TEST_P(NoIpv6, ReadsNotApplicableAndRefusesTheActionsWith291) {
    for (const char *p : {"IPv6State", "InitiatorLinkLocalAddress", "DefaultIPv6Gateway"}) {
        const Read r = read(ipv6() + "/" + p);
        EXPECT_EQ(r.result, 0u) << p;
        EXPECT_EQ(r.value, "N/A") << p;
    }
    // The write is accepted although nothing is sent, so the result alone does not tell a client
    // that the gateway was set.
    EXPECT_EQ(write(ipv6() + "/DefaultIPv6Gateway", "fe80::1"), 0u);
    EXPECT_TRUE(sim.commands().empty());
    // The actions need an interface record. Without it they could fail for that reason and not
    // with 291. The refresh also clears its own queries, so the empty journal below speaks for the
    // actions.
    refresh_interface();
    const std::vector<std::pair<const char *, std::vector<std::string>>> actions = {
        {"DeleteDefaultIPv6Gateway", {}},
        {"AutoAssignEnable", {"Auto"}},
        {"AutoAssignDisable", {}},
        {"ConfigureIPv6Address", {"1", "2001:db8::1"}}};
    for (const auto &[name, params] : actions) {
        const ActionRun run = act(ipv6(), name, params);
        EXPECT_EQ(run.result, 1u) << name;
        EXPECT_EQ(run.status.code, 291u) << name;
    }
    EXPECT_TRUE(sim.commands().empty());
    EXPECT_EQ(read(ipv6() + "/InitiatorRoutableAddress1").value, kZero) << "read on every generation";
}

INSTANTIATE_TEST_SUITE_P(Generations, NoIpv6, ::testing::Values("qm2", "qm3"), scenario_test_name);

}  // namespace
}  // namespace toka::test
