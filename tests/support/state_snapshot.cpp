/*
 * Flattens the tree, the host files and the simulator's model into plain values, then compares two
 * such records. take_snapshot copies everything, so a later run cannot alter an earlier record.
 * first_difference checks the tree first, then the files, then the model, and returns at the first
 * mismatch, so a difference in the tree hides those in the other two.
 */
#include "support/state_snapshot.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/node.h"
#include "host/host.h"
#include "host/paths.h"
#include "sim/sim.h"

namespace toka::test {

namespace {

void walk(const toka_node *node, const std::string &path, std::vector<std::string> &out) {
    std::string line = std::to_string(node->kind) + " " + path;
    // A property without a payload gets a line with no "=", which keeps it distinct from one that
    // stores an empty value.
    if (node->kind == NODE_PROPERTY && node->payload != nullptr)
        line += "=" + std::string(prop_of(node)->value);
    out.push_back(std::move(line));
    if (node->kind != NODE_GROUP || node->payload == nullptr) return;
    // The last child's next pointer leads back to the group itself, so reaching the node again
    // ends the list. The null test covers a chain that is not closed.
    for (const toka_node *c = group_of(node)->first_child; c != nullptr && c != node; c = c->next) {
        char name[TOKA_NAME_LEN];
        display_name(c, name);
        walk(c, path + "/" + name, out);
    }
}

std::map<std::string, std::string> files_under(const std::string &root) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    // Errors go into ec instead of being thrown. A root that cannot be opened gives an empty map,
    // and an error while stepping ends the walk with the files found so far.
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        // The leading slash turns the relative path into a host path, the form the two log
        // constants are compared in.
        const std::string path = "/" + std::filesystem::relative(it->path(), root, ec).string();
        // The logs say what happened on the way, which differs from run to run by design.
        if (path == paths::kDebugLog || path == paths::kImaLog) continue;
        std::ifstream in(it->path(), std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        out[path] = content.str();
    }
    return out;
}

// Named parts are compared before whole objects, so the message is as narrow as possible. A
// function whose named parts agree but which is still unequal is reported as "identity or
// settings", and adapters end with a similar catch-all. The size checks come first because the
// loops index both vectors with one counter.
std::string model_difference(const sim::Host &expected, const sim::Host &actual) {
    if (expected.adapters.size() != actual.adapters.size()) return "the simulated host has other adapters";
    for (size_t a = 0; a < expected.adapters.size(); ++a) {
        const sim::Adapter &e = expected.adapters[a], &x = actual.adapters[a];
        const std::string where = "simulated adapter " + std::to_string(a) + ": ";
        if (e.functions.size() != x.functions.size()) return where + "other functions";
        for (size_t f = 0; f < e.functions.size(); ++f) {
            const sim::Function &ef = e.functions[f], &xf = x.functions[f];
            const std::string fn = where + "function " + std::to_string(f) + " ";
            if (ef.initiator != xf.initiator) return fn + "initiator (targets, persistent logins, sessions)";
            if (ef.net != xf.net) return fn + "network";
            if (ef.scsi != xf.scsi) return fn + "storage";
            if (ef.sendtargets != xf.sendtargets) return fn + "SendTargets service";
            if (!(ef == xf)) return fn + "identity or settings";
        }
        if (e.settings.profile != x.settings.profile) return where + "profiles";
        if (!(e.settings == x.settings)) return where + "adapter settings";
        if (e.maintenance != x.maintenance) return where + "maintenance state";
        if (e.ports != x.ports) return where + "ports";
        if (e.flash != x.flash || e.flash_pending != x.flash_pending || e.fat != x.fat)
            return where + "flash";
        if (!(e == x)) return where + "adapter identity";
    }
    return expected == actual ? "" : "the simulated host";
}

}  // namespace

StateSnapshot take_snapshot(sim::Simulator &sim) {
    StateSnapshot s;
    // Without a root node the tree list stays empty, and the files and the model are still
    // recorded.
    if (const toka_node *root = get_node(0)) walk(root, "ROOT", s.tree);
    s.files = files_under(host::root());
    s.model = sim.host();
    return s;
}

std::string first_difference(const StateSnapshot &expected, const StateSnapshot &actual) {
    if (expected.tree != actual.tree) {
        // The scan stops at the first unequal line or at the end of the shorter list. With three
        // recorded lines and only the first two present now, i is 2 and the message shows "(end)"
        // against the third recorded line.
        size_t i = 0;
        while (i < expected.tree.size() && i < actual.tree.size() && expected.tree[i] == actual.tree[i]) ++i;
        return "tree: \"" + (i < actual.tree.size() ? actual.tree[i] : std::string("(end)")) +
               "\" where the recorded tree has \"" +
               (i < expected.tree.size() ? expected.tree[i] : std::string("(end)")) + "\"";
    }
    for (const auto &[path, content] : expected.files) {
        const auto it = actual.files.find(path);
        if (it == actual.files.end()) return "file " + path + " is gone";
        if (it->second != content)
            return "file " + path + " differs:\n" + it->second + "\nrecorded:\n" + content;
    }
    // Changed and missing files were found in the pass above, so only paths absent from the
    // recorded set are left to look for.
    for (const auto &[path, content] : actual.files)
        if (expected.files.count(path) == 0) return "file " + path + " is new";
    return model_difference(expected.model, actual.model);
}

}  // namespace toka::test
