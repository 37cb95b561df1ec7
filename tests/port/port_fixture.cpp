/*
 * Starts the library on a simulated host for the port suites and talks to it as a client, with
 * paths turned into tags. Host set-up changes the model first, writes its files next and installs
 * devices and clock last; restart repeats the change, the write and the start within a test. Both
 * ways end by clearing the journal, so a test counts only its own commands. The free functions at
 * the end alter the model alone, so a start-up sees their work only if they run before it.
 */
#include "port/port_fixture.h"

#include <cstring>

#include "support/fixture.h"

namespace toka::test {

void PortTest::install_host() {
    SimTest::install_host();
    prepare(sim.host());
    sim.write_host_files();
    host::install({&host::files(), &sim, &host::commands(), &clock});
}

void PortTest::SetUp() {
    SimTest::SetUp();
    sim.clear_journal();
}

void PortTest::TearDown() {
    SimTest::TearDown();
    vm_flag = 0;  // set by a test or by a start-up on a virtual function, for the life of the process
}

void PortTest::restart(const std::string &scenario, const std::function<void(sim::Host &)> &change) {
    while (toka_client_count() > 0) TOKA_exit();
    // Cleared before the change runs, so that a change may set it again and the start-up then sees
    // it.
    vm_flag = 0;
    ASSERT_TRUE(sim.load(scenario)) << scenario;
    if (change) change(sim.host());
    sim.write_host_files();
    ASSERT_EQ(TOKA_init(), 0u);
    sim.clear_journal();
}

Read PortTest::get(const std::string &path) {
    // "A/B/C" gives the group "A/B" and the property "A/B/C", as the client call wants both tags;
    // a path therefore needs a slash.
    const size_t slash = path.rfind('/');
    return client_read(static_cast<uint32_t>(find_tag(path.substr(0, slash))),
                       static_cast<uint32_t>(find_tag(path)));
}

uint32_t PortTest::set(const std::string &path, const std::string &value) {
    const size_t slash = path.rfind('/');
    char text[256] = {};
    // Values over 255 characters are cut here, and the length passed on leaves out the closing
    // zero.
    snprintf(text, sizeof text, "%s", value.c_str());
    return TOKA_set_property_val(static_cast<uint32_t>(find_tag(path.substr(0, slash))), find_tag(path), text,
                                 static_cast<uint32_t>(strlen(text)));
}

ActionRun PortTest::act(const std::string &group, const std::string &action,
                        const std::vector<std::string> &params) {
    return run_action(static_cast<uint32_t>(find_tag(group)),
                      static_cast<uint32_t>(find_tag(group + "/" + action)), params);
}

uint32_t PortTest::refresh(const std::string &group) {
    return TOKA_refresh_group(find_tag(group));
}

std::string PortTest::stored(const std::string &path) {
    return stored_value(path).value_or("<missing>");
}

std::vector<uint8_t> PortTest::last_payload(uint8_t subsystem, uint8_t opcode) const {
    const auto all = sim.commands(subsystem, opcode);
    return all.empty() ? std::vector<uint8_t>{} : all.back().payload;
}

}  // namespace toka::test

namespace toka::test {

void add_port_function(sim::Host &host, size_t adapter, uint8_t port) {
    sim::Adapter &a = host.adapters[adapter];
    int next_device = 0;
    uint8_t next_function = 0;
    const sim::Function *model = nullptr;
    // Device numbers are unique over all adapters, function numbers only within one: with 1 as the
    // highest device so far, the new one gets 2 and the name "vmhba34".
    for (const sim::Adapter &other : host.adapters)
        for (const sim::Function &f : other.functions)
            if (f.iscsi_device >= next_device) next_device = f.iscsi_device + 1;
    for (const sim::Function &f : a.functions) {
        if (f.function >= next_function) next_function = static_cast<uint8_t>(f.function + 1);
        if (model == nullptr && f.kind == sim::Kind::Iscsi) model = &f;
    }
    // The adapter must already have an iSCSI function to copy. The copy is made before push_back,
    // which can move the functions that model points into.
    sim::Function f = *model;
    f.port = port;
    f.function = next_function;
    f.iscsi_device = next_device;
    f.hba_name = "vmhba" + std::to_string(32 + next_device);
    f.mac = f.permanent_mac = sim::function_mac(a, f.function);
    a.functions.push_back(f);
}

void set_link_speed(sim::Host &host, size_t adapter, uint8_t port, uint8_t code) {
    for (sim::Function &f : host.adapters[adapter].functions)
        if (f.port == port) {
            f.net.link.physical_speed = code;
            f.net.link.active_port = 3;
        }
}

}  // namespace toka::test
