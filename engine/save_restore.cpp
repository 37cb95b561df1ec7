// Hierarchy save and restore.
//
// Saving reads every selected property through the tag API, so handlers run in the middle of the walk.
// The walk therefore holds tags, not node records, across those reads and looks each node up again
// afterwards: a handler may change the tree under it.
#include "engine/save_restore.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/api_support.h"
#include "engine/backend_hooks.h"
#include "engine/log.h"
#include "engine/tree.h"

namespace {

constexpr size_t kValueMax = 255;
constexpr size_t kNameMax = 34;
constexpr size_t kPathMax = 255;
// No record this library writes comes near this (three paths and six parameters, each escaped); a
// longer line is not a record and is skipped rather than read into memory without end.
constexpr size_t kMaxRecordLine = 16384;

bool is_group(const toka_node *n) {
    return n != nullptr && n->kind == NODE_GROUP && n->payload != nullptr;
}

uint32_t priority_of(const toka_node *n) {
    if (n == nullptr || n->payload == nullptr) return 0;
    if (n->kind == NODE_GROUP) return group_of(n)->persistency_priority;
    if (n->kind == NODE_LINK) return link_of(n)->persistency_priority;
    return 0;
}

toka_node *root_node() {
    return hm_get_root(toka_current_hierarchy);
}

template <typename F>
void for_each_child(toka_node *group, F &&f) {
    if (!is_group(group)) return;
    for (toka_node *c = group_of(group)->first_child; c != nullptr && c != group; c = c->next) f(c);
}

// ---- field encoding -----------------------------------------------------------------------------

void append_escaped(std::string &out, const char *text, size_t max) {
    for (size_t i = 0; i < max && text[i] != '\0'; ++i) {
        switch (text[i]) {
            case '%':
                out += "%25";
                break;
            case '|':
                out += "%7C";
                break;
            case '\n':
                out += "%0A";
                break;
            case '\r':
                out += "%0D";
                break;
            default:
                out += text[i];
        }
    }
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Undoes append_escaped in place. Only the four escapes it writes are decoded, so a '%' in a file
// written before values were escaped mostly stays what it was.
void decode_field(char *text) {
    char *out = text;
    for (const char *in = text; *in != '\0'; ++in) {
        if (in[0] == '%' && hex_value(in[1]) >= 0 && hex_value(in[2]) >= 0) {
            const char c = static_cast<char>(hex_value(in[1]) * 16 + hex_value(in[2]));
            if (c == '%' || c == '|' || c == '\n' || c == '\r') {
                *out++ = c;
                in += 2;
                continue;
            }
        }
        *out++ = *in;
    }
    *out = '\0';
}

// Whether the record still says how the group was made. Deleting a group leaves the groups its actions
// made elsewhere in place, with creator and action pointing at freed records: such a group is saved
// like one no action made.
bool creation_known(const toka_node *group) {
    const group_payload *g = group_of(group);
    return g->action != nullptr && toka::api::tree_still_holds(g->creator) &&
           toka::api::tree_still_holds(g->action);
}

std::string full_path(toka_node *node) {
    char path[256];
    get_full_path(node, path);
    return path;
}

void write_record(FILE *stream, const std::string &record) {
    std::fwrite(record.data(), 1, record.size(), stream);
}

std::string group_record(toka_node *group) {
    const group_payload *g = group_of(group);
    std::string record = "GROUP|";
    append_escaped(record, full_path(group).c_str(), kPathMax);
    record += '|';
    append_escaped(record, full_path(g->creator).c_str(), kPathMax);
    record += '|';
    append_escaped(record, full_path(g->action).c_str(), kPathMax);
    for (int i = 0; g->params != nullptr && i < TOKA_PARAM_COUNT; ++i) {
        const char *param = g->params[i];
        if (param[0] == '\0') break;
        record += '|';
        append_escaped(record, param, kValueMax);
    }
    record += '\n';
    return record;
}

// ---- replay -------------------------------------------------------------------------------------

enum class LineRead { Line, TooLong, End };

// One line without its newline. A last line without its newline is a save cut off in the middle of a
// record, whose last value may be cut too: it ends the file unread. Works on streams that cannot seek,
// unlike toka_get_line.
LineRead read_line(FILE *stream, std::string &line) {
    line.clear();
    int c;
    while ((c = std::getc(stream)) != EOF) {
        if (c == '\n') return LineRead::Line;
        if (line.size() >= kMaxRecordLine) {
            while ((c = std::getc(stream)) != EOF && c != '\n') {
            }
            return c == EOF ? LineRead::End : LineRead::TooLong;
        }
        line += static_cast<char>(c);
    }
    if (!line.empty())
        pdebug(LOG_ENGINE, 4, "%s: the last line has no end; it is not replayed\n", "restore_hm");
    return LineRead::End;
}

void copy_value(char out[TOKA_VALUE_LEN], const char *text) {
    std::strncpy(out, text, kValueMax);
    out[kValueMax] = '\0';
}

// True when a saved display name ("Target3") names an instance or copy of the group named `name`.
bool names_same_class(const char *saved_display, const char *name) {
    const size_t n = std::strlen(name);
    if (strncasecmp(saved_display, name, n) != 0) return false;
    for (const char *p = saved_display + n; *p != '\0'; ++p)
        if (*p < '0' || *p > '9') return false;
    return true;
}

// A name a node can carry: clients join names into paths with '/', and a name that is empty, "." or
// "..", or holds a control character, would make such a path say something else.
bool valid_node_name(const char *name) {
    const size_t length = std::strlen(name);
    if (length == 0 || length > kNameMax || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
        return false;
    for (const char *p = name; *p != '\0'; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c == '/' || c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

// True when `group` is `node` itself or one of its ancestors.
bool encloses(const toka_node *group, const toka_node *node) {
    for (const toka_node *n = node; n != nullptr; n = n->parent) {
        if (n == group) return true;
        if (n->parent == n) break;
    }
    return false;
}

const char *last_component(const char *path) {
    const char *slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

class Replay {
  public:
    void record(char *line) {
        std::vector<char *> fields;
        fields.push_back(line);
        for (char *p = line; *p != '\0'; ++p) {
            if (*p != '|') continue;
            *p = '\0';
            fields.push_back(p + 1);
        }
        for (char *f : fields) decode_field(f);
        const char *kind = fields[0];
        if (std::strcmp(kind, "GROUP") == 0 && fields.size() >= 4)
            group(fields);
        else if (std::strcmp(kind, "PROPERTY") == 0 && fields.size() >= 3)
            property(fields);
        else if (std::strcmp(kind, "SYMLINK") == 0 && fields.size() >= 4)
            symlink(fields);
    }

  private:
    // The path a saved path stands for now: the saved groups whose re-creation got another instance
    // number carry the nodes below them along.
    std::string current_path(const char *saved) const {
        std::string path = saved;
        if (moved_.empty()) return path;
        size_t end = path.size();
        while (end > 0) {
            auto it = moved_.find(path.substr(0, end));
            if (it != moved_.end()) return it->second + path.substr(end);
            const size_t slash = path.rfind('/', end - 1);
            if (slash == std::string::npos || slash == 0) break;
            end = slash;
        }
        return path;
    }

    toka_node *lookup(const char *saved, uint32_t kind) const {
        return internal_get_node_path(current_path(saved).c_str(), kind);
    }

    void group(const std::vector<char *> &f) {
        toka_node *creator = final_target(lookup(f[2], NODE_GROUP));
        toka_node *action = final_target(lookup(f[3], NODE_ACTION));
        if (!is_group(creator) || action == nullptr || action->kind != NODE_ACTION ||
            action->payload == nullptr)
            return;
        const action_handler handler = action_of(action)->handler;
        if (handler == nullptr) return;
        action_param_block params = {};
        for (size_t i = 0; i < 6 && 4 + i < f.size(); ++i) copy_value(params[i], f[4 + i]);

        const uint32_t before = persistency_priority;
        handler(creator, action, params);
        if (persistency_priority == before || f[1][0] == '\0') return;
        toka_node *made = find_made(before, creator, action, last_component(f[1]));
        if (made == nullptr) return;
        std::string now = full_path(made);
        if (now != f[1]) moved_[f[1]] = std::move(now);
    }

    // The group the replayed action just made: persistent since `before`, made by this very action on
    // this creator, and preferably of the class the saved path names.
    toka_node *find_made(uint32_t before, toka_node *creator, toka_node *action, const char *saved_name) {
        toka_node *first = nullptr;
        toka_node *same_class = nullptr;
        auto visit = [&](toka_node *g) {
            const group_payload *p = group_of(g);
            if (p->persistency_priority < before || p->creator != creator || p->action != action) return;
            if (first == nullptr || p->persistency_priority < group_of(first)->persistency_priority)
                first = g;
            if (names_same_class(saved_name, g->name) &&
                (same_class == nullptr ||
                 p->persistency_priority < group_of(same_class)->persistency_priority))
                same_class = g;
        };
        walk(root_node(), visit);
        return same_class != nullptr ? same_class : first;
    }

    template <typename F>
    static void walk(toka_node *group, F &f) {
        if (!is_group(group)) return;
        f(group);
        for_each_child(group, [&](toka_node *c) {
            if (c->kind == NODE_GROUP) walk(c, f);
        });
    }

    void property(const std::vector<char *> &f) {
        toka_node *p = final_target(lookup(f[1], NODE_PROPERTY));
        if (p == nullptr || p->kind != NODE_PROPERTY || p->payload == nullptr ||
            prop_of(p)->handler == nullptr)
            return;
        char value[TOKA_VALUE_LEN];
        copy_value(value, f[2]);
        // A save file is outside input: a value the check of a client's write refuses is refused here
        // too, before any handler sends it anywhere.
        const prop_payload *payload = prop_of(p);
        const uint32_t check =
            toka_validate(value, payload->valid_values, payload->type, payload->min, payload->max);
        if (check != 0) {
            pdebug(LOG_ENGINE, 4,
                   "%s: the value saved for %.255s fails its check (status %u); not restored\n", "restore_hm",
                   f[1], check);
            return;
        }
        payload->handler(p, value, TOKA_OP_SET);
    }

    void symlink(const std::vector<char *> &f) {
        if (!valid_node_name(f[1])) return;
        toka_node *parent = final_target(lookup(f[2], NODE_GROUP));
        toka_node *target = lookup(f[3], NODE_GROUP);
        if (!is_group(parent) || target == nullptr) return;
        // A link to the group it stands in, or to a group above it, would lead a client that follows
        // links down the tree round in a circle.
        if (encloses(final_target(target), parent)) return;
        create_link(parent, f[1], target, nullptr, nullptr, nullptr);
    }

    std::unordered_map<std::string, std::string> moved_;
};

}  // namespace

extern "C" {

TOKA_EXPORT uint32_t get_full_path(toka_node *node, char out[TOKA_VALUE_LEN]) {
    if (out == nullptr) return 0;
    out[0] = '\0';
    if (node == nullptr) return 0;
    // Ancestors below ROOT, the node first. No path of more than 128 components fits 255 characters.
    const toka_node *chain[128];
    size_t depth = 0;
    for (const toka_node *n = node; n != nullptr && n->parent != n && depth < 128; n = n->parent)
        chain[depth++] = n;
    size_t length = 4;
    std::memcpy(out, "ROOT", 5);
    while (depth > 0 && length < kPathMax) {
        char name[TOKA_NAME_LEN];
        display_name(chain[--depth], name);
        int written = std::snprintf(out + length, kPathMax + 1 - length, "/%.34s", name);
        if (written < 0) break;
        length = std::min(kPathMax, length + static_cast<size_t>(written));
    }
    out[kPathMax] = '\0';
    return 0;
}

TOKA_EXPORT toka_node *internal_get_node_path(const char *path, uint32_t kind) {
    if (path == nullptr) return nullptr;
    toka_node *n = root_node();
    if (n == nullptr) return nullptr;
    if (std::strcmp(path, "ROOT") == 0) return n;
    const char *slash = std::strchr(path, '/');
    if (slash == nullptr) return nullptr;
    // The first component stands for ROOT and is not compared.
    const char *component = slash + 1;
    while (n != nullptr) {
        const char *end = std::strchr(component, '/');
        if (end == nullptr) return internal_get_node(n, component, kind);
        const std::string name(component, static_cast<size_t>(end - component));
        n = internal_get_node(n, name.c_str(), NODE_GROUP);
        component = end + 1;
    }
    return nullptr;
}

TOKA_EXPORT uint32_t toka_get_line(FILE *stream, char *buffer, uint32_t size) {
    if (stream == nullptr || buffer == nullptr || size == 0) return 0;
    fpos_t start;
    const bool can_rewind = std::fgetpos(stream, &start) == 0;
    uint32_t length = 0;
    int c;
    while ((c = std::getc(stream)) != EOF) {
        if (c == '\n') break;
        if (length + 1 >= size) {
            if (!can_rewind || std::fsetpos(stream, &start) != 0) return 0;
            return 2;
        }
        buffer[length++] = static_cast<char>(c);
    }
    // A last line without its newline is a record cut off: it is dropped, as the replay drops it.
    buffer[c == EOF ? 0 : length] = '\0';
    return c == EOF ? 0 : 1;
}

TOKA_EXPORT uint32_t toka_split(char *text, char separator) {
    if (text == nullptr) return 0;
    uint32_t fields = 1;
    for (char *p = text; *p != '\0'; ++p) {
        if (*p != separator) continue;
        *p = '\0';
        ++fields;
    }
    return fields;
}

TOKA_EXPORT void enumerate_nodes(toka_node *node, toka_node **table, uint32_t entries) {
    if (node == nullptr || table == nullptr) return;
    const uint32_t p = priority_of(node);
    if (p >= 1 && p - 1 < entries) table[p - 1] = node;
    if (node->kind != NODE_GROUP) return;
    for_each_child(node, [&](toka_node *c) { enumerate_nodes(c, table, entries); });
}

TOKA_EXPORT void dump_group(toka_node *group, FILE *stream) {
    if (!is_group(group) || stream == nullptr || !creation_known(group)) return;
    try {
        write_record(stream, group_record(group));
    } catch (...) {
    }
}

TOKA_EXPORT void dump_properties(toka_node *group, FILE *stream, uint32_t access_mask) {
    if (!is_group(group) || stream == nullptr) return;
    try {
        struct Selected {
            int32_t tag;
            std::string path;
        };
        std::vector<Selected> selected;
        for_each_child(group, [&](toka_node *c) {
            if (c->kind != NODE_PROPERTY || c->payload == nullptr) return;
            const prop_payload *p = prop_of(c);
            // A secret never leaves the library, not even masked.
            if ((p->access & access_mask) == 0 || (p->flags & PROP_SECRET) != 0) return;
            selected.push_back({c->tag, full_path(c)});
        });
        const int32_t group_tag = group->tag;
        for (const Selected &s : selected) {
            char value[TOKA_VALUE_LEN] = {};
            if (TOKA_get_property_val(static_cast<uint32_t>(group_tag), s.tag, value, sizeof value) != 0)
                continue;
            value[kValueMax] = '\0';
            std::string record = "PROPERTY|";
            append_escaped(record, s.path.c_str(), kPathMax);
            record += '|';
            append_escaped(record, value, kValueMax);
            record += '\n';
            write_record(stream, record);
        }
    } catch (...) {
    }
}

TOKA_EXPORT void dump_node(toka_node *node, FILE *stream, uint32_t access_mask) {
    if (node == nullptr || node->payload == nullptr || stream == nullptr) return;
    try {
        if (node->kind == NODE_LINK) {
            const link_payload *l = link_of(node);
            std::string record = "SYMLINK|";
            append_escaped(record, node->name, kNameMax);
            record += '|';
            append_escaped(record, full_path(node->parent).c_str(), kPathMax);
            record += '|';
            append_escaped(record, full_path(l->target).c_str(), kPathMax);
            record += '\n';
            write_record(stream, record);
            return;
        }
        if (node->kind != NODE_GROUP) return;
        if (!creation_known(node)) {
            dump_properties(node, stream, access_mask);
        } else if (is_instance_group(node)) {
            dump_group(node, stream);
            dump_properties(node, stream, access_mask);
        } else {
            // Formed before the reads: the record describes the group as it was when the save began.
            const std::string record = group_record(node);
            dump_properties(node, stream, access_mask);
            write_record(stream, record);
        }
    } catch (...) {
    }
}

TOKA_EXPORT void dump_static_groups(toka_node *group, FILE *stream, uint32_t access_mask) {
    if (!is_group(group) || stream == nullptr) return;
    try {
        const int32_t tag = group->tag;
        if (group_of(group)->persistency_priority == 0) dump_properties(group, stream, access_mask);
        group = get_node(tag);
        if (!is_group(group)) return;
        std::vector<int32_t> children;
        for_each_child(group, [&](toka_node *c) {
            if (is_group(c) && group_of(c)->action == nullptr) children.push_back(c->tag);
        });
        for (int32_t child : children) {
            toka_node *c = get_node(child);
            if (is_group(c) && group_of(c)->action == nullptr) dump_static_groups(c, stream, access_mask);
        }
    } catch (...) {
    }
}

TOKA_EXPORT void save_node(toka_node *start, FILE *stream, uint32_t access_mask) {
    // One client call: a change a handler notices rebuilds the tree once the save is done, not under it.
    BackendCallScope call_scope;
    toka_node *root = root_node();
    if (stream == nullptr || root == nullptr) return;
    if (start == nullptr) start = root;
    try {
        const int32_t start_tag = start->tag;
        struct Persistent {
            int32_t tag;
            uint32_t priority;
        };
        std::vector<Persistent> order;
        {
            std::vector<toka_node *> table(persistency_priority, nullptr);
            enumerate_nodes(root, table.data(), static_cast<uint32_t>(table.size()));
            for (size_t i = 0; i < table.size(); ++i)
                if (table[i] != nullptr) order.push_back({table[i]->tag, static_cast<uint32_t>(i + 1)});
        }
        for (const Persistent &p : order) {
            toka_node *n = get_node(p.tag);
            if (priority_of(n) == p.priority) dump_node(n, stream, access_mask);
        }
        dump_static_groups(get_node(start_tag), stream, access_mask);
    } catch (...) {
    }
}

TOKA_EXPORT uint32_t restore_hm(FILE *stream) {
    BackendCallScope call_scope;
    if (stream == nullptr) return 0;
    try {
        Replay replay;
        std::string line;
        for (LineRead r; (r = read_line(stream, line)) != LineRead::End;) {
            if (r == LineRead::Line) replay.record(line.data());
        }
    } catch (...) {
    }
    return 0;
}

}  // extern "C"
