/*
 * Gives fuzz targets a private world for the library: a temporary directory as host root, file
 * access kept below it, no commands and a fixed clock. A Session resets that world, loads a
 * simulated scenario and starts the library. Its destructor stops the library again and compares
 * heap blocks and driver descriptors with what they should be. Between the two, targets cut the
 * fuzz input into values, change driver replies and walk the tree through the public calls. A
 * broken rule ends in fail(), which aborts so that the fuzzer keeps the input.
 */
#include "support/harness.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "engine/log.h"
#include "engine/node.h"
#include "toka/toka.h"

namespace toka::fuzz {

namespace {

std::string make_root() {
    std::string pattern = (std::filesystem::temp_directory_path() / "toka-fuzz-XXXXXX").string();
    // mkdtemp writes the final name over the X characters, so the string must be writable and
    // afterwards holds the real path.
    if (mkdtemp(pattern.data()) == nullptr) fail("cannot make a host root");
    for (const char *dir : {"/tmp", "/scratch"}) ::mkdir((pattern + dir).c_str(), 0755);
    return pattern;
}

void remove_root() {
    std::error_code ignored;
    std::filesystem::remove_all(host_root(), ignored);
}

// Deletes what the directory holds but keeps the directory itself. If it cannot be opened, the
// loop runs zero times.
void empty_directory(const std::string &dir) {
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator(dir, ec)) {
        std::error_code ignored;
        std::filesystem::remove_all(entry.path(), ignored);
    }
}

// True for a null or relative path and for one with ".." as a whole component: "/a/../b" escapes,
// "/a..b" does not. The leading slash is tested first, so a match starts at index 1 or later and
// p[-1] stays inside the string.
bool escapes(const char *path) {
    if (path == nullptr || path[0] != '/') return true;
    for (const char *p = path; (p = std::strstr(p, "..")) != nullptr; p += 2) {
        const bool starts = p[-1] == '/';
        const bool ends = p[2] == '/' || p[2] == '\0';
        if (starts && ends) return true;
    }
    return false;
}

// Passes file calls on to the POSIX implementation unless the path escapes. A refused call looks
// like an ordinary permission failure, with errno EACCES and the call's own failure value, so the
// library takes its normal error path.
class ConfinedFiles final : public host::Files {
  public:
    std::string resolve(const char *path) const override { return inner().resolve(path); }
    int open(const char *path, int flags, mode_t mode) override {
        return escapes(path) ? refuse() : inner().open(path, flags, mode);
    }
    FILE *fopen(const char *path, const char *mode) override {
        if (escapes(path)) {
            errno = EACCES;
            return nullptr;
        }
        return inner().fopen(path, mode);
    }
    int unlink(const char *path) override { return escapes(path) ? refuse() : inner().unlink(path); }
    int rename(const char *from, const char *to) override {
        return escapes(from) || escapes(to) ? refuse() : inner().rename(from, to);
    }
    int mkdir(const char *path, mode_t mode) override {
        return escapes(path) ? refuse() : inner().mkdir(path, mode);
    }
    int chmod(const char *path, mode_t mode) override {
        return escapes(path) ? refuse() : inner().chmod(path, mode);
    }
    int stat(const char *path, struct stat *st) override {
        return escapes(path) ? refuse() : inner().stat(path, st);
    }
    int lstat(const char *path, struct stat *st) override {
        return escapes(path) ? refuse() : inner().lstat(path, st);
    }
    int access(const char *path, int mode) override {
        return escapes(path) ? refuse() : inner().access(path, mode);
    }
    int list_dir(const char *path, std::vector<std::string> &names) override {
        return escapes(path) ? refuse() : inner().list_dir(path, names);
    }

  private:
    static host::Files &inner() { return host::posix_files(); }
    static int refuse() {
        errno = EACCES;
        return -1;
    }
};

class NoCommands final : public host::Commands {
  public:
    int run(const std::vector<std::string> &, host::CommandResult &result) override {
        // Cleared first, so a caller that reads the result despite the failure finds no output of
        // an earlier command.
        result = {};
        return -1;
    }
};

// Fixed answers and sleeps that return at once keep runs repeatable and fast. Local time is
// computed as UTC, so the machine's time zone cannot change a result.
class QuickClock final : public host::Clock {
  public:
    time_t now() override { return 1767225600; }
    bool local_time(time_t t, struct tm *out) override { return gmtime_r(&t, out) != nullptr; }
    void sleep_seconds(unsigned) override {}
    int pid() override { return 4242; }
    std::string host_name() override { return "fuzzhost"; }
};

}  // namespace

