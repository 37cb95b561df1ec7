// A session's statistics: the firmware answers the attributes of up to 50 sessions per command, and a
// read stops at the batch that holds the session asked for.
#include <gtest/gtest.h>

#include <string>

#include "initiator_fixture.h"
#include "toka/toka.h"

namespace {

using namespace toka::test;
namespace sim = toka::sim;

class SessionStatistics : public InitiatorTest {
  protected:
    SessionStatistics() : InitiatorTest("ferrox") {}
    void SetUp() override {
        InitiatorTest::SetUp();
        ASSERT_EQ(act(lhba(), "AddTarget", {"iqn.2001-05.com.example:disk", "10.4.4.4"}).result, 0u)
            << last_status().text;
    }
    static std::string stats(const std::string &property) {
        return lhba() + "/Target0/Session0/iSCSISessionStatistics/" + property;
    }
    sim::Session &ours() { return initiator().sessions.at(position_); }
    // Puts `before` other sessions ahead of ours in the active list and `after` behind it.
    void surround(size_t before, size_t after) {
        auto &all = initiator().sessions;
        const sim::Session mine = all.at(0);
        all.clear();
        for (size_t n = 0; n < before + after + 1; ++n) {
            sim::Session other;
            other.handle = 0x9000 + static_cast<uint32_t>(n);
            other.target = "iqn.2001-05.com.example:other";
            all.push_back(n == before ? mine : other);
        }
        position_ = before;
    }
    size_t position_ = 0;
};

TEST_F(SessionStatistics, TheHundredAndFirstSessionIsInTheThirdBatch) {
    surround(100, 19);
    ours().alias = "disk-alias";
    ours().counters.commands = 77;
    ours().counters.sent_octets = (uint64_t{5} << 32) | 9;
    sim.clear_journal();
    EXPECT_EQ(read(stats("CmdPdus")).value, "77");
    const auto batches = sim.commands(6, 0x30);
    ASSERT_EQ(batches.size(), 3u);
    const uint32_t sizes[] = {50, 50, 20};
    for (size_t b = 0; b < batches.size(); ++b) {
        EXPECT_EQ(le32(batches[b].payload, 0), 0xA1B2C3D4u);
        EXPECT_EQ(le32(batches[b].payload, 4), sizes[b]);
    }
    EXPECT_EQ(le32(batches[2].payload, 8), ours().handle) << "the third batch starts with the 101st";
    EXPECT_EQ(read(stats("TxDataOctetsHigh")).value, "9") << "the counter's first word";
    EXPECT_EQ(read(stats("SessionTargetAlias")).value, "disk-alias");
    EXPECT_EQ(read(lhba() + "/Target0/TargetAlias").value, "disk-alias");
}

TEST_F(SessionStatistics, ClosedAndMissingSessions) {
    ours().counters.commands = 5;
    ASSERT_EQ(read(stats("CmdPdus")).value, "5");
    ours().state = 0x20;
    const Read closed = read(stats("CmdPdus"));
    EXPECT_NE(closed.result, 0u);
    EXPECT_EQ(last_status().code, 35u);
    // Without any active session the read succeeds with what was last read.
    initiator().sessions.clear();
    sim.clear_journal();
    EXPECT_EQ(read(stats("CmdPdus")).value, "5");
    EXPECT_TRUE(sim.commands(6, 0x30).empty());
    // A list size of 0 says the same: the read succeeds with what was last read, status 31 telling why.
    sim.answer(6, 0x1D, sim::kAnyVersion, [](sim::Command &c) {
        return sim::Answer{0, 0, c.payload.size() == 12 ? 0u : static_cast<uint32_t>(c.payload.size())};
    });
    const Read none = read(stats("CmdPdus"));
    EXPECT_EQ(none.result, 0u);
    EXPECT_EQ(none.value, "5");
    EXPECT_EQ(last_status().code, 31u);
    EXPECT_TRUE(sim.commands(6, 0x30).empty());
}

}  // namespace
