/*
 * Builds a bare iSCSI tree from the templates and handles the persisted record files beside it.
 * SetUp makes the adapter and two functions with a logical HBA each; the node helpers then resolve
 * paths below one of those functions and add targets or portals to it. The file helpers put the
 * host root in front of each path, and the record builders produce lines that records can split
 * back into fields.
 */
#include "iscsi_tree.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "backend/tree_helpers.h"
#include "engine/tree.h"
#include "host/host.h"
#include "schema/constructors_iscsi.h"
#include "support/files.h"
#include "toka/toka.h"

namespace toka::test {

namespace {

std::vector<std::string> split(const std::string &text, char by) {
    std::vector<std::string> out;
    std::string piece;
    std::istringstream in(text);
    while (std::getline(in, piece, by)) out.push_back(piece);
    // getline yields no piece after a final separator, so the empty last field is added by hand:
    // "a,b," gives a, b and an empty text. An empty input gives no fields.
    if (!text.empty() && text.back() == by) out.push_back("");
    return out;
}

// Login texts 1 to 9 and 10 to 12 of a record's options, or of the default.
std::vector<std::string> options_of(const std::string &options) {
    // An empty argument selects the default. Otherwise the list is padded with empty texts or cut
    // to twelve, so "Yes,No" becomes two texts and ten empty ones, and callers may index up to 11.
    std::vector<std::string> texts = split(options.empty() ? kDefaultOptions : options, ',');
    texts.resize(12);
    return texts;
}

std::string host_file(const std::string &path) {
    // Plain concatenation keeps the root, where the path operator / would discard it in front of
    // an absolute path. The path passed in has to start with a slash.
    return toka::host::root() + path;
}

}  // namespace

void IscsiTreeTest::SetUp() {
    LibraryTest::SetUp();
    toka_node *adapter = make_adapter();
    ASSERT_NE(adapter, nullptr);
    for (int f = 0; f < 2; ++f) {
        toka_node *function = make(initialize_iSCSIPhysicalHBA, adapter);
        ASSERT_NE(function, nullptr);
        toka_node *lhba = make(initialize_LogicalHBA, function);
        ASSERT_NE(lhba, nullptr);
        // No adapter stands behind this tree: the initiator's name is a plain stored value here.
        toka_node *name = internal_get_node(toka::backend::child_group(lhba, "InitiatoriSCSIName"),
                                            "InitiatoriSCSIName", NODE_PROPERTY);
        ASSERT_NE(name, nullptr);
        prop_of(name)->handler = handle_internal_property;
    }
}

toka_node *IscsiTreeTest::at(const std::string &path, int function) {
    return node_at("Quilmar0/iSCSIPhysicalHBA" + std::to_string(function) + (path.empty() ? "" : "/" + path));
}

toka_node *IscsiTreeTest::add_target(const std::string &name, const std::vector<std::string> &portals,
                                     int function) {
    toka_node *target = make(initialize_Target, at("LogicalHBA0", function));
    if (target == nullptr || set_prop_val(target, "TargetISCSIName", "%s", name.c_str()) != 0) return nullptr;
    for (const std::string &portal : portals) {
        toka_node *p = make(initialize_TargetPortal, target);
        const size_t colon = portal.rfind(':');
        if (p == nullptr || set_prop_val(p, "TargetIPAddress", "%s", portal.substr(0, colon).c_str()) != 0 ||
            set_prop_val(p, "TargetPortNumber", "%s", portal.substr(colon + 1).c_str()) != 0)
            return nullptr;
    }
    return target;
}

toka_node *IscsiTreeTest::add_portal(const std::string &ip, const std::string &port, int function) {
    toka_node *portal = make(initialize_SendTargetPortal, at("LogicalHBA0/Discovery", function));
    if (portal == nullptr || set_prop_val(portal, "IPAddress", "%s", ip.c_str()) != 0 ||
        set_prop_val(portal, "PortNumber", "%s", port.c_str()) != 0)
        return nullptr;
    return portal;
}

uint32_t IscsiTreeTest::client_set(const std::string &path, const std::string &value, int function) {
    toka_node *property = at(path, function);
    // A path that leads nowhere gives a value distinct from 0, so it cannot pass for a successful
    // write.
    if (property == nullptr) return 0xDEAD;
    std::string copy = value;
    return TOKA_set_property_val(static_cast<uint32_t>(property->parent->tag), property->tag, copy.data(),
                                 static_cast<uint32_t>(copy.size() + 1));
}

Read IscsiTreeTest::client_get(const std::string &path, int function) {
    toka_node *property = at(path, function);
    if (property == nullptr) return {0xDEAD, ""};
    return client_read(static_cast<uint32_t>(property->parent->tag), static_cast<uint32_t>(property->tag));
}

void write_file(const std::string &path, const std::string &text) {
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(host_file(path)).parent_path(), ignored);
    std::ofstream out(host_file(path), std::ios::binary | std::ios::trunc);
    out << text;
}

std::string read_file(const std::string &path) {
    return file_text(host_file(path));
}

bool exists(const std::string &path) {
    struct stat st;
    return ::stat(host_file(path).c_str(), &st) == 0;
}

int mode_of(const std::string &path) {
    struct stat st;
    if (::stat(host_file(path).c_str(), &st) != 0) return -1;
    // Drops the file type: 0100600 for a regular file becomes 0600, which compares directly with a
    // permission.
    return static_cast<int>(st.st_mode & 07777);
}

std::vector<std::vector<std::string>> records(const std::string &path) {
    std::vector<std::vector<std::string>> out;
    // The newline that ends the last record makes split add an empty piece, which is skipped here
    // like any blank line.
    for (const std::string &line : split(read_file(path), '\n'))
        if (!line.empty()) out.push_back(split(line, ','));
    return out;
}

void edit_records(const std::string &path, const std::function<void(std::vector<std::string> &)> &edit) {
    std::string out;
    // The old content is read completely before the file is replaced. The edit works on a copy and
    // may change the number of fields; blank lines are not carried over.
    for (auto r : records(path)) {
        edit(r);
        for (size_t i = 0; i < r.size(); ++i) out += (i ? "," : "") + r[i];
        out += "\n";
    }
    write_file(path, out);
}

std::string target_record(const std::string &key, const std::string &name, const std::string &ip,
                          const std::string &port, const std::string &isid, const std::string &persistence,
                          const std::string &options) {
    const std::vector<std::string> t = options_of(options);
    // The key itself holds three fields. With name, address, port, ISID and initiator name that
    // makes 8, nine texts bring it to 17, Static to 18, three texts to 21 and the persistence to
    // 22.
    std::string r = key + "," + name + "," + ip + "," + port + "," + isid + ",iqn.initiator";
    for (size_t i = 0; i < 9; ++i) r += "," + t[i];
    r += ",Static";
    for (size_t i = 9; i < 12; ++i) r += "," + t[i];
    return r + "," + persistence + "\n";
}

std::string portal_record(const std::string &key, const std::string &ip, const std::string &port,
                          const std::string &options) {
    // Three fields of key, then address, port and MAC make 6; the twelve texts bring the record to
    // 18.
    std::string r = key + "," + ip + "," + port + ",00-00-00-00-00-00";
    for (const std::string &t : options_of(options)) r += "," + t;
    return r + "\n";
}

std::string initiator_record(const std::string &key, const std::string &options) {
    std::string r = key;
    for (const std::string &t : options_of(options)) r += "," + t;
    return r + "\n";
}

}  // namespace toka::test
