#include "tag_tree.h"

#include <strings.h>

#include <algorithm>
#include <memory>

namespace tokactl {

namespace {

// The tag API has no capacity argument for children, so the buffer is sized far beyond the largest
// group the library builds (a full route table or event log: 1,024 entries and a few fixed children),
// for the links a client or a hierarchy restore may add.
constexpr size_t kMaxChildren = 1 << 16;

std::vector<std::string> split(const std::string &path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (end > start) parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// A child of a link to a group: TOKA_get_node_tag wants a real group, so the link's children are
// listed and compared by name.
std::optional<int32_t> child_through_link(int32_t link, const std::string &name) {
    for (int32_t filter : {1, 2, 3}) {
        for (uint32_t t : children(link, filter)) {
            if (strcasecmp(name_of(static_cast<int32_t>(t)).c_str(), name.c_str()) == 0) {
                return static_cast<int32_t>(t);
            }
        }
    }
    return std::nullopt;
}

}  // namespace

LastStatus last_status() {
    LastStatus s;
    char text[TOKA_STATUS_TEXT_LEN] = {};
    TOKA_get_last_status(&s.code, text);
    s.text = text;
    return s;
}

uint8_t kind_of(int32_t tag) {
    node_desc_info info;  // only the kind is read, and every call that succeeds writes it
    return TOKA_get_node_description(tag, &info) == 0 ? info.kind : 0;
}

bool is_link(int32_t tag) {
    char name[TOKA_NAME_LEN];
    return TOKA_get_node_name(tag, name, TOKA_KIND_LINK) == 0;
}

std::string name_of(int32_t tag) {
    char name[TOKA_NAME_LEN] = {};
    if (TOKA_get_node_name(tag, name, kind_of(tag)) != 0) return std::string();
    return name;
}

std::string path_of(int32_t tag) {
    std::vector<std::string> names;
    for (int depth = 0; tag != 0 && depth < 64; ++depth) {
        names.push_back(name_of(tag));
        uint32_t parent = 0;
        if (TOKA_get_parent_tag(tag, &parent) != 0) break;
        tag = static_cast<int32_t>(parent);
    }
    std::string path;
    for (auto it = names.rbegin(); it != names.rend(); ++it) path += (path.empty() ? "" : "/") + *it;
    return path;
}

std::string path_in(int32_t group, const std::string &group_path, int32_t tag) {
    uint32_t parent = 0;
    if (TOKA_get_parent_tag(tag, &parent) != 0 || static_cast<int32_t>(parent) != group) return path_of(tag);
    const std::string name = name_of(tag);
    return group_path.empty() ? name : group_path + "/" + name;
}

std::optional<int32_t> resolve(const std::string &path, std::string *error) {
    int32_t tag = 0;
    std::string walked;
    const std::vector<std::string> parts = split(path);
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i == 0 && strcasecmp(parts[i].c_str(), "ROOT") == 0) continue;
        if (kind_of(tag) != TOKA_KIND_GROUP) {
            *error = "'" + walked + "' is not a group";
            return std::nullopt;
        }
        std::optional<int32_t> next;
        uint32_t found = 0;
        if (is_link(tag)) {
            next = child_through_link(tag, parts[i]);
        } else if (TOKA_get_node_tag(tag, parts[i].c_str(), &found, 0) == 0) {
            next = static_cast<int32_t>(found);
        }
        walked += (walked.empty() ? "" : "/") + parts[i];
        if (!next) {
            *error = "no node '" + walked + "'";
            return std::nullopt;
        }
        tag = *next;
    }
    return tag;
}

std::vector<uint32_t> children(int32_t group, int32_t filter) {
    // One buffer for every listing, never cleared: the library writes the tags it counts, and only those
    // are read.
    static const std::unique_ptr<uint32_t[]> tags(new uint32_t[kMaxChildren]);
    uint32_t count = 0;
    if (TOKA_get_child_tags(group, tags.get(), &count, filter) != 0) return {};
    return std::vector<uint32_t>(tags.get(), tags.get() + std::min<size_t>(count, kMaxChildren));
}

std::string type_name(uint8_t type) {
    switch (type) {
        case TOKA_TYPE_STRING:
            return "string";
        case TOKA_TYPE_INTEGER:
            return "integer";
        case TOKA_TYPE_IPV4:
            return "IPv4 address";
        case TOKA_TYPE_MASK:
            return "subnet mask";
        case TOKA_TYPE_LIST:
            return "list";
        default:
            return "text (type " + std::to_string(type) + ")";
    }
}

std::string type_and_bounds(uint8_t type, int32_t min, int32_t max) {
    switch (type) {
        case TOKA_TYPE_STRING:
            return "string " + std::to_string(min) + ".." + std::to_string(max) + " characters";
        case TOKA_TYPE_INTEGER:
            return "integer " + std::to_string(min) + ".." + std::to_string(max);
        default:
            return type_name(type);
    }
}

}  // namespace tokactl
