// The simulated host's state file under the host root: read when the host starts, set aside when
// damaged, rewritten atomically (temporary file, fsync, rename) after a command changed it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "sim/sim.h"
#include "sim/state.h"

namespace toka::sim {

namespace {

// 1 with the file's bytes, 0 when there is no file, -1 when it cannot be read.
int read_state_file(std::string *text) {
    const int fd = host::files().open(kStateFile, O_RDONLY | O_NOFOLLOW);
    if (fd < 0) return errno == ENOENT ? 0 : -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > kMaxStateFile) {
        ::close(fd);
        return -1;
    }
    text->resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (done < text->size()) {
        const ssize_t n = ::read(fd, text->data() + done, text->size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    text->resize(done);
    return 1;
}

// Moves a refused file out of the way, beside it under the first name no earlier one took.
std::string set_file_aside() {
    for (int n = 0; n < 1000; ++n) {
        std::string name = kStateFile;
        name += ".damaged";
        if (n != 0) {
            name += '.';
            name += std::to_string(n);
        }
        struct stat st;
        if (host::files().lstat(name.c_str(), &st) == 0) continue;
        if (host::files().rename(kStateFile, name.c_str()) == 0) return name;
        break;
    }
    host::files().unlink(kStateFile);
    return {};
}

}  // namespace

void Simulator::persist() {
    persist_ = true;
    restore_state();
}

void Simulator::forget_state() {
    host::files().unlink(kStateFile);
    load(scenario_);
}

void Simulator::restore_state() {
    state_problem_.clear();
    set_aside_.clear();
    carried_.clear();
    written_.clear();
    std::string text;
    const int found = read_state_file(&text);
    if (found < 0) {
        state_problem_ = "it cannot be read";
    } else if (found > 0 && apply_state(host_, text, &carried_, &state_problem_)) {
        written_ = std::move(text);
    }
    if (!state_problem_.empty()) {
        set_aside_ = set_file_aside();
        std::fprintf(stderr, "simulated host: state file %s refused (%s)%s%s; the host starts as a new one\n",
                     kStateFile, state_problem_.c_str(), set_aside_.empty() ? "" : ", set aside as ",
                     set_aside_.c_str());
    }
    power_on(host_);
    settle_state(host_);
    fingerprints_.clear();
    for (const Adapter &a : host_.adapters) fingerprints_.push_back(state_fingerprint(a));
    sections_.clear();
    section_prints_.clear();
}

void Simulator::keep_state(const Adapter *changed) {
    if (!persist_ || changed == nullptr) return;
    const std::vector<Adapter> &adapters = host_.adapters;
    if (changed < adapters.data() || changed >= adapters.data() + adapters.size()) return;
    const auto index = static_cast<size_t>(changed - adapters.data());
    if (fingerprints_.size() != adapters.size()) fingerprints_.assign(adapters.size(), 0);
    const uint64_t now = state_fingerprint(*changed);
    if (fingerprints_[index] == now) return;
    fingerprints_[index] = now;
    write_state();
}

bool Simulator::write_state() {
    // Only the sections of adapters whose lines changed since they were last rendered are made again.
    const std::vector<Adapter> &adapters = host_.adapters;
    sections_.resize(adapters.size());
    section_prints_.resize(adapters.size(), 0);
    for (size_t i = 0; i < adapters.size(); ++i) {
        const uint64_t now = state_fingerprint(adapters[i]);
        if (!sections_[i].empty() && section_prints_[i] == now) continue;
        sections_[i] = render_adapter(adapters[i]);
        section_prints_[i] = now;
    }
    std::string text = join_state(sections_, carried_);
    if (text == written_) return true;
    host::Files &files = host::files();
    std::string dir;
    for (const char *part : {"/var", "/lib", "/toka-sim"}) {
        dir += part;
        files.mkdir(dir.c_str(), 0755);
    }
    const std::string temporary = std::string(kStateFile) + ".new";
    const int fd = files.open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0644);
    bool ok = fd >= 0;
    for (size_t done = 0; ok && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
    }
    if (fd >= 0) {
        ok = ::fsync(fd) == 0 && ok;
        ok = ::close(fd) == 0 && ok;
    }
    ok = ok && files.rename(temporary.c_str(), kStateFile) == 0;
    if (!ok) {
        std::fprintf(stderr, "simulated host: state file %s not written: %s\n", kStateFile,
                     std::strerror(errno));
        files.unlink(temporary.c_str());
        return false;
    }
    written_ = std::move(text);
    ++state_writes_;
    return true;
}

}  // namespace toka::sim
