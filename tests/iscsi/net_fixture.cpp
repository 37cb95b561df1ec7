/*
 * Prepares simulated iSCSI adapters for the network tests and gives the tests short ways to reach
 * properties and actions by path. Network data is seeded while the host is installed, then the
 * test's own prepare() runs, and the journal is emptied once set-up is over. Reads and writes turn
 * a path into a tag and its holder before they call the library.
 */
#include "net_fixture.h"

#include <cstring>

#include "backend/addressing.h"

namespace toka::test {

void IscsiNetTest::install_host() {
    SimTest::install_host();
    for (sim::Adapter &a : sim.host().adapters)
        for (sim::Function &f : a.functions) sim::seed_network(f);
    // Runs after the seeding, so that a test's changes to the network data are not overwritten.
    prepare(sim.host());
}

void IscsiNetTest::SetUp() {
    SimTest::SetUp();
    sim.clear_journal();
}

void IscsiNetTest::TearDown() {
    SimTest::TearDown();
    vm_flag = 0;  // a virtual-function start-up sets it for the life of the process
}

// Counts only the iSCSI functions of the first adapter; others are skipped without using up a
// number.
sim::Function &IscsiNetTest::function(size_t n) {
    size_t seen = 0;
    for (sim::Function &f : sim.host().adapters.at(0).functions) {
        if (f.kind != sim::Kind::Iscsi) continue;
        if (seen++ == n) return f;
    }
    ADD_FAILURE() << "no iSCSI function " << n;
    // A reference has to be returned even after the failure is recorded.
    return sim.host().adapters.at(0).functions.at(0);
}

Read IscsiNetTest::read(const std::string &path) {
    const uint32_t property = tag_at(path);
    EXPECT_NE(property, kNoTag) << path;
    return client_read(holder_of(path), property);
}

uint32_t IscsiNetTest::write(const std::string &path, const std::string &value) {
    const uint32_t property = tag_at(path);
    EXPECT_NE(property, kNoTag) << path;
    char text[256] = {};
    // The buffer is zeroed and its last byte is left alone, so a longer value is cut but still
    // ends in a null.
    std::strncpy(text, value.c_str(), sizeof text - 1);
    return TOKA_set_property_val(holder_of(path), static_cast<int32_t>(property), text, sizeof text);
}

ActionRun IscsiNetTest::act(const std::string &group, const std::string &action,
                            const std::vector<std::string> &params) {
    return act_at(group, action, params);
}

void IscsiNetTest::refresh_interface(size_t n) {
    // The read is made for its effect, and its commands are then dropped from the journal.
    EXPECT_EQ(read(tcpip(n) + "/InitiatorIPAddress").result, 0u);
    sim.clear_journal();
}

}  // namespace toka::test
