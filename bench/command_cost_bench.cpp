// What start-up costs beside its time, each measured once in a fresh run of this program so that no
// earlier benchmark's heap, pools or caches stand in for what start-up itself needs:
//
//   BM_StartupInstructions/16   under callgrind (when valgrind is installed): the instructions of one
//                               16-adapter start-up per firmware command, the simulator's share of them,
//                               and the instructions of one TOKA_get_property_val of a stored value.
//   BM_StartupResident/16       the resident growth of a 16-adapter start-up, split into the library's
//                               share, the simulator's (its scenario and the tables it builds while
//                               answering) and the pages of the program's code a first start-up touches.
//
// Both report counters only; their times measure nothing. The measuring run is started on the first
// repetition and its figures are reported again by the others.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/tree_nodes.h"
#include "engine/node.h"
#include "host/host.h"
#include "sim/sim.h"
#include "toka/toka.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define TOKA_BENCH_CALLGRIND 1
#else
#define TOKA_BENCH_CALLGRIND 0
#define RUNNING_ON_VALGRIND 0
#endif

extern char **environ;

namespace {

namespace fs = std::filesystem;
using toka::bench::tree_nodes;

// Set in the measuring run: the directory its figures go to.
constexpr const char *kChildVariable = "TOKA_BENCH_MEASURE_INTO";
constexpr int kAdapters = 16;
constexpr int kStoredReads = 1000;

std::optional<std::string> child_directory() {
    const char *dir = std::getenv(kChildVariable);
    if (dir == nullptr || *dir == '\0') return std::nullopt;
    return std::string(dir);
}

// The Devices face in front of the simulator: it tells which work is the simulator's by bracketing every
// request the library makes of it.
class Bracket final : public toka::host::Devices {
  public:
    explicit Bracket(toka::host::Devices &inner) : inner_(inner) {}
    int open(const char *path, int flags) override {
        enter();
        const int r = inner_.open(path, flags);
        leave();
        return r;
    }
    int ioctl(int fd, unsigned long request, void *buffer, size_t length) override {
        enter();
        const int r = inner_.ioctl(fd, request, buffer, length);
        leave();
        return r;
    }
    int close(int fd) override {
        enter();
        const int r = inner_.close(fd);
        leave();
        return r;
    }
    // Collect instructions inside the simulator only.
    bool collect_inside = false;
    // Count the heap the simulator keeps from its requests.
    bool count_heap = false;
    long long heap_kept = 0;

