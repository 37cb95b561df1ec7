// The fixture every suite builds on, and small lookups many suites need.
//
// Each test gets a fresh temporary host root (a directory with empty tmp/ and scratch/, the shape of a
// host without adapters), the suite's own host faces if it installs any, TOKA_init in SetUp and
// TOKA_exit in TearDown, and a check that toka_counter is back at its value from before the test. The
// root lies under /dev/shm where that is a writable memory file system, else in the temporary
// directory; TearDown removes it.
//
//   class MySuite : public toka::test::LibraryTest {
//   protected:
//       void install_host() override { toka::host::install({&files_, &sim_devices_, nullptr, nullptr}); }
//   };
//
// Faces installed in install_host() must outlive TearDown (members of the suite do); TearDown puts the
// POSIX faces back before the members go. A suite that overrides TearDown calls LibraryTest::TearDown()
// last. A suite that wants to open the library itself calls defer_init() in its constructor and init()
// (or TOKA_init) in the test; TearDown closes every client still open, however it was opened.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "engine/node.h"

namespace toka::test {

// Where fresh host roots go: /dev/shm where that is a writable memory file system, else the temporary
// directory.
const std::filesystem::path &host_roots_directory();

class LibraryTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Runs after the fresh host root is in place and before TOKA_init.
    virtual void install_host() {}

    // Called from a suite's constructor: SetUp then does not open the library.
    void defer_init() { init_in_setup_ = false; }
    // TOKA_init, which must return 0.
    void init();

    // The temporary directory that stands for "/" during this test, and a host path inside it.
    const std::string &host_root() const { return root_; }
    std::string host_path(const std::string &path) const { return root_ + path; }

    int32_t counter_baseline() const { return baseline_; }

  private:
    bool init_in_setup_ = true;
    std::string root_;
    int32_t baseline_ = 0;
};

// The node at a path of display names below ROOT, compared without case as clients name them
// ("Quilmar0/iSCSIPhysicalHBA0"; "" and "ROOT" are ROOT itself). Links on the way are followed; the
// last element is returned as found (a link stays a link). NULL when a step is missing.
toka_node *find_node(const std::string &path);
// Its tag, or -1.
int32_t find_tag(const std::string &path);

// The value a read of the property at the path yields: its handler run with operation 0, as the engine
// runs it (the last status is not reset first). nullopt when the path names no property or the handler
// refuses.
std::optional<std::string> property_value(const std::string &path);
// The value stored in the property's record, without running the handler.
std::optional<std::string> stored_value(const std::string &path);

struct Status {
    uint32_t code = 0;
    std::string text;
};
// What TOKA_get_last_status reports.
Status last_status();

}  // namespace toka::test
