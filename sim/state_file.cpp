// The simulated host's state file under the host root: read when the host starts, set aside when
// damaged, and changed at the end of every client call that changed what flash keeps.
//
// A command costs nothing here but a note of the adapter it reached; an answer that changes a persistent
// login entry marks that entry. At the end of the call the adapters reached have their own record and
// their functions' records compared by fingerprint (records that do not grow with the targets), and the
// records that changed, with the marked entries, are appended as one batch under the file's lock: first
// the batches other processes appended since are read and taken in, record by record, and a record both
// changed setting by setting, so that two clients on one root lose nothing of each other's. When the
// batches outgrow the first part, the whole file is written anew through a temporary name of this
// process's own and renamed into place.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "sim/sim.h"
#include "sim/state.h"

namespace toka::sim {

namespace {

// A batch log longer than its first part, and than this, is folded into a new first part.
constexpr uint64_t kCompactAfter = 256u << 10;

bool read_all(int fd, uint64_t from, std::string *text) {
    struct stat st;
    if (::fstat(fd, &st) != 0 || static_cast<uint64_t>(st.st_size) > kMaxStateFile) return false;
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    text->resize(size > from ? size - from : 0);
    size_t done = 0;
    while (done < text->size()) {
        const ssize_t n =
            ::pread(fd, text->data() + done, text->size() - done, static_cast<off_t>(from + done));
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    text->resize(done);
    return true;
}

bool write_all(int fd, const std::string &text) {
    for (size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// 1 with the file's bytes, 0 when there is no file, -1 when it cannot be read.
int read_state_file(std::string *text, struct stat *st) {
    const int fd = host::files().open(kStateFile, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? 0 : -1;
    const bool ok = ::fstat(fd, st) == 0 && S_ISREG(st->st_mode) && read_all(fd, 0, text);
    ::close(fd);
    return ok ? 1 : -1;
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
        if (host::files().rename_noreplace(kStateFile, name.c_str()) == 0) return name;
        if (errno != EEXIST) break;
    }
    host::files().unlink(kStateFile);
    return {};
}

void make_state_directory() {
    std::string dir;
    for (const char *part : {"/var", "/lib", "/toka-sim"}) {
        dir += part;
        host::files().mkdir(dir.c_str(), 0755);
    }
}

// The file's lock, held while it lives: every change of the file is made under it.
class StateLock {
  public:
    StateLock() {
        make_state_directory();
        fd_ = host::files().open(kStateLock, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd_ >= 0 && (::fchmod(fd_, 0600) != 0 || ::flock(fd_, LOCK_EX) != 0)) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~StateLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    StateLock(const StateLock &) = delete;
    StateLock &operator=(const StateLock &) = delete;
    bool held() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

}  // namespace

bool Simulator::persist() {
    if (const std::string refused = root_refusal(host::root()); !refused.empty()) {
        std::fprintf(stderr, "simulated host: %s\n", refused.c_str());
        return false;
    }
    persist_ = true;
    restore_state();
    return true;
}

void Simulator::forget_state() {
    host::files().unlink(kStateFile);
    file_known_ = false;
    records_ = {};
    load(scenario_);
}

size_t Simulator::adapter_index(const Adapter *adapter) const {
    const std::vector<Adapter> &adapters = host_.adapters;
    if (adapter < adapters.data() || adapter >= adapters.data() + adapters.size()) return adapters.size();
    return static_cast<size_t>(adapter - adapters.data());
}

void Simulator::take_prints() {
    const size_t n = host_.adapters.size();
    adapter_prints_.assign(n, 0);
    function_prints_.assign(n, {});
    whole_prints_.assign(n, 0);
    touched_.assign(n, 0);
    for (size_t i = 0; i < n; ++i) {
        const Adapter &a = host_.adapters[i];
        adapter_prints_[i] = adapter_fingerprint(a);
        for (const Function &f : a.functions) function_prints_[i].push_back(function_fingerprint(f));
        if (journaling_) whole_prints_[i] = state_fingerprint(a);
    }
}

void Simulator::restore_state() {
    state_problem_.clear();
    set_aside_.clear();
    records_ = {};
    file_known_ = false;
    entries_.clear();
    std::string text;
    struct stat st = {};
    const int found = read_state_file(&text, &st);
    size_t good_end = 0;
    std::vector<std::string> carried;
    if (found < 0) {
        state_problem_ = "it cannot be read";
    } else if (found > 0 && read_records(text, records_, &good_end, &state_problem_) &&
               apply_records(host_, records_, &carried, &state_problem_)) {
        file_known_ = true;
        file_device_ = st.st_dev;
        file_inode_ = st.st_ino;
        file_end_ = good_end;
        file_base_ = text.find("\nchecksum ") + 19;
    }
    if (!state_problem_.empty()) {
        records_ = {};
        set_aside_ = set_file_aside();
        std::fprintf(stderr, "simulated host: state file %s refused (%s)%s%s; the host starts as a new one\n",
                     kStateFile, state_problem_.c_str(), set_aside_.empty() ? "" : ", set aside as ",
                     set_aside_.c_str());
    }
    // What the file holds, then what the power-on changed of it: only that is written.
    settle_state(host_);
    // A new host's records as they start: what its changes are made from, should another process
    // write the file first.
    if (!file_known_) host_records(host_, records_);
    take_prints();
    power_on(host_);
    settle_state(host_);
    touched_.assign(host_.adapters.size(), 1);
    flush_state();
}

void Simulator::flash_changed(const Adapter &adapter) {
    note_command(const_cast<Adapter *>(&adapter));
}

void Simulator::entry_changed(const Adapter &adapter, const Function &function,
                              const PersistentEntry &entry) {
    if (!persist_) return;
    const size_t index = adapter_index(&adapter);
    if (index >= host_.adapters.size()) return;
    MarkedEntry marked;
    marked.adapter = index;
    marked.function = static_cast<size_t>(&function - adapter.functions.data());
    marked.identity.target = entry.target;
    marked.identity.address = entry.address;
    marked.identity.port = entry.port;
    marked.identity.isid = entry.isid;
    entries_.insert_or_assign(persistent_key(adapter, function, entry), std::move(marked));
}

void Simulator::note_command(Adapter *adapter) {
    if (!persist_) return;
    const size_t index = adapter_index(adapter);
    if (index < touched_.size()) touched_[index] = 1;
    if (call_depth_ == 0) flush_state();
}

void Simulator::client_call(bool begin) {
    if (begin) {
        ++call_depth_;
        return;
    }
    if (call_depth_ > 0 && --call_depth_ == 0) flush_state();
}

bool Simulator::write_whole(const std::string &text) {
    host::Files &files = host::files();
    const std::string temporary = std::string(kStateFile) + "." + std::to_string(host::clock().pid()) + "." +
                                  std::to_string(++temporaries_) + ".new";
    const int fd = files.open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool ok = fd >= 0 && ::fchmod(fd, 0600) == 0 && write_all(fd, text) && ::fsync(fd) == 0;
    struct stat st = {};
    ok = ok && ::fstat(fd, &st) == 0;
    if (fd >= 0) ok = ::close(fd) == 0 && ok;
    ok = ok && files.rename(temporary.c_str(), kStateFile) == 0;
    if (!ok) {
        files.unlink(temporary.c_str());
        return false;
    }
    file_known_ = true;
    file_device_ = st.st_dev;
    file_inode_ = st.st_ino;
    file_end_ = file_base_ = text.size();
    ++state_writes_;
    state_bytes_ += text.size();
    return true;
}

// Takes in what other processes wrote since this one last read or wrote the file: their batches, or the
// whole file when it was written anew. A record this process changed too takes in what they changed of it
// and keeps what this process changed (merge_record); a persistent entry this process marked stays its.
bool Simulator::merge_others(int fd, std::vector<ChangedRecord> &mine) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return false;
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    const bool appended =
        file_known_ && st.st_dev == file_device_ && st.st_ino == file_inode_ && size >= file_end_;
    if (appended && size == file_end_) return true;
    // What this process's changes were made from, before the others' replace it.
    std::map<std::string, std::string, std::less<>> base;
    for (const ChangedRecord &c : mine)
        if (!c.entry)
            if (const auto r = records_.by_key.find(c.key); r != records_.by_key.end())
                base[c.key] = r->second.text;
    std::vector<std::string> touched;
    if (appended) {
        std::string tail;
        size_t good_end = 0;
        if (!read_all(fd, file_end_, &tail) ||
            !read_batches(tail, records_, &touched, &good_end, &state_problem_))
            return false;
        // A batch cut short by a writer that died is taken away before anything follows it.
        if (good_end < tail.size() && ::ftruncate(fd, static_cast<off_t>(file_end_ + good_end)) != 0)
            return false;
        file_end_ += good_end;
    } else {
        std::string text;
        StateRecords fresh;
        size_t good_end = 0;
        if (!read_all(fd, 0, &text) || !read_records(text, fresh, &good_end, &state_problem_)) return false;
        for (const auto &[key, r] : fresh.by_key) {
            const auto old = records_.by_key.find(key);
            if (old == records_.by_key.end() || old->second.text != r.text) touched.push_back(key);
        }
        for (const auto &[key, r] : records_.by_key)
            if (fresh.by_key.count(key) == 0) touched.push_back(key);
        if (good_end < text.size() && ::ftruncate(fd, static_cast<off_t>(good_end)) != 0) return false;
        records_ = std::move(fresh);
        file_known_ = true;
        file_device_ = st.st_dev;
        file_inode_ = st.st_ino;
        file_end_ = good_end;
        file_base_ = text.find("\nchecksum ") + 19;
    }
    std::sort(touched.begin(), touched.end());
    touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
    for (const std::string &key : touched) {
        if (entries_.count(key) != 0) continue;
        const auto own =
            std::find_if(mine.begin(), mine.end(), [&](const ChangedRecord &c) { return c.key == key; });
        const auto now = records_.by_key.find(key);
        if (own == mine.end() || now == records_.by_key.end()) {
            apply_record(host_, records_, key);
            continue;
        }
        const auto was = base.find(key);
        const std::string merged =
            merge_record(was == base.end() ? "" : was->second, own->text, now->second.text);
        if (apply_record(host_, key, &merged)) own->text = current_text(*own);
    }
    if (!touched.empty()) {
        // What was taken in is what the file holds now, not a change of this process's.
        const std::vector<char> keep = touched_;
        take_prints();
        touched_ = keep;
    }
    return true;
}

bool Simulator::of_adapter_here(std::string_view key) const {
    const std::string serial = record_serial(key);
    return std::any_of(host_.adapters.begin(), host_.adapters.end(),
                       [&](const Adapter &a) { return a.serial == serial; });
}

std::string Simulator::current_text(const ChangedRecord &c) const {
    const Adapter &a = host_.adapters.at(c.adapter);
    return c.function < a.functions.size() ? record_text(c.key, a, a.functions[c.function])
                                           : record_text(c.key, a);
}

void Simulator::flush_state() {
    if (!persist_) return;
    if (touched_.size() != host_.adapters.size()) take_prints();
    // The records the adapters reached now hold, where they changed.
    std::string batch;
    std::vector<ChangedRecord> changed;  // text "" for an entry gone
    bool unmarked = false;
    for (size_t i = 0; i < host_.adapters.size(); ++i) {
        if (!touched_[i]) continue;
        touched_[i] = 0;
        const Adapter &a = host_.adapters[i];
        const uint64_t print = adapter_fingerprint(a);
        bool any = false;
        if (print != adapter_prints_[i]) {
            adapter_prints_[i] = print;
            ChangedRecord c{adapter_key(a), {}, i, SIZE_MAX, false};
            c.text = current_text(c);
            changed.push_back(std::move(c));
            any = true;
        }
        function_prints_[i].resize(a.functions.size(), 0);
        for (size_t n = 0; n < a.functions.size(); ++n) {
            const uint64_t fprint = function_fingerprint(a.functions[n]);
            if (fprint == function_prints_[i][n]) continue;
            function_prints_[i][n] = fprint;
            ChangedRecord c{function_key(a, a.functions[n]), {}, i, n, false};
            c.text = current_text(c);
            changed.push_back(std::move(c));
            any = true;
        }
        if (journaling_) {
            // Tests run with the journal: an answer that changed an entry without marking it is reported.
            const uint64_t whole = state_fingerprint(a);
            if (whole != whole_prints_[i] && !any && entries_.empty()) unmarked = true;
            whole_prints_[i] = whole;
        }
    }
    for (const auto &[key, marked] : entries_) {
        // The entry as it stands now, or gone.
        std::string text;
        const Adapter &a = host_.adapters.at(marked.adapter);
        if (marked.function < a.functions.size()) {
            const PersistentEntry &id = marked.identity;
            for (const PersistentEntry &e : a.functions[marked.function].initiator.persistent)
                if (e.port == id.port && e.isid == id.isid && e.address == id.address &&
                    e.target == id.target)
                    text = record_text(key, e);
        }
        changed.push_back({key, std::move(text), marked.adapter, marked.function, true});
    }
    if (unmarked) {
        const std::string line = "simulated firmware changed a persistent login entry without marking it";
        complaints_.push_back(line);
        std::fprintf(stderr, "%s\n", line.c_str());
    }
    if (changed.empty()) return;

    StateLock lock;
    const int fd = lock.held() ? host::files().open(kStateFile, O_RDWR | O_NOFOLLOW | O_CLOEXEC) : -1;
    bool ok = lock.held();
    if (fd >= 0) ok = ::fchmod(fd, 0600) == 0 && merge_others(fd, changed);
    // What still differs from the file, after what the others wrote.
    for (const ChangedRecord &c : changed) {
        const auto on_file = records_.by_key.find(c.key);
        if (c.text.empty()) {
            if (on_file == records_.by_key.end()) continue;
            batch += "gone " + c.key + "\n";
            records_.remove(c.key);
        } else {
            if (on_file != records_.by_key.end() && on_file->second.text == c.text) continue;
            batch += c.text;
            records_.put(c.key, c.text);
        }
    }
    entries_.clear();
    if (ok && fd < 0 && errno == ENOENT) {
        // A new host's first change: the file holds every record, its adapters' and the carried ones
        // (those of adapters it lacks).
        StateRecords all;
        host_records(host_, all);
        for (const std::string *text : records_.in_order()) {
            const std::string key = text->substr(7, text->find('\n') - 7);
            if (all.by_key.count(key) == 0 && !of_adapter_here(key)) all.put(key, *text);
        }
        records_ = std::move(all);
        ok = write_whole(render_file(records_));
    } else if (ok && !batch.empty()) {
        const std::string text = render_batch(batch);
        ok = ::lseek(fd, static_cast<off_t>(file_end_), SEEK_SET) >= 0 && write_all(fd, text) &&
             ::fsync(fd) == 0;
        if (ok) {
            file_end_ += text.size();
            ++state_writes_;
            state_bytes_ += text.size();
            if (file_end_ - file_base_ > file_base_ && file_end_ - file_base_ > kCompactAfter)
                ok = write_whole(render_file(records_));
        }
    }
    if (fd >= 0) ::close(fd);
    if (!ok) {
        std::fprintf(stderr, "simulated host: state file %s not written: %s\n", kStateFile,
                     std::strerror(errno));
        file_known_ = false;
    }
}

}  // namespace toka::sim
