/*
 * Captures standard output for the length of each test, so that what the code prints can be
 * searched for credentials. SetUp starts the capture once the base fixture is up, expect_quiet
 * empties it into captured_ and starts it again, and TearDown prints what is left before the base
 * goes down. The other helpers run library actions by group path, reach into the simulated
 * initiator or write the settings file.
 */
#include "iscsi_sim_support.h"

#include <cstdio>
#include <fstream>

#include "engine/log.h"
#include "host/host.h"
#include "support/files.h"
#include "toka/toka.h"

namespace ima_test {

void IscsiSimTest::SetUp() {
    SimImaTest::SetUp();
    testing::internal::CaptureStdout();
    // Stays false if the base set-up throws, so TearDown does not then ask for a capture that was
    // never started.
    capturing_ = true;
}

void IscsiSimTest::TearDown() {
    // What the test printed goes out after all, failure messages included.
    if (capturing_) std::fputs(testing::internal::GetCapturedStdout().c_str(), stdout);
    capturing_ = false;
    SimImaTest::TearDown();
}

toka::test::ActionRun IscsiSimTest::act(const std::string &group, const std::string &action,
                                        const std::vector<std::string> &params) {
    return toka::test::act_at(group, action, params, toka::test::EmptyParameter::NotGiven);
}

void IscsiSimTest::add_target(const std::string &name, const std::string &ip) {
    const toka::test::ActionRun r = act(kLhba, "AddTarget", {name, ip});
    // An assertion in a helper ends only the helper; the calling test runs on, marked as failed.
    ASSERT_EQ(r.result, 0u) << r.status.text;
}

void IscsiSimTest::add_portal(int t, const std::string &ip) {
    const toka::test::ActionRun r = act(target(t), "AddTargetPortal", {ip});
    ASSERT_EQ(r.result, 0u) << r.status.text;
}

std::string IscsiSimTest::stored(const std::string &path) {
    const auto v = toka::test::stored_value(path);
    EXPECT_TRUE(v.has_value()) << path;
    // The placeholder lets the caller's comparison go on and fail visibly instead of reading an
    // empty optional.
    return v.value_or("<missing>");
}

toka::sim::IscsiInitiator &IscsiSimTest::initiator() {
    for (toka::sim::Function &f : sim.host().adapters.at(0).functions)
        if (f.kind == toka::sim::Kind::Iscsi) return f.initiator;
    ADD_FAILURE() << "no iSCSI function";
    return sim.host().adapters.at(0).functions.at(0).initiator;
}

void IscsiSimTest::refresh(const std::string &group) {
    TOKA_refresh_group(toka::test::tag_at(group));
}

void IscsiSimTest::configure_defaults(mode_t mode, const std::string &secret) {
    ::mkdir(host_path("/scratch").c_str(), 0700);
    ::mkdir(host_path("/scratch/Tarvek").c_str(), 0700);
    const std::string path = host_path("/scratch/Tarvek/ima.conf");
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // mode is changed.
    std::ofstream(path) << "# the plug-in's defaults\nDefaultCHAPName quilmar\nDefaultCHAPSecret " << secret
                        << "\n";
    ::chmod(path.c_str(), mode);
}

void IscsiSimTest::expect_quiet(const std::vector<std::string> &texts, const std::string &where) {
    // Buffered log lines have to reach the file first, or the search below would miss them.
    if (toka_log_fp != nullptr) std::fflush(toka_log_fp);
    std::fflush(stdout);
    // Reading the capture also ends it, so it is started again below. The text is printed for the
    // reader and added to captured_, so a later call searches the earlier output too.
    const std::string printed = testing::internal::GetCapturedStdout();
    std::fputs(printed.c_str(), stdout);
    captured_ += printed;
    testing::internal::CaptureStdout();
    const std::string logs[] = {toka::test::file_text(host_path("/tmp/ima.log")),
                                toka::test::file_text(host_path("/tmp/toka2d.log")), captured_};
    // Runs parallel to logs; the loop's bound of 3 has to match both.
    const char *names[] = {"plug-in log", "debug log", "standard output"};
    for (const std::string &t : texts)
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(logs[i].find(t), std::string::npos) << where << ": " << names[i] << " holds " << t;
}

IMA_INITIATOR_AUTHPARMS chap_parms(const std::string &name, const std::string &secret, uint32_t level) {
    IMA_INITIATOR_AUTHPARMS p{};
    // Copies at most one byte less than the field holds. The record starts zeroed, so a text that
    // is too long is cut and still ends in a zero.
    std::memcpy(p.chapParms.name, name.data(), std::min<size_t>(name.size(), sizeof p.chapParms.name - 1));
    std::memcpy(p.chapParms.challengeSecret, secret.data(),
                std::min<size_t>(secret.size(), sizeof p.chapParms.challengeSecret - 1));
    // The level word occupies the first four bytes of the reserved field, in the machine's byte
    // order.
    std::memcpy(p.chapParms.reserved, &level, 4);
    return p;
}

}  // namespace ima_test
