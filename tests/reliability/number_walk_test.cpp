// Every integer a client writes, in every form the engine's check takes it in: the walk finds every
// writable integer property and every integer action parameter of a simulated host's tree, picks a
// number the value takes, and gives it once as plain decimal and then as " N", "+N", "0xN" and "0N"
// (octal), each on a fresh host. It gives them twice: through the tag API, whose check hands the
// handler the text it accepted, and through a hierarchy restore, which hands the handler the saved
// text unchecked. Every form must end exactly where the decimal text ends (the tree with its stored
// values, the files under the host root, the simulated adapters, the commands sent, the value read
// back, also by the next run), or be refused with a status and leave nothing behind: a form the
// handler reads as another number never succeeds.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/log.h"
#include "engine/node.h"
#include "engine/status.h"
#include "engine/tree.h"
#include "engine/validators.h"
#include "host/host.h"
#include "sim/sim.h"
#include "support/fixture.h"
#include "support/host_testing.h"
#include "support/state_snapshot.h"
#include "support/tree_helpers.h"
#include "toka/engine.h"
#include "toka/toka.h"

namespace toka::test {
namespace {

constexpr char kArrangedTarget[] = "iqn.2001-05.com.example:walked";
// A string parameter long enough for it is given as an iSCSI name, the one long text actions insist on.
constexpr char kLongText[] = "iqn.2001-05.com.example:walk";
constexpr char kAddress[] = "10.4.4.4";
constexpr int kShards = 6;

// A number a client gives: a writable integer property (slot -1) or an action's integer parameter.
struct Site {
    std::string group;  // path of display names below ROOT
    std::string name;   // the property, or the action
    int slot = -1;
    int32_t min = 0, max = 0;
    param_info params{};  // the action's parameters
    // The action's other optional integer parameters are given too (some actions want them together).
    bool optional_numbers = false;
    std::string where() const {
        return group + "/" + name + (slot < 0 ? std::string() : " " + std::string(params.params[slot].name));
    }
};

enum class Road { Client, Restore };

struct Outcome {
    uint32_t result = 0;  // the client call's; a restore has none
    Status status;
    std::vector<std::string> sent;  // every firmware command, its subsystem, opcode and payload
    StateSnapshot before, after;
    std::optional<std::string> read, next_read;  // a property's value after the try, and in the next run
};

std::string fresh_root() {
    const std::string pattern_base = (host_roots_directory() / "toka-number-walk-XXXXXX").string();
    std::string pattern = pattern_base;
    if (mkdtemp(pattern.data()) == nullptr) return {};
    for (const char *dir : {"/tmp", "/scratch"}) ::mkdir((pattern + dir).c_str(), 0755);
    return pattern;
}

std::string hex_of(const std::vector<uint8_t> &bytes) {
    std::string out;
    char b[3];
    for (uint8_t v : bytes) {
        std::snprintf(b, sizeof b, "%02x", v);
        out += b;
    }
    return out;
}

// The simulated host every run starts from: a scenario whose first iSCSI function reaches a target with
// one logical unit, to which the client adds the target and a SendTargets portal, so that the groups
// those make (targets, portals, sessions, LUNs) carry their numbers too.
class Host {
  public:
    explicit Host(std::string scenario) : scenario_(std::move(scenario)) {}

    // Runs `body` on a fresh host with the library open; false when the host did not come up.
    bool run(const std::function<void(sim::Simulator &)> &body) {
        const int32_t baseline = toka_counter;
        const std::string previous_root = host::root();
        const std::string root = fresh_root();
        host::set_root(root);
        bool up = false;
        {
            sim::Simulator sim;
            host::testing::FixedClock clock;
            up = sim.load(scenario_);
            for (sim::Adapter &a : sim.host().adapters)
                for (sim::Function &f : a.functions)
                    if (f.kind == sim::Kind::Iscsi)
                        f.scsi.by_name[kArrangedTarget].units.push_back({sim::lun_entry(0)});
            sim.install();
            host::install({&host::files(), &host::devices(), &host::commands(), &clock});
            up = up && TOKA_init() == 0 && arrange();
            if (up) body(sim);
            while (toka_client_count() > 0) TOKA_exit();
            toka_close_log();
            host::install({&host::files(), &host::devices(), &host::commands(), nullptr});
            sim.uninstall();
        }
        host::set_root(previous_root);
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
        EXPECT_EQ(toka_counter, baseline) << scenario_ << ": heap blocks outlived the teardown";
        return up;
    }

