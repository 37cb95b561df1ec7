// What the fuzz targets share: one temporary host root for the run, a reader over the fuzzer's input,
// a library session against the simulated adapter, and the checks that turn a silent fault into a crash
// the fuzzer reports.
//
// A new target is one file, fuzz/<name>_fuzz.cpp, defining LLVMFuzzerTestOneInput, and a seed corpus in
// fuzz/corpus/<name>/ (optionally a dictionary fuzz/<name>.dict); fuzz/run picks both up.
//
//   extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
//       toka::fuzz::Session session("qm3");   // fresh root contents, scenario, TOKA_init
//       ... calls of the library on the input ...
//       return 0;                            // ~Session: TOKA_exit, counter and descriptors checked
//   }
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"
#include "sim/sim.h"

namespace toka::fuzz {

// The host root of this run: made on first use (with empty tmp/ and scratch/), removed at exit, and
// set as the host layer's root.
const std::string &host_root();
// Empties tmp/ and scratch/ of the root, so that no input sees files an earlier one left.
void reset_host_root();

// Reports a broken invariant and aborts, so the fuzzer keeps the input.
[[noreturn]] void fail(const char *what);
inline void check(bool holds, const char *what) {
    if (!holds) fail(what);
}

// Takes the fuzzer's bytes front to back; past the end every read yields zeros.
class Input {
  public:
    Input(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    size_t remaining() const { return size_ - pos_; }
    bool empty() const { return pos_ >= size_; }
    uint8_t byte();
    uint16_t u16();
    uint32_t u32();
    // Up to `max` bytes, fewer at the end.
    std::string_view bytes(size_t max);
    // The rest of the input.
    std::string_view rest() { return bytes(remaining()); }

  private:
    const uint8_t *data_;
    size_t size_;
    size_t pos_ = 0;
};

// Sits between the library and the simulated adapter and changes bytes of what the driver hands back:
// every answered request (firmware command or driver information request) is counted from 0, and each
// planned change for that request's number overwrites one byte of the buffer, its offset taken modulo
// the buffer's length.
class ReplyMutator final : public host::Devices {
  public:
    struct Change {
        uint32_t request;
        uint32_t offset;
        uint8_t value;
    };

    explicit ReplyMutator(host::Devices &inner) : inner_(inner) {}
    void plan(std::vector<Change> changes) { changes_ = std::move(changes); }
    uint32_t requests() const { return requests_; }
    // Counts the requests from 0 again, so that the planned changes meet what comes next (an action
    // after start-up) rather than start-up itself.
    void restart() { requests_ = 0; }

    int open(const char *path, int flags) override { return inner_.open(path, flags); }
    int close(int fd) override { return inner_.close(fd); }
    int ioctl(int fd, unsigned long request, void *buffer, size_t length) override;

  private:
    host::Devices &inner_;
    std::vector<Change> changes_;
    uint32_t requests_ = 0;
};

// The rest of the input as planned changes: records of five bytes, u16 request number, u16 offset, the
// byte's new value (a shorter tail is ignored).
std::vector<ReplyMutator::Change> read_changes(Input &in);

// The host faces every session runs on: files confined to the run's host root (a relative path or one
// with a ".." component is refused, so no input makes the library write outside it), no commands (none
// is started; every one reads as not found) and a clock whose sleeps return at once.
host::Host confined_faces();

// One library session against a simulated host: the root emptied, the confined faces, the scenario
// loaded and installed (behind a ReplyMutator with the planned changes when some are given), TOKA_init. The
// destructor closes the library and aborts when heap blocks of the library or simulated descriptors outlive
// it.
class Session {
  public:
    // `before_init` runs once the host is in place (the simulator's host files written) and before
    // TOKA_init: the place to put files the start-up reads.
    explicit Session(const std::string &scenario, const std::vector<ReplyMutator::Change> *changes = nullptr,
                     const std::function<void()> &before_init = {});
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    sim::Simulator &sim() { return *sim_; }
    // The reply mutator, when changes were planned; NULL else.
    ReplyMutator *mutator() { return mutator_.get(); }
    uint32_t init_result() const { return init_result_; }

  private:
    std::unique_ptr<sim::Simulator> sim_;
    std::unique_ptr<ReplyMutator> mutator_;
    int32_t baseline_ = 0;
    uint32_t init_result_ = 0;
};

// Every node of the current tree with the given kind (1 group, 2 property, 3 action, 4 link), by tag.
std::vector<int32_t> tags_of_kind(uint32_t kind);

// The tag at a path of display names below ROOT ("Quilmar0/FATData"), or -1.
int32_t tag_at(const std::string &path);
// Reads every property of the tree whose group lies at or below the path ("" for all), checking that
// each value read is terminated. A read may rebuild the tree; what the old tags name then is skipped.
void read_properties_below(const std::string &path);
// Runs the action of the group at the path, the parameters given in order and the other slots not
// given; the action's result, or 1 when the group or the action is missing. The last status text must
// be terminated.
uint32_t run_action(const std::string &group, const char *action, const std::vector<std::string> &params);

// A file at a host path inside the run's root, its directories made.
void write_host_file(const std::string &path, std::string_view contents);
// The whole file at a host path; empty when missing.
std::string read_host_file(const std::string &path);

}  // namespace toka::fuzz
