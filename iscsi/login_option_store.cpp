/*
 * Keeps the login and CHAP texts of the initiator, the SendTargets portals and the targets in step
 * with comma-separated lines in saved files. The readers and writers first build an Owner, which
 * names the file and the key that pick the lines. A read passes it to load, which copies one
 * record into the property cache; a write passes it to write, which edits lines in the file and
 * leaves the cache to the caller. Reads go through load_once, so an enclosing LoadOnce can answer
 * repeats while the file is unchanged. The last two functions instead fill the tree from a key of
 * three raw texts, one of them creating portals as it goes.
 */
#include "iscsi/login_option_store.h"

#include <cstring>

#include "backend/conversions.h"
#include "backend/toolkit.h"
#include "backend/tree_helpers.h"
#include "engine/log.h"
#include "engine/status.h"
#include "engine/tree.h"
#include "iscsi/file_store.h"
#include "iscsi/file_view.h"
#include "iscsi/login_texts.h"
#include "iscsi/tree_access.h"
#include "schema/constructors_iscsi.h"

using namespace toka::backend;

namespace toka::iscsi {

namespace {

using backend::child_group;
using files::Fields;
using files::File;

// Field positions count from 0, so this is the seventh text of a line.
constexpr size_t kSessionIsid = 6;   // savetgt.txt: empty in a per-target record
constexpr size_t kPersistence = 21;  // savetgt.txt

// Which records of which file belong to an owner.
struct Owner {
    File file = File::LoginOptions;
    std::vector<std::string> key;
    bool last_wins = false;  // the initiator: the last record of its key counts
    // Set for targets: only lines with an empty ISID field count, so records of single sessions
    // under the same target name are neither read nor rewritten.
    bool per_target = false;
    bool matches_nothing = false;  // a target without portals has no record
    bool is_record(const Fields &fields) const {
        if (matches_nothing || !files::matches(fields, key, true)) return false;
        // A line too short to have the ISID field is no per-target record; the size test also
        // guards the index.
        return !per_target || (fields.size() > kSessionIsid && fields[kSessionIsid].empty());
    }
};

bool initiator_owner(toka_node *lhba, Owner &owner) {
    RecordKey key;
    if (!record_key(lhba, key)) return false;
    owner.file = File::LoginOptions;
    owner.key = files::key_texts(key);
    owner.last_wins = true;
    return true;
}

// Address and port are both part of the key, so two portals of one HBA at the same address but on
// different ports have separate records.
bool portal_owner(toka_node *portal, Owner &owner) {
    RecordKey key;
    std::string ip, port;
    toka_node *lhba = portal != nullptr ? enclosing_group(portal->parent, "LogicalHBA") : nullptr;
    if (!record_key(lhba, key) || !read_property(portal, "IPAddress", ip) ||
        !read_property(portal, "PortNumber", port))
        return false;
    owner.file = File::Portals;
    owner.key = files::key_texts(key, {ip, port});
    return true;
}

// The HBA key comes from the direct parent, so the target must hang straight under the node that
// record_key accepts. Portals are not part of the key.
bool target_owner(toka_node *target, Owner &owner) {
    RecordKey key;
    std::string name;
    if (target == nullptr || !record_key(target->parent, key) ||
        !read_property(target, "TargetISCSIName", name))
        return false;
    owner.file = File::Targets;
    owner.key = files::key_texts(key, {name});
    owner.per_target = true;
    return true;
}

// Returns 0 when a record was stored and also when the owner has none; in the second case the
// cache keeps what it held.
uint32_t load(const Owner &owner, toka_node *options) {
    files::KeyLines candidates;
    if (owner.matches_nothing) {
        // A target without portals has no record; its reader reads the file all the same.
        std::string_view text;
        return files::file_text(owner.file, text) != 0 ? 1 : 0;
    }
    if (files::key_lines(owner.file, owner.key, true, candidates) != 0) return 1;
    // A missing file is normal for targets and leaves the cache alone; for the initiator and the
    // portals it is a failure.
    if (!candidates.exists) return owner.file == File::Targets ? 0 : 1;
    // The reader stops at the owner's (first) record, or reads on to the end for the last one; an empty
    // line on the way means the file is not what its writers leave, and only the target reader, which
    // reads line by line, passes over it.
    Fields found;
    size_t at = files::KeyLines::kNone;
    for (const auto &[number, line] : candidates.lines) {
        Fields fields = files::split(line);
        if (!owner.is_record(fields)) continue;
        found = std::move(fields);
        at = number;
        if (!owner.last_wins) break;
    }
    const size_t read_to = owner.last_wins ? files::KeyLines::kNone : at;
    if (owner.file != File::Targets && candidates.first_empty != files::KeyLines::kNone &&
        (read_to == files::KeyLines::kNone || candidates.first_empty < read_to))
        return 1;
    if (at == files::KeyLines::kNone) return 0;
    return store_login_texts(options, login_texts_of(owner.file, found), true) ? 0 : 1;
}

// The owner's record loaded into the cache, or, inside a LoadOnce that has loaded it since the file last
// changed, the cache as that load left it.
template <typename Load>
uint32_t load_once(toka_node *owner, File file, Load &&load) {
    LoadOnce *scope = LoadOnce::covering(owner);
    // A failed result is remembered too: inside the scope the same failure comes back without
    // another try until the change count of the file moves.
    if (scope != nullptr && scope->loaded && scope->changes == files::changes(file)) return scope->result;
    const uint32_t result = load();
    if (scope != nullptr) {
        scope->loaded = true;
        scope->result = result;
        scope->changes = files::changes(file);
    }
    return result;
}

// A value must fit a record; checked before anything is read or opened.
bool values_fit(std::span<const TextValue> pairs) {
    for (const TextValue &pair : pairs) {
        if (!files::field_ok(pair.value)) {
            toka_set_status(toka::status::InvalidValue);
            return false;
        }
    }
    return true;
}

// Edits every line that is_record accepts, not just the one load would pick, so duplicates of a
// key end up with the same new values.
uint32_t write(const Owner &owner, std::span<const TextValue> pairs) {
    return files::rewrite_lines(owner.file, [&](std::string_view line, std::string &replacement) {
        // A cheap test on the raw line comes first; only candidates are split and then checked for
        // the empty ISID field.
        if (owner.matches_nothing || !files::line_matches(line, owner.key, true)) return files::Verdict::Keep;
        Fields changed = files::split(line);
        if (!owner.is_record(changed)) return files::Verdict::Keep;
        for (const TextValue &pair : pairs) {
            const size_t i = login_text_index(pair.name);
            // A name that is no login text is passed over, and the other pairs still apply.
            if (i == kLoginTextCount) continue;
            const size_t f = login_text_field(owner.file, i);
            // A field the line does not reach is skipped rather than added, so a rewrite never
            // changes the number of fields.
            if (f < changed.size()) changed[f] = pair.value;
        }
        // Any write to a per-target record also marks it persistent, whichever text was changed.
        if (owner.per_target && changed.size() > kPersistence) changed[kPersistence] = "True";
        for (size_t i = 0; i < changed.size(); ++i) {
            if (i > 0) replacement += ',';
            replacement += changed[i];
        }
        return files::Verdict::Replace;
    });
}

}  // namespace

uint32_t write_initiator_texts(toka_node *lhba, std::span<const TextValue> pairs) {
    Owner owner;
    if (!values_fit(pairs) || !initiator_owner(lhba, owner)) return 1;
    return write(owner, pairs);
}

uint32_t write_portal_texts(toka_node *portal, std::span<const TextValue> pairs) {
    Owner owner;
    if (!values_fit(pairs) || !portal_owner(portal, owner)) return 1;
    return write(owner, pairs);
}

uint32_t write_target_texts(toka_node *target, std::span<const TextValue> pairs) {
    Owner owner;
    if (!values_fit(pairs) || !target_owner(target, owner)) return 1;
    // The target's saved records are those of its portals; the first one must be readable.
    toka_node *portal = get_first_instance(target, "TargetPortal");
    // Address and port are read only to prove that they can be read; the key stays HBA and target
    // name. Without a portal the rewrite still runs, but keeps every line.
    if (portal != nullptr) {
        std::string ip, port;
        if (!read_property(portal, "TargetIPAddress", ip) || !read_property(portal, "TargetPortNumber", port))
            return 1;
    } else {
        owner.matches_nothing = true;
    }
    return write(owner, pairs);
}

namespace {
// Head of the chain of live LoadOnce scopes, linked through outer_. Scopes must end in the reverse
// order of their start, since each destructor puts back the head its constructor found.
LoadOnce *innermost_load = nullptr;
}  // namespace

// Takes the options group but remembers its parent, because the readers look a scope up by owner.
// A null group gives a scope that covers nothing.
LoadOnce::LoadOnce(toka_node *options)
    : owner(options != nullptr ? options->parent : nullptr), outer_(innermost_load) {
    innermost_load = this;
}

LoadOnce::~LoadOnce() {
    innermost_load = outer_;
}

LoadOnce *LoadOnce::covering(toka_node *owner) {
    if (owner == nullptr) return nullptr;
    // Goes from the innermost scope outwards, so with two scopes on one owner the nearer one
    // answers.
    for (LoadOnce *scope = innermost_load; scope != nullptr; scope = scope->outer_)
        if (scope->owner == owner) return scope;
    return nullptr;
}

}  // namespace toka::iscsi

