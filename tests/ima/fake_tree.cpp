/*
 * Keeps a tree of groups, properties and actions in memory and puts it behind the library's
 * TreeApi table, so that tests can script what the library sees. Nodes sit in a vector indexed by
 * tag, and freed tags are used again under a new serial. Constructing a FakeTree installs the
 * table, whose plain functions pass calls on to that object. Tests build nodes with group, prop,
 * action and path; the library reads, writes and runs them through the table, and writes and
 * action calls are recorded for later checks.
 */
#include "fake_tree.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace ima_test {

namespace {

// The table holds plain functions without an object argument, so they reach the tree through this
// pointer. They do not test it for null, and a second FakeTree would replace the first, so one at
// a time must be alive.
FakeTree *g_fake = nullptr;

uint32_t t_init() {
    ++g_fake->inits;
    return g_fake->init_result;
}
uint32_t t_exit() {
    ++g_fake->exits;
    return 0;
}
uint32_t t_tag(int32_t p, const char *n, uint32_t *t, int32_t k) {
    return g_fake->get_node_tag(p, n, t, k);
}
uint32_t t_name(int32_t t, char n[35], int32_t k) {
    return g_fake->get_node_name(t, n, k);
}
uint32_t t_parent(int32_t t, uint32_t *p) {
    return g_fake->get_parent_tag(t, p);
}
uint32_t t_get(uint32_t g, int32_t p, char v[256], int32_t l) {
    return g_fake->get_property_val(g, p, v, l, false);
}
uint32_t t_set(uint32_t g, int32_t p, char *v, uint32_t l) {
    return g_fake->set_property_val(g, p, v, l);
}
uint32_t t_do(uint32_t g, int32_t a, char params[6][256], uint32_t *) {
    return g_fake->do_action(g, a, params);
}
// Only counts, per tag; a refresh does not change the tree.
uint32_t t_refresh(int32_t t) {
    ++g_fake->refreshes[static_cast<uint32_t>(t)];
    return 0;
}
uint32_t t_instances(int32_t p, const char *c, uint32_t n[], uint32_t *count) {
    return g_fake->get_valid_instances(p, c, n, count);
}
uint32_t t_status(uint32_t *c, char text[600]) {
    return g_fake->get_last_status(c, text);
}
uint32_t t_serial(int32_t t) {
    return g_fake->serial(static_cast<uint32_t>(t));
}
// The one read that returns a secret property's real value; t_get gets asterisks for it.
uint32_t t_secret(uint32_t g, int32_t p, char v[256]) {
    return g_fake->get_property_val(g, p, v, 256, true);
}

// Filled by position, so the order must follow the members of ima::TreeApi.
const ima::TreeApi kFake = {t_init, t_exit,    t_tag,       t_name,   t_parent, t_get,   t_set,
                            t_do,   t_refresh, t_instances, t_status, t_serial, t_secret};

}  // namespace

FakeTree *fake() {
    return g_fake;
}

// The root takes tag 0 and is a group. It is never removed, so tag 0 is never handed out again.
FakeTree::FakeTree() {
    nodes_.resize(1);
    nodes_[0].used = true;
    nodes_[0].kind = 1;
    nodes_[0].name = "ROOT";
    nodes_[0].serial = next_serial_++;
    g_fake = this;
    ima::set_tree(&kFake);
}

// The table is withdrawn before the pointer is cleared, because its functions would dereference
// null.
FakeTree::~FakeTree() {
    ima::set_tree(nullptr);
    g_fake = nullptr;
}

// Takes the lowest free tag above 0 and grows the vector only if there is none. If tag 5 was
// removed and all lower ones are in use, the next node gets 5 with a fresh serial. The parent must
// be a valid tag; it is not checked. Kinds are 1 for a group, 2 for a property and 3 for an
// action.
uint32_t FakeTree::add(uint32_t parent, uint32_t kind, const std::string &name, int32_t instance) {
    uint32_t tag = 1;
    while (tag < nodes_.size() && nodes_[tag].used) ++tag;
    if (tag == nodes_.size()) nodes_.emplace_back();
    Node &n = nodes_[tag];
    n = Node{};
    n.used = true;
    n.serial = next_serial_++;
    n.kind = kind;
    n.parent = parent;
    n.name = name;
    n.instance = instance;
    nodes_[parent].children.push_back(tag);
    return tag;
}

