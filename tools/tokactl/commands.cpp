/*
 * Runs one tokactl command against the open tag library and turns the outcome into output and an
 * exit code. run_command picks a cmd_ function by the first word; that function resolves its PATH
 * to a tag, calls the library and hands values, notes or refusals to the Reply. The library keeps
 * a single last status which later calls reset, so it is copied straight after the call it belongs
 * to, before a view is built for the answer. Path and argument mistakes are caught before the
 * library is asked to read, write or act, and end in kUsage.
 */
#include "commands.h"

#include <strings.h>

#include <cstring>
#include <ostream>

#include "cli.h"
#include "json_view.h"
#include "make_image.h"
#include "node_view.h"
#include "reply.h"
#include "tag_tree.h"
#include "toka/toka.h"
#include "tree.h"
#include "usage.h"

namespace tokactl {

namespace {

// First byte of a parameter slot the user did not name. It keeps such a slot apart from one given
// as "NAME=", which is zero throughout.
constexpr uint8_t kNotGiven = 0xFF;

// A word of a `do` line that holds '=' may be a parameter with its value, and the value may be a
// secret: such a word is never repeated in a message.
bool may_hold_a_value(const std::string &word) {
    return word.find('=') != std::string::npos;
}

// Looks up a path and checks its kind; kind 0 accepts whatever is found. On false the usage
// message has already been given and *tag is untouched, so callers just return kUsage.
bool resolve_kind(Reply &reply, const std::string &path, uint8_t kind, int32_t *tag) {
    std::string error;
    const std::optional<int32_t> found = resolve(path, &error);
    if (!found) {
        reply.usage(error);
        return false;
    }
    // The wanted kind indexes kNames, so the order of the names has to follow the numbers of the
    // TOKA_KIND_ values. A new kind needs its name here and in describe_text.
    if (kind != 0 && kind_of(*found) != kind) {
        static const char *const kNames[] = {"node", "group", "property", "action", "link"};
        reply.usage("'" + path + "' is not a " + kNames[kind]);
        return false;
    }
    *tag = *found;
    return true;
}

// The call's result is not looked at: if it writes nothing, the answer is 0, the tag describe_text
// shows as ROOT.
uint32_t parent_of(int32_t tag) {
    uint32_t parent = 0;
    TOKA_get_parent_tag(tag, &parent);
    return parent;
}

std::string shown_path(const std::string &path) {
    return path.empty() ? "ROOT" : path;
}

// Fills a parameter block from NAME=VALUE texts: unnamed slots stay "not given".
bool fill_parameters(Reply &reply, const ActionView &action, const std::vector<std::string> &assignments,
                     char block[6][256]) {
    // The size is written out because block is a pointer inside this function, so sizeof would
    // give the size of a pointer. Clearing comes first, since the next line then puts the marker
    // into byte 0 of each slot.
    std::memset(block, 0, 6 * 256);
    for (int i = 0; i < TOKA_PARAM_COUNT; ++i) block[i][0] = static_cast<char>(kNotGiven);
    for (size_t n = 0; n < assignments.size(); ++n) {
        const std::string &a = assignments[n];
        const size_t eq = a.find('=');
        // A word such as "=5" has no name and is refused too. The message gives the word's
        // position, counted from 1, and not its text, which may be a secret.
        if (eq == std::string::npos || eq == 0) {
            reply.usage("parameter " + std::to_string(n + 1) + " is not NAME=VALUE");
            return false;
        }
        const std::string name = a.substr(0, eq);
        // The split is at the first '=', so a value may hold more of them: "A=b=c" sets A to
        // "b=c".
        const std::string value = a.substr(eq + 1);
        int slot = -1;
        // A parameter's place in the action's list is its slot in the block, so the order of
        // action.parameters matters. The second bound keeps the slot inside the block however long
        // that list is.
        for (size_t i = 0; i < action.parameters.size() && i < TOKA_PARAM_COUNT; ++i) {
            if (strcasecmp(action.parameters[i].name.c_str(), name.c_str()) == 0) slot = static_cast<int>(i);
        }
        if (slot < 0) {
            reply.usage("the action has no parameter '" + name + "'");
            return false;
        }
        // The slot needs room for a closing zero: 255 bytes still fit, 256 are refused rather than
        // cut short.
        if (value.size() >= TOKA_VALUE_LEN) {
            reply.usage("the value of '" + name + "' is longer than 255 characters");
            return false;
        }
        // Clears the "not given" marker and whatever an earlier word for the same name left. With
        // "N=abcdef N=xy" the last one wins and the slot holds "xy", not "xycdef".
        std::memset(block[slot], 0, TOKA_VALUE_LEN);
        std::memcpy(block[slot], value.data(), value.size());
    }
    return true;
}

// The action of a group by name: through a link the group's own actions are listed and compared, as
// TOKA_get_node_tag wants a real group.
std::optional<int32_t> action_of(int32_t group, const std::string &name) {
    // Names are compared without regard to case here, as on the other branch, so an action is
    // found the same way through a link. The first match is taken.
    if (is_link(group)) {
        for (uint32_t a : children(group, 3)) {
            if (strcasecmp(name_of(static_cast<int32_t>(a)).c_str(), name.c_str()) == 0) {
                return static_cast<int32_t>(a);
            }
        }
        return std::nullopt;
    }
    uint32_t action = 0;
    // Any nonzero result counts as "no such action"; the caller words the message.
    if (TOKA_get_node_tag(group, name.c_str(), &action, TOKA_KIND_ACTION) != 0) return std::nullopt;
    return static_cast<int32_t>(action);
}

// Prints a node's description as indented lines. The kind comes from the caller, and a number
// above 4 shows as "?" instead of reading past kKinds.
void describe_text(const Output &o, int32_t tag, uint8_t kind) {
    static const char *const kKinds[] = {"?", "group", "property", "action", "link"};
    o.out << (tag == 0 ? "ROOT" : path_of(tag)) << "\n";
    o.out << "  kind: " << kKinds[kind <= 4 ? kind : 0] << (is_link(tag) ? " (through a link)" : "") << "\n";
    if (kind == TOKA_KIND_PROPERTY) {
        const int32_t group = static_cast<int32_t>(parent_of(tag));
        const PropertyView p = view_property(group, tag, is_read_only(group, tag), false);
        o.out << "  description: " << p.description << "\n";
        o.out << "  type: " << type_and_bounds(p.rule.type, p.rule.min, p.rule.max) << "\n";
        if (!p.rule.valid_values.empty()) o.out << "  valid values: " << p.rule.valid_values << "\n";
        o.out << "  access: " << (p.read_only ? "read-only" : "read-write") << "\n";
    } else if (kind == TOKA_KIND_ACTION) {
        const ActionView a = view_action(tag);
        o.out << "  description: " << a.description << "\n";
        o.out << "  parameters: " << a.parameters.size() << "\n";
        for (const ParameterView &p : a.parameters) {
            o.out << "    " << p.name << " (" << (p.mandatory ? "mandatory" : "optional") << ", "
                  << type_and_bounds(p.rule.type, p.rule.min, p.rule.max);
            if (!p.rule.valid_values.empty()) o.out << ", one of " << p.rule.valid_values;
            o.out << ")";
            if (!p.description.empty()) o.out << ": " << p.description;
            o.out << "\n";
        }
    } else {
        // Groups end up here, and so does any kind that is neither property nor action.
        o.out << "  description: " << view_group(tag).description << "\n";
    }
}

}  // namespace

// Returns err itself, so the caller continues on the same line and has to end it.
std::ostream &Output::error() const {
    return err << "tokactl: " << where;
}

// Relies on check_command having accepted the words: words[0], a[0] and a[1] are read without a
// look at how many there are.
int run_command(const Output &o, const std::vector<std::string> &words) {
    const std::string &command = words[0];
    const std::vector<std::string> a(words.begin() + 1, words.end());
    Reply reply(o, words);
    if (command == "tree") return cmd_tree(reply, a);
    if (command == "get") return cmd_get(reply, a[0]);
    if (command == "set") return cmd_set(reply, a[0], a[1]);
    // What follows PATH and ACTION is passed on as assignments; with just those two words the list
    // is empty.
    if (command == "do") return cmd_do(reply, a[0], a[1], std::vector<std::string>(a.begin() + 2, a.end()));
    if (command == "describe") return cmd_describe(reply, a[0]);
    if (command == "refresh") return cmd_refresh(reply, a[0]);
    if (command == "make-image") return cmd_make_image(reply, a);
    // A name not listed above ends here without a message.
    return kUsage;
}

// Code 0 means the call left no status, and then its plain result is shown. The return is kFailed
// in either case, so a caller can return this call directly.
int report_status(const Output &o, const std::string &what, const LastStatus &s, uint32_t result) {
    o.error() << what << " failed: ";
    if (s.code != 0) {
        o.err << "status " << s.code << (s.text.empty() ? "" : ": ") << s.text << "\n";
    } else {
        o.err << "result " << result << "\n";
    }
    return kFailed;
}

// Reads the status at the moment it is called, so no other library call may come between the
// failure and this.
int report_failure(const Output &o, const std::string &what, uint32_t result) {
    return report_status(o, what, last_status(), result);
}

// Goes to err, so that out carries nothing but the command's answer.
void report_note(const Output &o, const LastStatus &s) {
    if (s.code != 0) o.err << "note: status " << s.code << (s.text.empty() ? "" : ": ") << s.text << "\n";
}

void report_information(const Output &o) {
    report_note(o, last_status());
}

int cmd_tree(Reply &reply, const std::vector<std::string> &args) {
    const Output &o = reply.output();
    TreeArgs t;
    // The global options are filled in first, as defaults that parse_tree_args may then overwrite
    // from the command's own words.
    t.depth = o.depth;
    t.details = o.details;
    if (const std::optional<std::string> wrong = parse_tree_args(args, &t)) return reply.usage(*wrong);
    const std::string &path = t.path;
    int32_t tag = 0;
    if (!resolve_kind(reply, path, 0, &tag)) return kUsage;
    const JsonFields fields{true, false};
    switch (kind_of(tag)) {
        case TOKA_KIND_GROUP: {
            const TreeNode tree = walk_tree(tag, t.depth);
            if (reply.json()) {
                reply.node(to_json(tree, fields));
            } else {
                print_tree_text(o.out, tree, t.details);
            }
            return kOk;
        }
        case TOKA_KIND_PROPERTY: {
            const int32_t group = static_cast<int32_t>(parent_of(tag));
            // The one view here built with true as its last argument: the document shows the value
            // the view brings along, while cmd_get puts in the value it has read itself.
            const PropertyView p = view_property(group, tag, is_read_only(group, tag), true);
            if (reply.json()) {
                reply.node(to_json(p, fields));
            } else {
                print_property_line(o.out, p, t.details, 0);
            }
            return kOk;
        }
        // Whatever is neither group nor property is shown as an action.
        default: {
            const ActionView a = view_action(tag);
            if (reply.json()) {
                reply.node(to_json(a, fields));
            } else {
                print_action_line(o.out, a, t.details, 0);
            }
            return kOk;
        }
    }
}

int cmd_get(Reply &reply, const std::string &path) {
    int32_t tag = 0;
    if (!resolve_kind(reply, path, TOKA_KIND_PROPERTY, &tag)) return kUsage;
    const int32_t group = static_cast<int32_t>(parent_of(tag));
    char value[TOKA_VALUE_LEN] = {};
    const uint32_t result = TOKA_get_property_val(static_cast<uint32_t>(group), tag, value, sizeof value);
    if (result != 0) return reply.refused("reading '" + path + "'", last_status(), result);
    // The read's own status is told before any further call resets it.
    const LastStatus information = last_status();
    if (reply.json()) {
        PropertyView p = view_property(group, tag, is_read_only(group, tag), false);
        // strnlen ends the text at its first zero, so the buffer's padding stays out of the
        // document, and it stops at the buffer's end if there is no zero.
        p.value = std::string(value, strnlen(value, sizeof value));
        reply.node(to_json(p, {true, false}));
    } else {
        reply.output().out << value << "\n";
    }
    reply.note(information);
    return kOk;
}

int cmd_set(Reply &reply, const std::string &path, const std::string &value) {
    int32_t tag = 0;
    if (!resolve_kind(reply, path, TOKA_KIND_PROPERTY, &tag)) return kUsage;
    // Checked before the copy below, which has no bound of its own. The zeroed buffer then still
    // ends in a zero at the longest length, 255.
    if (value.size() >= TOKA_VALUE_LEN) return reply.usage("the value is longer than 255 characters");
    char buffer[TOKA_VALUE_LEN] = {};
    std::memcpy(buffer, value.data(), value.size());
    const int32_t group = static_cast<int32_t>(parent_of(tag));
    const uint32_t result = TOKA_set_property_val(static_cast<uint32_t>(group), tag, buffer, sizeof buffer);
    if (result != 0) {
        // Copied before view_property makes calls of its own; both the refusal and the rule shown
        // after it depend on this status.
        const LastStatus status = last_status();
        reply.refused("writing '" + path + "'", status, result);
        const PropertyView p = view_property(group, tag, false, false);
        // The accepted values are added only when the status yields a rule; other refusals stand
        // alone. The exit code is kFailed either way.
        if (const std::optional<ValueRule> rule = rule_as_refused(p.rule, status, ""))
            reply.takes("'" + path + "'", *rule);
        return kFailed;
    }
    reply.done(last_status());
    return kOk;
}

int cmd_do(Reply &reply, const std::string &path, const std::string &action_name,
           const std::vector<std::string> &assignments) {
    int32_t group = 0;
    if (!resolve_kind(reply, path, TOKA_KIND_GROUP, &group)) return kUsage;
    const std::optional<int32_t> action = action_of(group, action_name);
    if (!action) {
        const std::string shown = shown_path(path);
        // A '=' here suggests that ACTION was left out and a parameter took its place, so the
        // message explains the order and leaves the word out.
        if (may_hold_a_value(action_name))
            return reply.usage(
                "'" + shown +
                "' has no action by that name; the ACTION comes before its NAME=VALUE parameters");
        return reply.usage("'" + shown + "' has no action '" + action_name + "'");
    }
    const ActionView view = view_action(*action);
    char block[6][256];
    if (!fill_parameters(reply, view, assignments, block)) return kUsage;
    // Static, so the array stays off the stack, but it is shared by successive calls in a batch.
    // It must be cleared each time, or tags of an earlier action would be reported again.
    static uint32_t new_tags[TOKA_NEW_TAGS_CAPACITY];
    std::memset(new_tags, 0, sizeof new_tags);
    const uint32_t result = TOKA_do_action(static_cast<uint32_t>(group), *action, block, new_tags);
    const LastStatus status = last_status();
    // The list ends at the first 0 or at the capacity. It is gone through before the result is
    // checked, so nodes made by an action that then failed are reported too.
    for (size_t i = 0; i < TOKA_NEW_TAGS_CAPACITY && new_tags[i] != 0; ++i)
        reply.created(static_cast<int32_t>(new_tags[i]));
    if (result != 0) {
        reply.refused("action '" + action_name + "'", status, result);
        // The status text is searched for the parameter it names; without one, just the refusal is
        // told.
        if (const std::optional<ParameterView> p = parameter_named_by(view, status.text)) {
            if (const std::optional<ValueRule> rule = rule_as_refused(p->rule, status, p->name + ": "))
                reply.takes("parameter '" + p->name + "'", *rule, p->name);
        }
        return kFailed;
    }
    reply.done(status);
    return kOk;
}

int cmd_describe(Reply &reply, const std::string &path) {
    int32_t tag = 0;
    if (!resolve_kind(reply, path, 0, &tag)) return kUsage;
    node_desc_info info{};
    if (TOKA_get_node_description(tag, &info) != 0)
        return reply.refused("describing '" + path + "'", last_status(), 1);
    if (!reply.json()) {
        describe_text(reply.output(), tag, info.kind);
        return kOk;
    }
    // Descriptions without values: describing a property does not report what it currently holds.
    const JsonFields fields{false, true};
    if (info.kind == TOKA_KIND_PROPERTY) {
        const int32_t group = static_cast<int32_t>(parent_of(tag));
        reply.node(to_json(view_property(group, tag, is_read_only(group, tag), false), fields));
    } else if (info.kind == TOKA_KIND_ACTION) {
        reply.node(to_json(view_action(tag), fields));
    } else {
        reply.node(to_json(view_group(tag), fields));
    }
    return kOk;
}

int cmd_refresh(Reply &reply, const std::string &path) {
    int32_t tag = 0;
    // A property or action path is a usage error here; the exit code after the refresh is kOk
    // whatever status it left.
    if (!resolve_kind(reply, path, TOKA_KIND_GROUP, &tag)) return kUsage;
    TOKA_refresh_group(tag);
    // The refresh always returns 0; a callback that failed leaves its status.
    reply.done(last_status());
    return kOk;
}

}  // namespace tokactl
