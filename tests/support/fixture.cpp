/*
 * Gives each test its own host root and checks the library's heap count around it, and looks up
 * nodes, property values and the last status for the suites. SetUp takes the baseline, makes the
 * root, installs the faces and then opens the library; TearDown undoes this and compares the count
 * last. The lookups all start from find_node, which walks the current tree, so they need an open
 * library to find anything.
 */
#include "support/fixture.h"

#include <linux/magic.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "engine/log.h"
#include "host/host.h"
#include "toka/toka.h"

namespace toka::test {

namespace {

// Empty parts are dropped, so "/a//b/" gives "a" and "b", and an empty path or "/" gives no parts.
std::vector<std::string> split_path(const std::string &path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t end = path.find('/', start);
        const std::string part =
            path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!part.empty()) parts.push_back(part);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return parts;
}

// Unlike find_node, this also follows a link at the end of the path.
toka_node *find_property(const std::string &path) {
    toka_node *n = final_target(find_node(path));
    return n != nullptr && n->kind == NODE_PROPERTY && n->payload != nullptr ? n : nullptr;
}

}  // namespace

// A memory file system keeps the suites' many small writes and flushes off the disk.
const std::filesystem::path &host_roots_directory() {
    // Decided once per process, on the first call. Creating entries in a directory takes both
    // write and search permission, hence the two access bits.
    static const std::filesystem::path directory = [] {
        struct statfs fs;
        if (::statfs("/dev/shm", &fs) == 0 && fs.f_type == TMPFS_MAGIC &&
            ::access("/dev/shm", W_OK | X_OK) == 0)
            return std::filesystem::path("/dev/shm");
        return std::filesystem::temp_directory_path();
    }();
    return directory;
}

void LibraryTest::SetUp() {
    baseline_ = toka_counter;
    std::string pattern = (host_roots_directory() / "toka-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    // Set only once the directory exists: after a failed mkdtemp TearDown still runs, finds root_
    // empty and removes nothing.
    root_ = pattern;
    for (const char *dir : {"/tmp", "/scratch"}) ASSERT_EQ(::mkdir((root_ + dir).c_str(), 0755), 0);
    toka::host::set_root(root_);
    install_host();
    if (init_in_setup_) init();
}

void LibraryTest::init() {
    ASSERT_EQ(TOKA_init(), 0u) << last_status().text;
}

void LibraryTest::TearDown() {
    while (toka_client_count() > 0) TOKA_exit();
    // A first TOKA_init whose build failed leaves the log open; the next test must not write into this
    // test's root.
    toka_close_log();
    toka_fail_allocation(-1);
    toka::host::install(toka::host::Host{});
    toka::host::set_root("/");
    if (!root_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    EXPECT_EQ(toka_counter, baseline_) << "heap blocks of the library outlived its teardown";
}

toka_node *find_node(const std::string &path) {
    toka_node *n = get_node(0);
    const std::vector<std::string> parts = split_path(path);
    for (size_t i = 0; i < parts.size() && n != nullptr; ++i) {
        // Only a leading ROOT is skipped, so "ROOT/a" and "a" name the same node.
        if (i == 0 && strcasecmp(parts[i].c_str(), "ROOT") == 0) continue;
        // Resolving at the start of a step, not at its end, is what leaves a link in last place
        // unfollowed.
        toka_node *group = final_target(n);
        if (group == nullptr || group->kind != NODE_GROUP || group->payload == nullptr) return nullptr;
        toka_node *found = nullptr;
        // The ring closes at the resolved group, so the end test must use group and not n, which
        // may be a link to it. Among children of equal name the first wins.
        for (toka_node *c = group_of(group)->first_child; c != group; c = c->next) {
            char name[35];
            display_name(c, name);
            if (strcasecmp(name, parts[i].c_str()) == 0) {
                found = c;
                break;
            }
        }
        n = found;
    }
    return n;
}

int32_t find_tag(const std::string &path) {
    const toka_node *n = find_node(path);
    return n != nullptr ? n->tag : -1;
}

std::optional<std::string> property_value(const std::string &path) {
    toka_node *p = find_property(path);
    if (p == nullptr) return std::nullopt;
    char buffer[256] = {};
    // Without a handler the stored value is the answer.
    if (prop_of(p)->handler == nullptr) return std::string(prop_of(p)->value);
    if (prop_of(p)->handler(p, buffer, 0) != 0) return std::nullopt;
    buffer[255] = '\0';
    return std::string(buffer);
}

std::optional<std::string> stored_value(const std::string &path) {
    const toka_node *p = find_property(path);
    if (p == nullptr) return std::nullopt;
    return std::string(prop_of(p)->value.c_str());
}

Status last_status() {
    Status s;
    char text[600] = {};
    TOKA_get_last_status(&s.code, text);
    s.text = text;
    return s;
}

}  // namespace toka::test