uint32_t FakeTree::group(uint32_t parent, const std::string &name, int32_t instance) {
    return add(parent, 1, name, instance);
}

uint32_t FakeTree::prop(uint32_t parent, const std::string &name, const std::string &value, bool secret) {
    // Instance -1 means no number, so the name is shown without a suffix.
    const uint32_t tag = add(parent, 2, name, -1);
    nodes_[tag].value = value;
    nodes_[tag].secret = secret;
    return tag;
}

uint32_t FakeTree::action(uint32_t parent, const std::string &name, ActionFn fn) {
    const uint32_t tag = add(parent, 3, name, -1);
    nodes_[tag].on_action = std::move(fn);
    return tag;
}

// Walks the names between slashes from parent, creates each group that is missing and returns the
// last one. An empty path returns parent.
uint32_t FakeTree::path(uint32_t parent, const std::string &p) {
    uint32_t at = parent;
    size_t start = 0;
    while (start < p.size()) {
        size_t end = p.find('/', start);
        if (end == std::string::npos) end = p.size();
        const std::string part = p.substr(start, end - start);
        uint32_t found = 0;
        if (get_node_tag(static_cast<int32_t>(at), part.c_str(), &found, 1) != 0) {
            // Trailing digits become the instance number: "Target12" is made as name "Target" with
            // instance 12, which display joins again, so a later lookup finds it.
            size_t digits = part.size();
            while (digits > 0 && part[digits - 1] >= '0' && part[digits - 1] <= '9') --digits;
            if (digits < part.size())
                found = group(at, part.substr(0, digits), std::stoi(part.substr(digits)));
            else
                found = group(at, part);
        }
        at = found;
        start = end + 1;
    }
    return at;
}

void FakeTree::remove(uint32_t tag) {
    if (!valid(tag) || tag == 0) return;
    // Loops over a copy because each recursive call erases its node from this very list of
    // children.
    for (uint32_t c : std::vector<uint32_t>(nodes_[tag].children)) remove(c);
    auto &siblings = nodes_[nodes_[tag].parent].children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), tag), siblings.end());
    nodes_[tag] = Node{};
}

void FakeTree::set_value(uint32_t property, const std::string &value) {
    nodes_[property].value = value;
}

std::string FakeTree::value(uint32_t property) const {
    return nodes_[property].value;
}

uint32_t FakeTree::serial(uint32_t tag) const {
    return valid(tag) ? nodes_[tag].serial : 0;
}

// The 64-bit parameter takes both signed and unsigned tags without wrapping, so a negative tag is
// rejected and not read as a large index.
bool FakeTree::valid(int64_t tag) const {
    return tag >= 0 && tag < static_cast<int64_t>(nodes_.size()) && nodes_[tag].used;
}

std::string FakeTree::display(uint32_t tag) const {
    const Node &n = nodes_[tag];
    return n.instance >= 0 ? n.name + std::to_string(n.instance) : n.name;
}

// Kind 0 matches any kind. Names are compared without regard to case and with the instance number
// included, and the first match in order of creation wins.
uint32_t FakeTree::get_node_tag(int32_t parent, const char *name, uint32_t *tag, int32_t kind) {
    reset_status();
    if (!valid(parent) || nodes_[parent].kind != 1 || name == nullptr || tag == nullptr) return 1;
    for (uint32_t c : nodes_[parent].children) {
        if ((kind == 0 || nodes_[c].kind == static_cast<uint32_t>(kind)) &&
            strcasecmp(display(c).c_str(), name) == 0) {
            *tag = c;
            return 0;
        }
    }
    return 1;
}