// The faces are function statics, so the returned pointers stay valid after the call. The null one
// is the devices face, which Session fills in when replies are to be changed.
host::Host confined_faces() {
    static ConfinedFiles files;
    static NoCommands commands;
    static QuickClock clock;
    return {&files, nullptr, &commands, &clock};
}

const std::string &host_root() {
    // Never destroyed: the exit handler that removes the directory runs after static destructors.
    static const std::string *root = [] {
        auto *r = new std::string(make_root());
        host::set_root(*r);
        std::atexit(remove_root);
        return r;
    }();
    return *root;
}

// Starts an input with empty /tmp and /scratch, so files of an earlier input cannot influence it.
// The directory itself is reused for the whole process.
void reset_host_root() {
    const std::string &root = host_root();
    empty_directory(root + "/tmp");
    empty_directory(root + "/scratch");
    host::set_root(root);
}

void fail(const char *what) {
    std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

uint8_t Input::byte() {
    return pos_ < size_ ? data_[pos_++] : 0;
}

// Little-endian: bytes 34 12 give 0x1234. The low byte is read in its own statement because two
// reads in one expression would have no fixed order. Past the end of the input, missing bytes
// count as 0.
uint16_t Input::u16() {
    const uint16_t lo = byte();
    return static_cast<uint16_t>(lo | (byte() << 8));
}

uint32_t Input::u32() {
    const uint32_t lo = u16();
    return lo | (static_cast<uint32_t>(u16()) << 16);
}

// Returns a view into the input, not a copy, cut to what remains.
std::string_view Input::bytes(size_t max) {
    const size_t n = max < remaining() ? max : remaining();
    std::string_view out(reinterpret_cast<const char *>(data_) + pos_, n);
    pos_ += n;
    return out;
}

std::vector<ReplyMutator::Change> read_changes(Input &in) {
    std::vector<ReplyMutator::Change> changes;
    // One to four bytes left at the end form no record and are ignored. Bytes 02 00 0A 00 FF mean
    // request 2, offset 10, new value 0xFF.
    while (in.remaining() >= 5) {
        const uint32_t request = in.u16();
        const uint32_t offset = in.u16();
        changes.push_back({request, offset, in.byte()});
    }
    return changes;
}

int ReplyMutator::ioctl(int fd, unsigned long request, void *buffer, size_t length) {
    const int result = inner_.ioctl(fd, request, buffer, length);
    // Failed requests are counted too, so a number depends only on the order of calls. Only a
    // successful reply with a buffer is changed: offset 300 in 256 bytes hits byte 44, and of two
    // changes to one byte the later wins.
    const uint32_t number = requests_++;
    if (result != 0 || buffer == nullptr || length == 0) return result;
    auto *bytes = static_cast<uint8_t *>(buffer);
    for (const Change &c : changes_)
        if (c.request == number) bytes[c.offset % length] = c.value;
    return result;
}

Session::Session(const std::string &scenario, const std::vector<ReplyMutator::Change> *changes,
                 const std::function<void()> &before_init)
    : sim_(std::make_unique<sim::Simulator>()) {
    reset_host_root();
    // A level a previous input set must not turn the log on for this one.
    toka_debug_level = 0;
    // Taken before the library starts, as the destructor expects the counter to return to exactly
    // this value.
    baseline_ = toka_counter;
    if (!sim_->load(scenario)) fail("unknown scenario");
    host::install(confined_faces());
    if (changes == nullptr) {
        sim_->install();
    } else {
        mutator_ = std::make_unique<ReplyMutator>(*sim_);
        mutator_->plan(*changes);
        sim_->write_host_files();
        host::Host faces = confined_faces();
        faces.devices = mutator_.get();
        host::install(faces);
    }
    // Answers stay as the firmware would give them; what a target changes is the point of the target.
    sim_->set_journaling(false);
    // Runs with the scenario loaded and the faces installed, the last chance to alter the
    // simulated host before the library first sees it.
    if (before_init) before_init();
    init_result_ = TOKA_init();
}

Session::~Session() {
    while (toka_client_count() > 0) TOKA_exit();
    toka_close_log();
    sim_->uninstall();
    host::install(host::Host{});
    check(toka_counter == baseline_, "heap blocks of the library outlived TOKA_exit");
    check(sim_->open_descriptors() == 0, "driver descriptors left open after TOKA_exit");
}

// Collects the tags before the caller acts on them. A later read may rebuild the tree, so callers
// must look each tag up again and check its kind.
std::vector<int32_t> tags_of_kind(uint32_t kind) {
    std::vector<int32_t> tags;
    for (int32_t tag = 0;; ++tag) {
        const hm_hierarchy *h = hm_find_hierarchy("");
        if (h == nullptr || tag >= h->capacity) break;
        const toka_node *n = get_node(tag);
        if (n != nullptr && n->kind == kind) tags.push_back(tag);
    }
    return tags;
}

}  // namespace toka::fuzz

