/*
 * Seeds simulated adapters with iSCSI targets and sessions and lets a test act as a client by tree
 * path. The seeding half writes straight into the simulator's host, so seeds meant for start-up
 * belong in prepare, which runs between loading the scenario and writing the host files. The
 * client half turns a path into a tag at the time of the call, so a path stays usable after the
 * tree is rebuilt with new tags.
 */
#include "initiator_fixture.h"

#include <arpa/inet.h>

#include <cstring>

namespace toka::test {

// The host files are written last so that they follow whatever prepare changed, for instance an
// adapter list replaced by two_adapters.
void InitiatorTest::install_host() {
    SimTest::install_host();
    prepare();
    sim.write_host_files();
}

void InitiatorTest::SetUp() {
    SimTest::SetUp();
    sim.clear_journal();
}

void InitiatorTest::two_adapters() {
    sim.host().adapters = {sim::make_adapter(sim::Generation::Ferrox, 0, true, true, 0, 0),
                           sim::make_adapter(sim::Generation::QM3, 1, true, true, 2, 2)};
}

sim::Function &InitiatorTest::iscsi(size_t adapter, size_t n) {
    size_t seen = 0;
    // The counter advances on iSCSI functions alone: for n = 1 the first one compares 0 and is
    // passed over, the second matches.
    for (sim::Function &f : sim.host().adapters.at(adapter).functions)
        if (f.kind == sim::Kind::Iscsi && seen++ == n) return f;
    ADD_FAILURE() << "no iSCSI function " << n << " on adapter " << adapter;
    return sim.host().adapters.at(adapter).functions.at(0);
}

void InitiatorTest::firmware_target(sim::IscsiInitiator &i, const std::string &name,
                                    const std::vector<std::string> &portals) {
    sim::KnownTarget t;
    t.id = static_cast<uint32_t>(0x100 + i.targets.size());
    t.name = name;
    for (const std::string &p : portals) {
        sim::TargetPortal portal;
        const size_t colon = p.rfind(':');
        in_addr a{};
        inet_pton(AF_INET, p.substr(0, colon).c_str(), &a);
        std::memcpy(portal.address.data(), &a, 4);
        portal.port = static_cast<uint16_t>(std::stoi(p.substr(colon + 1)));
        portal.group_tag = static_cast<uint16_t>(t.portals.size() + 1);
        t.portals.push_back(portal);
    }
    i.targets.push_back(t);
}

void InitiatorTest::held_session(const std::string &name, uint32_t handle) {
    firmware_target(initiator(), name, {"10.4.4.4:3260"});
    sim::Session s;
    s.handle = handle;
    s.target = name;
    s.initiator = initiator().name;
    s.destination = sim::ipv4(10, 4, 4, 4);
    initiator().sessions.push_back(s);
}

Read InitiatorTest::read(const std::string &path) {
    const uint32_t property = tag_at(path);
    EXPECT_NE(property, kNoTag) << path;
    return client_read(holder_of(path), property);
}

uint32_t InitiatorTest::write(const std::string &path, const std::string &value) {
    const uint32_t property = tag_at(path);
    EXPECT_NE(property, kNoTag) << path;
    // The call takes a writable buffer, and its length counts the terminating zero.
    std::string copy = value;
    return TOKA_set_property_val(holder_of(path), static_cast<int32_t>(property), copy.data(),
                                 static_cast<uint32_t>(copy.size() + 1));
}

ActionRun InitiatorTest::act(const std::string &group, const std::string &action,
                             const std::vector<std::string> &params) {
    // An empty text stands for a parameter not given, as a client leaves it.
    return act_at(group, action, params, EmptyParameter::NotGiven);
}

Numbers InitiatorTest::instances_of(const std::string &parent, const char *group) {
    return instances(tag_at(parent), group);
}

}  // namespace toka::test