    const std::string &scenario() const { return scenario_; }

  private:
    static bool arrange() {
        const std::string lhba = "Quilmar0/iSCSIPhysicalHBA0/LogicalHBA0";
        return act_at(lhba, "AddTarget", {kArrangedTarget, kAddress}).result == 0 &&
               act_at(lhba + "/Discovery", "AddSendTargetPortal", {"10.9.9.9", "3260"}).result == 0;
    }

    std::string scenario_;
};

// ---- finding the sites ----------------------------------------------------------------------------

std::string name_of(uint32_t tag) {
    char name[TOKA_NAME_LEN] = {};
    display_name(get_node(static_cast<int32_t>(tag)), name);
    return name;
}

void find_sites(uint32_t group, const std::string &path, std::vector<Site> &out) {
    const toka_node *g = get_node(static_cast<int32_t>(group));
    for (uint32_t tag : child_tags(group, 7)) {
        const std::optional<node_desc_info> d = description_of(tag);
        if (!d || d->value_type != TOKA_TYPE_INTEGER ||
            get_node(static_cast<int32_t>(tag))->kind == NODE_LINK)
            continue;
        out.push_back({path, name_of(tag), -1, d->min, d->max});
    }
    for (uint32_t tag : child_tags(group, 3)) {
        const toka_node *a = get_node(static_cast<int32_t>(tag));
        if (a->kind != NODE_ACTION || a->parent != g) continue;
        const std::optional<param_info> info = params_of(tag);
        if (!info) continue;
        for (int i = 0; i < info->count && i < TOKA_PARAM_COUNT; ++i) {
            const action_param &p = info->params[i];
            if (p.value_type == TOKA_TYPE_INTEGER)
                out.push_back({path, name_of(tag), i, p.min, p.max, *info});
        }
    }
    for (uint32_t tag : child_tags(group, 1)) {
        if (get_node(static_cast<int32_t>(tag))->kind != NODE_GROUP) continue;
        find_sites(tag, path.empty() ? name_of(tag) : path + "/" + name_of(tag), out);
    }
}

// ---- giving a number --------------------------------------------------------------------------------

std::string first_item(const char *list) {
    const std::string all = list;
    return all.substr(0, all.find(','));
}

// What the walk gives a parameter it does not try: a value of its kind; an optional one is left out.
std::string filler(const action_param &p) {
    switch (p.value_type) {
        case TOKA_TYPE_INTEGER:
            return std::to_string(p.min);
        case TOKA_TYPE_IPV4:
            return kAddress;
        case TOKA_TYPE_MASK:
            return "255.255.255.0";
        case TOKA_TYPE_LIST:
            return first_item(p.valid_values);
        default: {
            const int32_t length = p.min > 1 ? p.min : 1;
            if (p.max >= static_cast<int32_t>(sizeof kLongText) - 1 &&
                length < static_cast<int32_t>(sizeof kLongText))
                return kLongText;
            return std::string(static_cast<size_t>(length), '1');
        }
    }
}

std::vector<std::string> block_for(const Site &s, const std::string &text) {
    std::vector<std::string> params;
    for (int i = 0; i < s.params.count && i < TOKA_PARAM_COUNT; ++i) {
        const action_param &p = s.params.params[i];
        const bool given = p.mandatory != 0 || (s.optional_numbers && p.value_type == TOKA_TYPE_INTEGER);
        params.push_back(i == s.slot ? text : given ? filler(p) : kNotGiven);
    }
    return params;
}

void give_through_client(const Site &s, const std::string &text, Outcome &o) {
    if (s.slot < 0) {
        const uint32_t group = tag_at(s.group);
        const uint32_t property = tag_at(s.group + "/" + s.name);
        char value[TOKA_VALUE_LEN] = {};
        std::snprintf(value, sizeof value, "%s", text.c_str());
        o.result = TOKA_set_property_val(group, static_cast<int32_t>(property), value, sizeof value);
    } else {
        o.result = act_at(s.group, s.name, block_for(s, text), EmptyParameter::NotGiven).result;
    }
}

void give_through_restore(const Site &s, const std::string &text, Outcome &o) {
    std::string record;
    if (s.slot < 0) {
        record = "PROPERTY|ROOT/" + s.group + "/" + s.name + "|" + text + "\n";
    } else {
        record = "GROUP||ROOT/" + s.group + "|ROOT/" + s.group + "/" + s.name;
        for (const std::string &p : block_for(s, text)) record += "|" + (p == kNotGiven ? std::string() : p);
        record += "\n";
    }
    FILE *stream = fmemopen(record.data(), record.size(), "r");
    ASSERT_NE(stream, nullptr);
    toka_reset_last_status();
    restore_hm(stream);
    std::fclose(stream);
    o.result = 0;
}

std::optional<std::string> read_property_of(const Site &s) {
    if (s.slot >= 0) return std::nullopt;
    const uint32_t group = tag_at(s.group);
    const uint32_t property = tag_at(s.group + "/" + s.name);
    char value[TOKA_VALUE_LEN] = {};
    if (TOKA_get_property_val(group, static_cast<int32_t>(property), value, sizeof value) != 0)
        return "(read failed)";
    return std::string(value);
}

Outcome give(Host &host, const Site &s, const std::string &text, Road road) {
    Outcome o;
    const bool up = host.run([&](sim::Simulator &sim) {
        o.before = take_snapshot(sim);
        sim.clear_journal();
        if (road == Road::Client)
            give_through_client(s, text, o);
        else
            give_through_restore(s, text, o);
        o.status = last_status();
        for (const sim::JournalEntry &e : sim.commands())
            o.sent.push_back(std::to_string(e.header.subsystem) + "/" + std::to_string(e.header.opcode) +
                             " " + hex_of(e.payload));
        o.after = take_snapshot(sim);
        o.read = read_property_of(s);
        if (s.slot < 0) {
            // The next run on the same host: the files and the adapters as this one left them.
            while (toka_client_count() > 0) TOKA_exit();
            if (TOKA_init() == 0) o.next_read = read_property_of(s);
        }
    });
    EXPECT_TRUE(up) << host.scenario() << ": the host did not come up";
    return o;
}

// ---- judging -------------------------------------------------------------------------------------

std::string octal(int64_t v) {
    std::ostringstream o;
    o << std::oct << v;
    return o.str();
}

std::string hexadecimal(int64_t v) {
    std::ostringstream o;
    o << std::hex << v;
    return o.str();
}

// The texts the walk gives for a number besides its plain decimal form.
std::vector<std::string> forms_of(int32_t n) {
    const int64_t magnitude = n < 0 ? -static_cast<int64_t>(n) : n;
    const std::string sign = n < 0 ? "-" : "";
    return {" " + std::to_string(n), (n < 0 ? "-" : "+") + std::to_string(magnitude),
            sign + "0x" + hexadecimal(magnitude), sign + "0" + octal(magnitude)};
}

// The numbers tried first for a site, as far as its range goes: ones whose forms differ from their
// decimal digits come first.
std::vector<int32_t> candidates(const Site &s) {
    const int64_t lo = s.min, hi = s.max;
    std::vector<int32_t> out;
    for (int64_t v : {lo + 9, lo + (hi - lo) / 2, hi, lo + 1, lo}) {
        if (v < lo || v > hi) continue;
        if (std::find(out.begin(), out.end(), static_cast<int32_t>(v)) == out.end())
            out.push_back(static_cast<int32_t>(v));
    }
    return out;
}

std::string difference(const Outcome &expected, const Outcome &actual, Road road) {
    if (road == Road::Client && expected.result != actual.result)
        return "result " + std::to_string(actual.result) + " instead of " + std::to_string(expected.result);
    if (expected.status.code != actual.status.code)
        return "status " + std::to_string(actual.status.code) + " \"" + actual.status.text +
               "\" instead of " + std::to_string(expected.status.code);
    for (size_t i = 0; i < expected.sent.size() || i < actual.sent.size(); ++i) {
        const std::string e = i < expected.sent.size() ? expected.sent[i] : "(nothing)";
        const std::string a = i < actual.sent.size() ? actual.sent[i] : "(nothing)";
        if (e == a) continue;
        size_t at = 0;
        while (at < e.size() && at < a.size() && e[at] == a[at]) ++at;
        const size_t from = at > 16 ? at - 16 : 0;
        return "command " + std::to_string(i + 1) + " sent as ..." + a.substr(from, 48) + " instead of ..." +
               e.substr(from, 48);
    }
    const std::string state = first_difference(expected.after, actual.after);
    if (!state.empty()) return state;
    if (expected.read != actual.read)
        return "reads back " + actual.read.value_or("") + " instead of " + expected.read.value_or("");
    if (expected.next_read != actual.next_read)
        return "the next run reads " + actual.next_read.value_or("") + " instead of " +
               expected.next_read.value_or("");
    return "";
}

bool refused(const Outcome &o, Road road) {
    return (road == Road::Restore || o.result != 0) && o.status.code != 0;
}

struct Tally {
    int sites = 0, tries = 0, same = 0, refused = 0, wrong = 0;
};

// One site: the first candidate whose decimal text succeeds is the number of its forms (the first
// candidate when none does, whose forms must then end as its refusal ends); an action refused with its
// other optional integers left out is tried once more with them given.
void walk_site(Host &host, Site s, Tally &tally) {
    ++tally.sites;
    std::optional<int32_t> chosen;
    Outcome reference;
    for (int32_t n : candidates(s)) {
        Outcome o = give(host, s, std::to_string(n), Road::Client);
        if (!chosen || (o.result == 0 && reference.result != 0)) {
            chosen = n;
            reference = std::move(o);
        }
        if (reference.result == 0) break;
    }
    if (!chosen) return;
    if (reference.result != 0 && s.slot >= 0) {
        s.optional_numbers = true;
        Outcome o = give(host, s, std::to_string(*chosen), Road::Client);
        if (o.result == 0)
            reference = std::move(o);
        else
            s.optional_numbers = false;
    }
    const int32_t n = *chosen;
    // A property its adapter lacks reads "N/A" whatever it is given, as a write to it succeeds.
    if (s.slot < 0 && reference.result == 0 && reference.read != "N/A") {
        EXPECT_EQ(reference.read, std::to_string(n)) << s.where() << ": " << n << " does not read back";
    }
    for (Road road : {Road::Client, Road::Restore}) {
        const Outcome expected = road == Road::Client ? reference : give(host, s, std::to_string(n), road);
        for (const std::string &text : forms_of(n)) {
            if (road == Road::Client && toka_validate_val_integer(text.c_str(), s.min, s.max) != 0) continue;
            ++tally.tries;
            const Outcome o = give(host, s, text, road);
            const std::string d = difference(expected, o, road);
            if (d.empty()) {
                ++tally.same;
                continue;
            }
            const std::string left = first_difference(o.before, o.after);
            if (refused(o, road) && left.empty()) {
                ++tally.refused;
                continue;
            }
            ++tally.wrong;
            ADD_FAILURE() << host.scenario() << " " << s.where() << " '" << text << "' "
                          << (road == Road::Client ? "by the client" : "by a restore") << " against " << n
                          << ": " << d
                          << (refused(o, road) ? "; refused, but left behind: " + left : std::string());
        }
    }
}

struct Walk {
    const char *scenario;
    int shard;
};

void PrintTo(const Walk &w, std::ostream *out) {
    *out << w.scenario << " shard " << w.shard;
}

class NumberWalk : public ::testing::TestWithParam<Walk> {};

TEST_P(NumberWalk, EveryFormEndsAsItsNumberOrIsRefused) {
    Host host(GetParam().scenario);
    std::vector<Site> sites;
    ASSERT_TRUE(host.run([&](sim::Simulator &) { find_sites(tag_at(""), "", sites); }));
    ASSERT_FALSE(sites.empty());
    Tally tally;
    for (size_t i = static_cast<size_t>(GetParam().shard); i < sites.size(); i += kShards)
        walk_site(host, sites[i], tally);
    std::printf("%s shard %d: %d sites, %d tries: %d as their number, %d refused, %d otherwise\n",
                GetParam().scenario, GetParam().shard, tally.sites, tally.tries, tally.same, tally.refused,
                tally.wrong);
}

std::vector<Walk> walks() {
    std::vector<Walk> out;
    for (const char *scenario : {"ferrox", "qm3", "qm2", "ferrox-sriov"})
        for (int shard = 0; shard < kShards; ++shard) out.push_back({scenario, shard});
    return out;
}

std::string walk_name(const ::testing::TestParamInfo<Walk> &info) {
    std::string name = std::string(info.param.scenario) + "_" + std::to_string(info.param.shard);
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Trees, NumberWalk, ::testing::ValuesIn(walks()), walk_name);

}  // namespace
}  // namespace toka::test