namespace toka::fuzz {

// Looks up one path component after another from tag 0, so "Quilmar0/FATData" takes two lookups.
// An empty path gives 0, an unknown name -1.
int32_t tag_at(const std::string &path) {
    uint32_t tag = 0;
    size_t start = 0;
    while (start < path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        uint32_t next = 0;
        if (TOKA_get_node_tag(static_cast<int32_t>(tag), path.substr(start, end - start).c_str(), &next, 0) !=
            0)
            return -1;
        tag = next;
        start = end + 1;
    }
    return static_cast<int32_t>(tag);
}

namespace {

bool lies_below(const toka_node *node, const toka_node *top) {
    // ROOT is its own parent; no tree is deeper than this.
    for (int depth = 0; node != nullptr && depth < 64; node = node->parent, ++depth) {
        if (node == top) return true;
        if (node->parent == node) break;
    }
    return false;
}

}  // namespace

void read_properties_below(const std::string &path) {
    const int32_t top_tag = tag_at(path);
    if (top_tag < 0) return;
    const toka_node *top = get_node(top_tag);
    for (int32_t tag : tags_of_kind(NODE_PROPERTY)) {
        const toka_node *property = get_node(tag);
        // An earlier read may have rebuilt the tree: the tags of the old one then name other nodes.
        if (property == nullptr || property->kind != NODE_PROPERTY || property->parent == nullptr) continue;
        // Once the top tag names another node, the tree has been rebuilt and the remaining tags
        // are skipped. The old pointer is compared before anything uses it.
        if (get_node(top_tag) != top || !lies_below(property->parent, top)) continue;
        char value[TOKA_VALUE_LEN];
        // A nonzero filling, so that a terminator found later was written by the library and not
        // left from the start.
        std::memset(value, 0x5A, sizeof value);
        if (TOKA_get_property_val(static_cast<uint32_t>(property->parent->tag), tag, value, sizeof value) !=
            0)
            continue;
        check(std::memchr(value, '\0', sizeof value) != nullptr, "a value read without its end");
    }
}

// Returns 1 when the group or action does not exist, otherwise the action's own result. The status
// text is checked after failed actions as well.
uint32_t run_action(const std::string &group, const char *action, const std::vector<std::string> &params) {
    const int32_t group_tag = tag_at(group);
    if (group_tag < 0) return 1;
    uint32_t action_tag = 0;
    if (TOKA_get_node_tag(group_tag, action, &action_tag, 0) != 0) return 1;
    char slots[TOKA_PARAM_COUNT][TOKA_VALUE_LEN];
    for (size_t i = 0; i < TOKA_PARAM_COUNT; ++i) {
        std::memset(slots[i], 0, TOKA_VALUE_LEN);
        // A value too long for its slot is cut and still terminated. An empty string counts as
        // given, unlike the 0xFF mark below.
        if (i < params.size())
            std::snprintf(slots[i], TOKA_VALUE_LEN, "%s", params[i].c_str());
        else
            slots[i][0] = '\xFF';  // not given
    }
    std::vector<uint32_t> new_tags(TOKA_NEW_TAGS_CAPACITY, 0);
    const uint32_t result = TOKA_do_action(static_cast<uint32_t>(group_tag), static_cast<int32_t>(action_tag),
                                           slots, new_tags.data());
    uint32_t code = 0;
    char text[TOKA_STATUS_TEXT_LEN];
    TOKA_get_last_status(&code, text);
    check(std::memchr(text, '\0', sizeof text) != nullptr, "an unterminated status text");
    return result;
}

void write_host_file(const std::string &path, std::string_view contents) {
    const std::string real = host_root() + path;
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(real).parent_path(), ignored);
    FILE *f = std::fopen(real.c_str(), "wb");
    if (f == nullptr) fail("cannot write a host file");
    // An empty view may hold a null pointer, so fwrite is skipped and the file is simply left
    // empty.
    if (!contents.empty() && std::fwrite(contents.data(), 1, contents.size(), f) != contents.size())
        fail("cannot write a host file");
    std::fclose(f);
}

// A file that cannot be opened reads as empty text, the same as an empty file.
std::string read_host_file(const std::string &path) {
    std::string text;
    FILE *f = std::fopen((host_root() + path).c_str(), "rb");
    if (f == nullptr) return text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    std::fclose(f);
    return text;
}

}  // namespace toka::fuzz
