#include "commands.h"

#include <strings.h>

#include <cstring>
#include <ostream>

#include "cli.h"
#include "tag_tree.h"
#include "toka/toka.h"
#include "valid_values.h"

namespace tokactl {

namespace {

constexpr uint8_t kNotGiven = 0xFF;

std::string indent(int depth) {
    return std::string(static_cast<size_t>(depth) * 2, ' ');
}

bool resolve_kind(const Output &o, const std::string &path, uint8_t kind, int32_t *tag) {
    std::string error;
    const std::optional<int32_t> found = resolve(path, &error);
    if (!found) {
        o.err << "tokactl: " << error << "\n";
        return false;
    }
    if (kind != 0 && kind_of(*found) != kind) {
        static const char *const kNames[] = {"node", "group", "property", "action", "link"};
        o.err << "tokactl: '" << path << "' is not a " << kNames[kind] << "\n";
        return false;
    }
    *tag = *found;
    return true;
}

uint32_t parent_of(int32_t tag) {
    uint32_t parent = 0;
    TOKA_get_parent_tag(tag, &parent);
    return parent;
}

bool is_read_only(int32_t group, int32_t property) {
    for (uint32_t t : children(group, 5)) {
        if (static_cast<int32_t>(t) == property) return true;
    }
    return false;
}

std::string parameter_signature(const action_param &p, bool details) {
    std::string text = p.name;
    if (details) {
        text += ": " + type_and_bounds(p.value_type, p.min, p.max);
        if (p.valid_values[0] != '\0') text += " {" + std::string(p.valid_values) + "}";
    }
    return p.mandatory ? text : "[" + text + "]";
}

std::string action_signature(int32_t action, bool details) {
    param_info info{};
    std::string text = name_of(action) + "(";
    if (TOKA_get_param_info(action, &info) == 0) {
        for (int32_t i = 0; i < info.count && i < TOKA_PARAM_COUNT; ++i) {
            text += (i > 0 ? ", " : "") + parameter_signature(info.params[i], details);
        }
    }
    return text + ")";
}

// A global action stands under ROOT and is listed with every group's actions; it is shown at ROOT.
bool shown_elsewhere(int32_t group, int32_t action) {
    return group != 0 && parent_of(action) == 0;
}

void print_property(const Output &o, int32_t group, int32_t property, int depth) {
    char value[TOKA_VALUE_LEN] = {};
    const uint32_t result =
        TOKA_get_property_val(static_cast<uint32_t>(group), property, value, sizeof value);
    o.out << indent(depth) << name_of(property) << " = ";
    if (result == 0) {
        o.out << value;
    } else {
        const LastStatus s = last_status();
        o.out << "<unreadable: status " << (s.code != 0 ? s.code : result) << (s.text.empty() ? "" : ": ")
              << s.text << ">";
    }
    o.out << "  [" << (is_read_only(group, property) ? "RO" : "RW");
    if (o.details) {
        node_desc_info info{};
        if (TOKA_get_node_description(property, &info) == 0) {
            o.out << ", " << type_and_bounds(info.value_type, info.min, info.max);
        }
        const std::string valid = property_valid_values(property);
        if (!valid.empty()) o.out << " {" << valid << "}";
    }
    o.out << "]" << (is_link(property) ? "  (link)" : "") << "\n";
}

void print_group(const Output &o, int32_t group, int depth) {
    for (uint32_t p : children(group, 2)) print_property(o, group, static_cast<int32_t>(p), depth);
    for (uint32_t a : children(group, 3)) {
        const auto action = static_cast<int32_t>(a);
        if (shown_elsewhere(group, action)) continue;
        o.out << indent(depth) << action_signature(action, o.details) << (is_link(action) ? "  (link)" : "")
              << "\n";
    }
    for (uint32_t g : children(group, 1)) {
        const auto child = static_cast<int32_t>(g);
        if (is_link(child)) {
            // Not walked: a link may lead back up the tree.
            o.out << indent(depth) << name_of(child) << "/  (link)\n";
            continue;
        }
        o.out << indent(depth) << name_of(child) << "/\n";
        print_group(o, child, depth + 1);
    }
}

// Fills a parameter block from NAME=VALUE texts: unnamed slots stay "not given".
bool fill_parameters(const Output &o, int32_t action, const std::vector<std::string> &assignments,
                     char block[6][256]) {
    param_info info{};
    if (TOKA_get_param_info(action, &info) != 0) {
        report_failure(o, "reading the parameters", 1);
        return false;
    }
    std::memset(block, 0, 6 * 256);
    for (int i = 0; i < TOKA_PARAM_COUNT; ++i) block[i][0] = static_cast<char>(kNotGiven);
    for (const std::string &a : assignments) {
        const size_t eq = a.find('=');
        if (eq == std::string::npos || eq == 0) {
            o.err << "tokactl: parameter '" << a << "' is not NAME=VALUE\n";
            return false;
        }
        const std::string name = a.substr(0, eq);
        const std::string value = a.substr(eq + 1);
        int slot = -1;
        for (int32_t i = 0; i < info.count && i < TOKA_PARAM_COUNT; ++i) {
            if (strcasecmp(info.params[i].name, name.c_str()) == 0) slot = i;
        }
        if (slot < 0) {
            o.err << "tokactl: the action has no parameter '" << name << "'\n";
            return false;
        }
        if (value.size() >= TOKA_VALUE_LEN) {
            o.err << "tokactl: the value of '" << name << "' is longer than 255 characters\n";
            return false;
        }
        std::memset(block[slot], 0, TOKA_VALUE_LEN);
        std::memcpy(block[slot], value.data(), value.size());
    }
    return true;
}

}  // namespace

int report_failure(const Output &o, const std::string &what, uint32_t result) {
    const LastStatus s = last_status();
    o.err << "tokactl: " << what << " failed: ";
    if (s.code != 0) {
        o.err << "status " << s.code << (s.text.empty() ? "" : ": ") << s.text << "\n";
    } else {
        o.err << "result " << result << "\n";
    }
    return kFailed;
}

void report_information(const Output &o) {
    const LastStatus s = last_status();
    if (s.code != 0) o.err << "tokactl: status " << s.code << (s.text.empty() ? "" : ": ") << s.text << "\n";
}

int cmd_tree(const Output &o, const std::string &path) {
    int32_t tag = 0;
    if (!resolve_kind(o, path, 0, &tag)) return kUsage;
    switch (kind_of(tag)) {
        case TOKA_KIND_GROUP:
            o.out << (tag == 0 ? "ROOT" : path_of(tag)) << "/\n";
            print_group(o, tag, 1);
            return kOk;
        case TOKA_KIND_PROPERTY:
            print_property(o, static_cast<int32_t>(parent_of(tag)), tag, 0);
            return kOk;
        default:
            o.out << action_signature(tag, o.details) << "\n";
            return kOk;
    }
}

int cmd_get(const Output &o, const std::string &path) {
    int32_t tag = 0;
    if (!resolve_kind(o, path, TOKA_KIND_PROPERTY, &tag)) return kUsage;
    char value[TOKA_VALUE_LEN] = {};
    const uint32_t result = TOKA_get_property_val(parent_of(tag), tag, value, sizeof value);
    if (result != 0) return report_failure(o, "reading '" + path + "'", result);
    o.out << value << "\n";
    report_information(o);
    return kOk;
}

int cmd_set(const Output &o, const std::string &path, const std::string &value) {
    int32_t tag = 0;
    if (!resolve_kind(o, path, TOKA_KIND_PROPERTY, &tag)) return kUsage;
    if (value.size() >= TOKA_VALUE_LEN) {
        o.err << "tokactl: the value is longer than 255 characters\n";
        return kUsage;
    }
    char buffer[TOKA_VALUE_LEN] = {};
    std::memcpy(buffer, value.data(), value.size());
    const uint32_t result = TOKA_set_property_val(parent_of(tag), tag, buffer, sizeof buffer);
    if (result != 0) return report_failure(o, "writing '" + path + "'", result);
    report_information(o);
    return kOk;
}

int cmd_do(const Output &o, const std::string &path, const std::string &action_name,
           const std::vector<std::string> &assignments) {
    int32_t group = 0;
    if (!resolve_kind(o, path, TOKA_KIND_GROUP, &group)) return kUsage;
    uint32_t action = 0;
    std::string error;
    bool found = false;
    if (is_link(group)) {
        for (uint32_t a : children(group, 3)) {
            if (strcasecmp(name_of(static_cast<int32_t>(a)).c_str(), action_name.c_str()) == 0) {
                action = a;
                found = true;
                break;
            }
        }
    } else {
        found = TOKA_get_node_tag(group, action_name.c_str(), &action, TOKA_KIND_ACTION) == 0;
    }
    if (!found) {
        o.err << "tokactl: '" << (path.empty() ? "ROOT" : path) << "' has no action '" << action_name
              << "'\n";
        return kUsage;
    }
    char block[6][256];
    if (!fill_parameters(o, static_cast<int32_t>(action), assignments, block)) return kUsage;
    static uint32_t new_tags[TOKA_NEW_TAGS_CAPACITY];
    std::memset(new_tags, 0, sizeof new_tags);
    const uint32_t result =
        TOKA_do_action(static_cast<uint32_t>(group), static_cast<int32_t>(action), block, new_tags);
    for (size_t i = 0; i < TOKA_NEW_TAGS_CAPACITY && new_tags[i] != 0; ++i) {
        const auto made = static_cast<int32_t>(new_tags[i]);
        o.out << "created " << path_of(made) << "  (tag " << made << ")\n";
    }
    if (result != 0) return report_failure(o, "action '" + action_name + "'", result);
    report_information(o);
    return kOk;
}

int cmd_describe(const Output &o, const std::string &path) {
    int32_t tag = 0;
    if (!resolve_kind(o, path, 0, &tag)) return kUsage;
    node_desc_info info{};
    if (TOKA_get_node_description(tag, &info) != 0) return report_failure(o, "describing '" + path + "'", 1);
    static const char *const kKinds[] = {"?", "group", "property", "action", "link"};
    o.out << (tag == 0 ? "ROOT" : path_of(tag)) << "\n";
    o.out << "  kind: " << kKinds[info.kind <= 4 ? info.kind : 0] << (is_link(tag) ? " (through a link)" : "")
          << "\n";
    o.out << "  description: " << info.description << "\n";
    if (info.kind == TOKA_KIND_PROPERTY) {
        o.out << "  type: " << type_and_bounds(info.value_type, info.min, info.max) << "\n";
        const std::string valid = property_valid_values(tag);
        if (!valid.empty()) o.out << "  valid values: " << valid << "\n";
        o.out << "  access: "
              << (is_read_only(static_cast<int32_t>(parent_of(tag)), tag) ? "read-only" : "read-write")
              << "\n";
    } else if (info.kind == TOKA_KIND_ACTION) {
        param_info params{};
        if (TOKA_get_param_info(tag, &params) != 0) return report_failure(o, "reading the parameters", 1);
        o.out << "  parameters: " << params.count << "\n";
        for (int32_t i = 0; i < params.count && i < TOKA_PARAM_COUNT; ++i) {
            const action_param &p = params.params[i];
            o.out << "    " << p.name << " (" << (p.mandatory ? "mandatory" : "optional") << ", "
                  << type_and_bounds(p.value_type, p.min, p.max);
            if (p.valid_values[0] != '\0') o.out << ", one of " << p.valid_values;
            o.out << ")";
            if (p.description[0] != '\0') o.out << ": " << p.description;
            o.out << "\n";
        }
    }
    return kOk;
}

int cmd_refresh(const Output &o, const std::string &path) {
    int32_t tag = 0;
    if (!resolve_kind(o, path, TOKA_KIND_GROUP, &tag)) return kUsage;
    TOKA_refresh_group(tag);
    // The refresh always returns 0; a callback that failed leaves its status.
    report_information(o);
    return kOk;
}

}  // namespace tokactl