using namespace toka::iscsi;

namespace {

// The parameter block of a group a start-up loader recreates: the given texts, the rest not given.
void loader_params(action_param_block &params, std::initializer_list<std::string_view> given) {
    std::memset(params, 0, sizeof params);
    // A first byte of 0xFF marks a parameter as not given, which differs from an empty text. All
    // slots get the mark before the given ones overwrite theirs, so there must be no more texts
    // than slots.
    for (auto &slot : params) slot[0] = static_cast<char>(0xFF);
    size_t i = 0;
    for (std::string_view text : given) copy_value(params[i++], text);
}

}  // namespace

extern "C" {

uint32_t TOKA_get_initiator_loginoptions(toka_node *lhba, toka_node *options, toka_node *) {
    return load_once(lhba, File::LoginOptions, [&]() -> uint32_t {
        Owner owner;
        return initiator_owner(lhba, owner) ? load(owner, options) : 1;
    });
}

uint32_t TOKA_get_stploginoptions(toka_node *portal, toka_node *options, toka_node *) {
    return load_once(portal, File::Portals, [&]() -> uint32_t {
        Owner owner;
        return portal_owner(portal, owner) ? load(owner, options) : 1;
    });
}

uint32_t TOKA_get_target_loginoptions(toka_node *target, toka_node *options, toka_node *) {
    return load_once(target, File::Targets, [&]() -> uint32_t {
        Owner owner;
        return target_owner(target, owner) ? load(owner, options) : 1;
    });
}

// Wraps the one name and value as a span of length 1. Only the file changes; the caller updates
// the cache after a 0.
uint32_t TOKA_set_initiator_loginoptions(toka_node *lhba, toka_node *, toka_node *, const char *name,
                                         const char *value) {
    if (name == nullptr || value == nullptr) return 1;
    const TextValue pair{name, value};
    return write_initiator_texts(lhba, {&pair, 1});
}

uint32_t TOKA_set_stploginoptions(toka_node *portal, toka_node *, toka_node *, const char *name,
                                  const char *value) {
    if (name == nullptr || value == nullptr) return 1;
    const TextValue pair{name, value};
    return write_portal_texts(portal, {&pair, 1});
}

uint32_t TOKA_set_target_loginoptions(toka_node *target, toka_node *, toka_node *, const char *name,
                                      const char *value) {
    if (name == nullptr || value == nullptr) return 1;
    const TextValue pair{name, value};
    return write_target_texts(target, {&pair, 1});
}

// Loads the saved record of the key into the cache, or, when none is found, appends a default
// record and caches the same values.
uint32_t TOKA_set_ini_loginopts_prop(toka_node *lhba, char key[3][TOKA_VALUE_LEN]) {
    toka_node *options = toka::backend::child_group(lhba, "InitiatorLoginOptions");
    if (authentication_group(options) == nullptr || key == nullptr) return 1;
    const std::vector<std::string> k{key[0], key[1], key[2]};
    const auto &format = files::format(files::File::LoginOptions);
    std::string text;
    if (files::read_file(format.path, text) == 0) {
        for (std::string_view line : files::lines_of(text)) {
            if (!files::line_matches(line, k, true)) continue;
            const files::Fields fields = files::split(line);
            store_login_texts(options, login_texts_of(files::File::LoginOptions, fields), true);
            TOKA_change_permissions_file(format.path);
            return 0;
        }
    }
    // The order matters twice: these texts follow the three key texts in the new line, giving 15
    // fields, and also go to the cache by position.
    static const LoginTextValues kDefaults = {"Yes", "Yes", "None", "None",       "None",       "",
                                              "",    "",    "",     "Prohibited", "Prohibited", "Prohibited"};
    std::vector<std::string> fields = k;
    fields.insert(fields.end(), kDefaults.begin(), kDefaults.end());
    std::string line;
    // The file comes first, so a record that cannot be built or appended leaves the cache as it
    // was.
    if (files::build_record(fields, line) != 0 || files::append_record(files::File::LoginOptions, line) != 0)
        return 1;
    return store_login_texts(options, kDefaults, true) ? 0 : 1;
}

// Creates one portal for each usable line of the key. A failure part way returns 1 and leaves the
// portals already made in the tree.
uint32_t TOKA_set_stp_loginopts_prop(char key[3][TOKA_VALUE_LEN], toka_node *lhba) {
    if (key == nullptr || lhba == nullptr) return 1;
    const std::vector<std::string> k{key[0], key[1], key[2]};
    std::string text;
    bool exists = false;
    if (files::read_file(files::format(files::File::Portals).path, text, &exists) != 0 || !exists) return 1;
    for (std::string_view line : files::lines_of(text)) {
        if (!files::line_matches(line, k, true)) continue;
        const files::Fields fields = files::split(line);
        // A record whose port is no number is passed over rather than made a portal of port 0.
        uint32_t port = 0;
        // Three key texts, then address, port and MAC address in fields 3 to 5, leave twelve of
        // the 18 for the login texts; a shorter line is passed over.
        if (fields.size() < 18 || !toka::backend::read_number(fields[4].c_str(), 10, &port)) continue;
        toka_node *discovery = toka::backend::child_group(lhba, "Discovery");
        toka_node *action =
            discovery != nullptr ? internal_get_node(discovery, "AddSendTargetPortal", NODE_ACTION) : nullptr;
        if (action == nullptr) return 1;
        action_param_block params;
        // Only the first two parameters, address and port, are given; the MAC address and the
        // login texts are stored once the portal exists.
        loader_params(params, {fields[3], fields[4]});
        toka_node *portal = initialize_SendTargetPortal(discovery, discovery, action, &params);
        if (portal == nullptr) return 1;
        toka_node *options = toka::backend::child_group(portal, "SendTargetPortalLoginOptions");
        if (authentication_group(options) == nullptr) return 1;
        store_text(portal, "IPAddress", fields[3]);
        set_prop_val(portal, "PortNumber", "%u", port);
        store_text(portal, "PortMacAddress", fields[5]);
        store_login_texts(options, login_texts_of(files::File::Portals, fields), true);
    }
    return 0;
}

}  // extern "C"
