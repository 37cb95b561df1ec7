#include "support/harness.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "engine/log.h"
#include "engine/node.h"
#include "toka/toka.h"

namespace toka::fuzz {

namespace {

std::string make_root() {
    std::string pattern = (std::filesystem::temp_directory_path() / "toka-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) fail("cannot make a host root");
    for (const char *dir : {"/tmp", "/scratch"}) ::mkdir((pattern + dir).c_str(), 0755);
    return pattern;
}

void remove_root() {
    std::error_code ignored;
    std::filesystem::remove_all(host_root(), ignored);
}

void empty_directory(const std::string &dir) {
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator(dir, ec)) {
        std::error_code ignored;
        std::filesystem::remove_all(entry.path(), ignored);
    }
}

}  // namespace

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

uint16_t Input::u16() {
    const uint16_t lo = byte();
    return static_cast<uint16_t>(lo | (byte() << 8));
}

uint32_t Input::u32() {
    const uint32_t lo = u16();
    return lo | (static_cast<uint32_t>(u16()) << 16);
}

std::string_view Input::bytes(size_t max) {
    const size_t n = max < remaining() ? max : remaining();
    std::string_view out(reinterpret_cast<const char *>(data_) + pos_, n);
    pos_ += n;
    return out;
}

int ReplyMutator::ioctl(int fd, unsigned long request, void *buffer, size_t length) {
    const int result = inner_.ioctl(fd, request, buffer, length);
    const uint32_t number = requests_++;
    if (result != 0 || buffer == nullptr || length == 0) return result;
    auto *bytes = static_cast<uint8_t *>(buffer);
    for (const Change &c : changes_)
        if (c.request == number) bytes[c.offset % length] = c.value;
    return result;
}

Session::Session(const std::string &scenario, const std::vector<ReplyMutator::Change> *changes)
    : sim_(std::make_unique<sim::Simulator>()) {
    reset_host_root();
    // A level a previous input set must not turn the log on for this one.
    toka_debug_level = 0;
    baseline_ = toka_counter;
    if (!sim_->load(scenario)) fail("unknown scenario");
    if (changes == nullptr) {
        sim_->install();
    } else {
        mutator_ = std::make_unique<ReplyMutator>(*sim_);
        mutator_->plan(*changes);
        sim_->write_host_files();
        host::install({nullptr, mutator_.get(), nullptr, nullptr});
    }
    // Answers stay as the firmware would give them; what a target changes is the point of the target.
    sim_->set_journaling(false);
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
