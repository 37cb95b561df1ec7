// An erase killed inside its rewrite of the saved-target file while another process adds targets to
// another logical HBA: the file is the version before the erase or the one after it, and every target
// the other process added keeps its record.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <string_view>
#include <thread>

#include "host/host.h"
#include "initiator_fixture.h"
#include "iscsi/file_store.h"
#include "support/host_testing.h"
#include "support/processes.h"

namespace {

using namespace toka::test;
namespace files = toka::iscsi::files;
namespace host = toka::host;

// Where in the rewrite of the saved-target file the eraser dies.
enum class Death { TemporaryOpened, BeforeRename, AfterRename };

// The file face of the eraser: what it is asked passes on, until the rewrite of the saved-target file
// reaches the moment of death.
class DyingFiles final : public host::testing::ForwardingFiles {
  public:
    DyingFiles(host::Files &inner, Death death) : ForwardingFiles(inner), death_(death) {}
    int open(const char *path, int flags, mode_t mode) override {
        const int fd = inner_.open(path, flags, mode);
        if (death_ == Death::TemporaryOpened && path == std::string_view(format().temporary))
            ::raise(SIGKILL);
        return fd;
    }
    int rename(const char *from, const char *to) override {
        const bool ours = to == std::string_view(format().path);
        if (ours && death_ == Death::BeforeRename) ::raise(SIGKILL);
        const int renamed = inner_.rename(from, to);
        if (ours && death_ == Death::AfterRename) ::raise(SIGKILL);
        return renamed;
    }

  private:
    static const files::Format &format() { return files::format(files::File::Targets); }
    Death death_;
};

constexpr const char *kErased[] = {"iqn.2001-05.com.example:a", "iqn.2001-05.com.example:b"};

class EraseKillTest : public InitiatorTest {
  protected:
    EraseKillTest() : InitiatorTest("ferrox") {}
    static std::string added(int64_t n) { return "iqn.2001-05.com.example:added" + std::to_string(n); }
    // The first function's saved targets, put back before each erase.
    static bool save_first_functions_targets() {
        for (const char *name : kErased) {
            std::string line = target_record(kKey0, name, "10.0.0.1", "3260");
            line.pop_back();
            if (files::append_record(files::File::Targets, line) != 0) return false;
        }
        return true;
    }
    // The adder's last count waiting in the channel, if any; an adder that ended sends no more.
    static void drain(const Channel &progress, int64_t &count) {
        while (progress.ready()) {
            const int64_t n = progress.receive_count();
            if (n < 0) return;
            count = n;
        }
    }
    // The file is sound, holds the first function's targets or none of them, and the records of the
    // first `count` added targets. The number of the first function's records it holds.
    size_t expect_whole(int64_t count, const std::string &when) {
        const std::string text = read_file(kTargets);
        EXPECT_EQ(files::first_damage(text, files::format(files::File::Targets).fields), -1)
            << when << ": a damaged line";
        std::vector<bool> kept(static_cast<size_t>(count), false);
        size_t erased = 0;
        for (const auto &r : records(kTargets)) {
            if (r.at(1) == "iSCSIPhysicalHBA0") ++erased;
            for (int64_t n = 0; n < count; ++n)
                if (r.at(1) == "iSCSIPhysicalHBA1" && r.at(3) == added(n))
                    kept[static_cast<size_t>(n)] = true;
        }
        for (int64_t n = 0; n < count; ++n)
            EXPECT_TRUE(kept[static_cast<size_t>(n)]) << when << ": " << added(n);
        return erased;
    }
};

TEST_F(EraseKillTest, TheFileIsOneVersionAndTheOtherLogicalHbasTargetsStay) {
    // The other process adds targets to the second function's logical HBA until told to stop, and tells
    // how many it has added after each.
    Channel stop, progress;
    const pid_t adder = spawn([&] {
        for (int64_t n = 0; !stop.ready() && n < 250; ++n) {
            const std::string ip = "10.5." + std::to_string(n / 200) + "." + std::to_string(n % 200 + 1);
            if (act(lhba(0, 1), "AddTarget", {added(n), ip}).result != 0) return 1;
            progress.send_count(n + 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return 0;
    });
    progress.close_write();
    struct Case {
        const char *what;
        Death death;
        bool erased;  // whether the file is the version after the erase
    };
    const Case cases[] = {
        {"killed with its temporary just opened", Death::TemporaryOpened, false},
        {"killed before the rename", Death::BeforeRename, false},
        {"killed after the rename", Death::AfterRename, true},
    };
    int64_t confirmed = 0;
    for (int round = 0; round < 4; ++round) {
        for (const Case &c : cases) {
            const pid_t eraser = spawn([&] {
                if (!save_first_functions_targets()) return 2;
                DyingFiles dying(host::files(), c.death);
                host::install({&dying, &host::devices(), &host::commands(), &host::clock()});
                act("Quilmar0/iSCSIPhysicalHBA0", "EraseConfiguration");
                return 3;  // the erase should not have come through
            });
            EXPECT_EQ(exit_code(eraser), -1) << c.what << ": the eraser was not killed";
            drain(progress, confirmed);
            const size_t left = expect_whole(confirmed, c.what);
            EXPECT_EQ(left, c.erased ? 0u : std::size(kErased)) << c.what;
            // What a killed eraser left is taken away as a later erase would.
            ASSERT_EQ(act("Quilmar0/iSCSIPhysicalHBA0", "EraseConfiguration").result, 0u)
                << last_status().text;
        }
    }
    stop.send('x');
    EXPECT_EQ(exit_code(adder), 0) << "an add failed";
    drain(progress, confirmed);
    expect_whole(confirmed, "at the end");
    EXPECT_GT(confirmed, 0) << "no target was added while the erases ran";
}

}  // namespace