  private:
    static long long heap_in_use() {
        const struct mallinfo2 m = mallinfo2();
        return static_cast<long long>(m.uordblks + m.hblkhd);
    }
    void enter() {
        if (count_heap) heap_at_entry_ = heap_in_use();
#if TOKA_BENCH_CALLGRIND
        if (collect_inside) CALLGRIND_TOGGLE_COLLECT;
#endif
    }
    void leave() {
#if TOKA_BENCH_CALLGRIND
        if (collect_inside) CALLGRIND_TOGGLE_COLLECT;
#endif
        if (count_heap) heap_kept += heap_in_use() - heap_at_entry_;
    }
    toka::host::Devices &inner_;
    long long heap_at_entry_ = 0;
};

// A host root of its own with the simulated 16-adapter host, its Devices face bracketed.
class MeasuredHost {
  public:
    MeasuredHost() {
        std::string pattern = (fs::temp_directory_path() / "toka-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) root_ = pattern;
        for (const char *dir : {"/tmp", "/scratch"}) ::mkdir((root_ + dir).c_str(), 0755);
        toka::host::set_root(root_);
        sim_.load("max");
        sim_.set_journaling(false);
        sim_.install();
        toka::host::install({&toka::host::files(), &bracket_, &toka::host::commands(), &toka::host::clock()});
    }
    ~MeasuredHost() {
        toka::host::install({&toka::host::files(), &sim_, &toka::host::commands(), &toka::host::clock()});
        sim_.uninstall();
        toka::host::set_root("/");
        std::error_code ignored;
        if (!root_.empty()) fs::remove_all(root_, ignored);
    }
    Bracket &bracket() { return bracket_; }
    uint64_t commands() const { return sim_.command_count(); }

  private:
    std::string root_;
    toka::sim::Simulator sim_;
    Bracket bracket_{sim_};
};

void write_figures(const std::string &dir, const std::map<std::string, double> &figures) {
    std::ofstream out(dir + "/figures");
    for (const auto &[name, value] : figures) out << name << ' ' << value << '\n';
}

std::map<std::string, double> read_figures(const std::string &dir) {
    std::map<std::string, double> figures;
    std::ifstream in(dir + "/figures");
    std::string name;
    double value = 0;
    while (in >> name >> value) figures[name] = value;
    return figures;
}

// Runs this program again with `prefix` in front, only the benchmark `name`, and the measuring
// variable set; false when it could not run or failed.
bool measure_in_fresh_run(const std::vector<std::string> &prefix, const std::string &name,
                          const std::string &dir) {
    std::error_code error;
    const std::string self = fs::read_symlink("/proc/self/exe", error).string();
    if (error) return false;
    std::vector<std::string> args = prefix;
    args.push_back(self);
    args.push_back("--benchmark_filter=^" + name + "/");
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text{std::string(kChildVariable) + "=" + dir};
    for (char **e = environ; *e != nullptr; ++e) {
        if (std::strncmp(*e, kChildVariable, std::strlen(kChildVariable)) != 0) env_text.emplace_back(*e);
    }
    std::vector<char *> envp;
    for (std::string &e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (dir + "/errors").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool valgrind_installed() {
    const char *path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (!dir.empty() && ::access((dir + "/valgrind").c_str(), X_OK) == 0) return true;
    }
    return false;
}

// The instructions of each dump callgrind wrote, by the text the dump was asked with.
std::map<std::string, double> callgrind_dumps(const std::string &dir) {
    std::map<std::string, double> dumps;
    for (const auto &entry : fs::directory_iterator(dir)) {
        if (entry.path().filename().string().rfind("callgrind.", 0) != 0) continue;
        std::ifstream in(entry.path());
        std::string line, trigger;
        double total = -1;
        while (std::getline(in, line)) {
            const std::string client = "desc: Trigger: Client Request: ";
            if (line.rfind(client, 0) == 0) trigger = line.substr(client.size());
            if (line.rfind("summary: ", 0) == 0) total = std::stod(line.substr(9));
            if (line.rfind("totals: ", 0) == 0 && total < 0) total = std::stod(line.substr(8));
        }
        if (!trigger.empty() && total >= 0) dumps[trigger] = total;
    }
    return dumps;
}

struct TempDir {
    std::string path;
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "toka-bench-figures-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) path = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        if (!path.empty()) fs::remove_all(path, ignored);
    }
};

// ---- instructions -------------------------------------------------------------------------------------

// In the run under callgrind: a start-up untimed first (so that tables, lazy bindings and the
// simulator's lazily built answers are in place, as for every build but a process's first), then one
// start-up counted whole, one counted inside the simulator only, and a series of stored-value reads.
void count_instructions(const std::string &dir) {
#if TOKA_BENCH_CALLGRIND
    MeasuredHost host;
    if (TOKA_init() != 0) return;
    TOKA_exit();

    const uint64_t before = host.commands();
    CALLGRIND_TOGGLE_COLLECT;
    TOKA_init();
    CALLGRIND_TOGGLE_COLLECT;
    CALLGRIND_DUMP_STATS_AT("startup");
    const double commands = static_cast<double>(host.commands() - before);
    const double nodes = tree_nodes();
    TOKA_exit();

    host.bracket().collect_inside = true;
    TOKA_init();
    host.bracket().collect_inside = false;
    CALLGRIND_DUMP_STATS_AT("simulator");

    uint32_t property = 0;
    TOKA_get_node_tag(0, "TOKAHierarchyVersion", &property, 2);
    char value[TOKA_VALUE_LEN];
    CALLGRIND_TOGGLE_COLLECT;
    for (int i = 0; i < kStoredReads; ++i) {
        TOKA_get_property_val(0, static_cast<int32_t>(property), value, sizeof value);
        benchmark::DoNotOptimize(value);
    }
    CALLGRIND_TOGGLE_COLLECT;
    CALLGRIND_DUMP_STATS_AT("stored");
    TOKA_exit();
    write_figures(dir, {{"commands", commands}, {"nodes", nodes}});
#else
    (void)dir;
#endif
}

void BM_StartupInstructions(benchmark::State &state) {
    if (const auto dir = child_directory()) {
        if (RUNNING_ON_VALGRIND) count_instructions(*dir);
        for (auto _ : state) {
        }
        return;
    }
    static std::map<std::string, double> figures;
    static std::string failure;
    if (figures.empty() && failure.empty()) {
        TempDir dir;
        if (!TOKA_BENCH_CALLGRIND || !valgrind_installed()) {
            failure = "valgrind is not installed: no instruction counts";
        } else if (!measure_in_fresh_run({"valgrind", "--tool=callgrind", "--collect-atstart=no",
                                          "--callgrind-out-file=" + dir.path + "/callgrind.out"},
                                         "BM_StartupInstructions/16", dir.path)) {
            failure = "the run under callgrind failed";
        } else {
            figures = read_figures(dir.path);
            for (const auto &[name, value] : callgrind_dumps(dir.path)) figures[name] = value;
            if (figures.count("commands") == 0 || figures.count("startup") == 0 || figures["commands"] <= 0)
                failure = "the run under callgrind reported nothing";
        }
    }
    for (auto _ : state) {
    }
    if (!failure.empty()) {
        state.SkipWithError(failure.c_str());
        return;
    }
    const double commands = figures["commands"];
    state.counters["adapters"] = kAdapters;
    state.counters["commands"] = commands;
    state.counters["instructions_per_command"] = figures["startup"] / commands;
    state.counters["simulator_per_command"] = figures["simulator"] / commands;
    state.counters["instructions_per_node"] = figures["startup"] / figures["nodes"];
    state.counters["stored_value_read"] = figures["stored"] / kStoredReads;
}

// ---- resident memory ----------------------------------------------------------------------------------

// Resident bytes of the process, all of them or those of mappings backed by a file (the program's
// code and data, which a first start-up faults in).
struct Resident {
    double all = 0, files = 0;
};

Resident resident() {
    Resident r;
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool file_backed = false;
    while (std::getline(smaps, line)) {
        const size_t dash = line.find('-');
        if (dash != std::string::npos && dash > 0 && std::isxdigit(static_cast<unsigned char>(line[0])) &&
            line.find(' ') > dash) {
            // A mapping's first line: its path, when it has one, is its sixth field.
            std::istringstream fields(line);
            std::string range, perms, offset, device, inode, path;
            fields >> range >> perms >> offset >> device >> inode >> path;
            file_backed = !path.empty() && path[0] == '/';
        } else if (line.rfind("Rss:", 0) == 0) {
            const double bytes = std::stod(line.substr(4)) * 1024;
            r.all += bytes;
            if (file_backed) r.files += bytes;
        }
    }
    return r;
}

// In the fresh run: the growth from loading the scenario, then from the start-up, with the heap the
// simulator kept from the requests it answered meanwhile. Pages of the program's files that the
// start-up touched for the first time are counted apart: they belong to no tree.
void measure_resident(const std::string &dir) {
    const Resident at_start = resident();
    MeasuredHost host;
    const Resident after_scenario = resident();
    host.bracket().count_heap = true;
    if (TOKA_init() != 0) return;
    const Resident after_startup = resident();
    host.bracket().count_heap = false;
    const double nodes = tree_nodes();
    TOKA_exit();
    const double simulator_heap = static_cast<double>(host.bracket().heap_kept);
    const double code = after_startup.files - after_scenario.files;
    write_figures(dir, {{"total", after_startup.all - at_start.all},
                        {"simulator", after_scenario.all - at_start.all + simulator_heap},
                        {"code", code},
                        {"library", after_startup.all - after_scenario.all - code - simulator_heap},
                        {"nodes", nodes}});
}

void BM_StartupResident(benchmark::State &state) {
    if (const auto dir = child_directory()) {
        measure_resident(*dir);
        for (auto _ : state) {
        }
        return;
    }
    static std::map<std::string, double> figures;
    if (figures.empty()) {
        TempDir dir;
        if (measure_in_fresh_run({}, "BM_StartupResident/16", dir.path)) figures = read_figures(dir.path);
    }
    for (auto _ : state) {
    }
    if (figures.count("total") == 0) {
        state.SkipWithError("the measuring run failed");
        return;
    }
    constexpr double kMiB = 1024.0 * 1024.0;
    state.counters["adapters"] = kAdapters;
    state.counters["resident_MiB"] = figures["total"] / kMiB;
    state.counters["library_MiB"] = figures["library"] / kMiB;
    state.counters["simulator_MiB"] = figures["simulator"] / kMiB;
    state.counters["code_MiB"] = figures["code"] / kMiB;
    state.counters["library_per_node"] = figures["library"] / figures["nodes"];
}

BENCHMARK(BM_StartupInstructions)->Arg(kAdapters)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupResident)->Arg(kAdapters)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
