/*
 * Implements the fixture's start-up and its client calls. A test calls start first; get, set and
 * act then turn paths into tags, call the tag API with 256-byte buffers and pass the result to
 * with_status, which adds the last status.
 */
#include "adapter/adapter_test.h"

#include <cstring>

#include "backend/addressing.h"
#include "toka/toka.h"

namespace toka::test {

namespace {

// The API call is this function's argument, so it has finished before the last status is read.
Outcome with_status(uint32_t result) {
    Outcome o;
    o.result = result;
    const Status s = last_status();
    o.status = s.code;
    o.text = s.text;
    return o;
}

std::string parent_path(const std::string &path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

void AdapterTest::TearDown() {
    SimTest::TearDown();
    vm_flag = 0;  // a virtual-function start-up sets it for the life of the process
}

// The host is changed before its files are written and the library starts, so start-up sees the
// change; clearing the journal last drops start-up's own commands.
void AdapterTest::start(const std::string &scenario, const std::function<void(sim::Host &)> &prepare) {
    ASSERT_TRUE(sim.load(scenario)) << scenario;
    if (prepare) prepare(sim.host());
    sim.write_host_files();
    init();
    sim.clear_journal();
}

Outcome AdapterTest::get(const std::string &property) {
    const int32_t g = find_tag(parent_path(property)), p = find_tag(property);
    EXPECT_GE(p, 0) << property;
    // The filler shows up in the outcome if the call leaves the buffer untouched.
    char value[256] = "junk";
    Outcome o = with_status(TOKA_get_property_val(static_cast<uint32_t>(g), p, value, sizeof value));
    o.value = value;
    return o;
}

Outcome AdapterTest::set(const std::string &property, const std::string &value) {
    const int32_t g = find_tag(parent_path(property)), p = find_tag(property);
    EXPECT_GE(p, 0) << property;
    char text[256] = {};
    snprintf(text, sizeof text, "%s", value.c_str());
    return with_status(TOKA_set_property_val(static_cast<uint32_t>(g), p, text, sizeof text));
}

Outcome AdapterTest::act(const std::string &group, const std::string &action,
                         const std::vector<std::string> &params) {
    const int32_t g = find_tag(group), a = find_tag(group + "/" + action);
    EXPECT_GE(a, 0) << group << "/" << action;
    char slots[6][256];
    std::memset(slots, 0xFF, sizeof slots);
    // An empty string still writes its terminator, so it differs from a slot not given.
    for (size_t i = 0; i < params.size() && i < 6; ++i) snprintf(slots[i], 256, "%s", params[i].c_str());
    return with_status(TOKA_do_action(static_cast<uint32_t>(g), a, slots, nullptr));
}

std::string AdapterTest::stored(const std::string &property) {
    return stored_value(property).value_or("<missing>");
}

}  // namespace toka::test