uint32_t FakeTree::get_node_name(int32_t tag, char name[35], int32_t kind) {
    reset_status();
    if (!valid(tag) || name == nullptr) return 1;
    if (kind != 0 && nodes_[tag].kind != static_cast<uint32_t>(kind)) return 1;
    // The buffer has 35 bytes, so a longer name is cut to 34 characters and the terminator.
    std::snprintf(name, 35, "%s", display(static_cast<uint32_t>(tag)).c_str());
    return 0;
}

uint32_t FakeTree::get_parent_tag(int32_t tag, uint32_t *parent) {
    reset_status();
    if (!valid(tag) || parent == nullptr) return 1;
    *parent = nodes_[tag].parent;
    return 0;
}

uint32_t FakeTree::get_property_val(uint32_t group, int32_t property, char value[256], int32_t length,
                                    bool unmasked) {
    reset_status();
    if (!valid(property) || nodes_[property].kind != 2 || nodes_[property].parent != group ||
        value == nullptr || length > 256)
        return 1;
    const Node &n = nodes_[property];
    // Lets a test make the read of one property fail with a code of its choice.
    if (n.read_result != 0) return n.read_result;
    // An empty secret is shown as empty, so a masked read still tells whether a secret is set.
    const std::string shown = n.secret && !unmasked ? (n.value.empty() ? "" : "********") : n.value;
    std::snprintf(value, static_cast<size_t>(length), "%s", shown.c_str());
    return 0;
}

uint32_t FakeTree::set_property_val(uint32_t group, int32_t property, char *value, uint32_t length) {
    reset_status();
    if (!valid(property) || nodes_[property].kind != 2 || nodes_[property].parent != group ||
        value == nullptr || length > 256)
        return 1;
    const std::string text(value, strnlen(value, 256));
    // Recorded before on_set runs, so refused writes are listed too. If on_set exists, it alone
    // decides the result and the value is not stored here.
    writes.push_back({group, nodes_[property].name, text});
    Node &n = nodes_[property];
    if (n.on_set) return n.on_set(text);
    n.value = text;
    return 0;
}

uint32_t FakeTree::do_action(uint32_t group, int32_t action, char params[6][256]) {
    reset_status();
    if (!valid(action) || nodes_[action].kind != 3 || nodes_[action].parent != group) return 1;
    ActionCall call{group, nodes_[action].name, {}};
    for (int i = 0; i < 6; ++i) {
        // A first byte of 0xFF marks an argument that was not passed, as opposed to an empty one.
        call.slots.push_back(static_cast<unsigned char>(params[i][0]) == 0xFF
                                 ? std::string("<not given>")
                                 : std::string(params[i], strnlen(params[i], 256)));
    }
    calls.push_back(call);
    return nodes_[action].on_action ? nodes_[action].on_action(params) : 0;
}

// Returns the numbers in ascending order, whatever the order of creation. No capacity is passed,
// so the caller's array must have room for every instance. Unlike get_node_tag, the class name
// must match in case.
uint32_t FakeTree::get_valid_instances(int32_t parent, const char *class_name, uint32_t numbers[],
                                       uint32_t *count) {
    reset_status();
    if (fail_instances || !valid(parent) || nodes_[parent].kind != 1 || class_name == nullptr ||
        numbers == nullptr || count == nullptr)
        return 1;
    std::vector<uint32_t> found;
    for (uint32_t c : nodes_[parent].children) {
        if (nodes_[c].kind == 1 && nodes_[c].instance >= 0 && nodes_[c].name == class_name)
            found.push_back(static_cast<uint32_t>(nodes_[c].instance));
    }
    std::sort(found.begin(), found.end());
    std::copy(found.begin(), found.end(), numbers);
    *count = static_cast<uint32_t>(found.size());
    return 0;
}

// Does not reset the status, unlike the other calls, so the result of the last action can be read
// more than once. Either pointer may be null.
uint32_t FakeTree::get_last_status(uint32_t *code, char text[600]) {
    if (code != nullptr) *code = status_code_;
    if (text != nullptr) std::snprintf(text, 600, "%s", status_text_.c_str());
    return 0;
}

}  // namespace ima_test
