// The host tool commands for clients, against a recording command runner and a fresh host root: the
// argument vectors the tools get, names refused before anything runs, every outcome of the firmware
// download with the host state it leaves, the PCI bus information, the PCI function list, the NIC
// driver check and the kernel-release table.
#include "backend/host_tools.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "backend/host_services.h"
#include "engine/node.h"
#include "engine/status.h"
#include "firmware/state.h"
#include "schema/template.h"
#include "support/files.h"
#include "support/fixture.h"
#include "support/host_testing.h"

namespace {

using toka::host::CommandResult;
using toka::host::testing::FixedClock;
using toka::host::testing::RecordingCommands;
using Argv = std::vector<std::string>;
using Calls = std::vector<Argv>;

// The host layer's recorder, plus a per-call answer where one program must answer differently by its
// arguments, and a look at the host at the moment a command runs.
class ToolRunner final : public toka::host::Commands {
  public:
    // The recorder is called first, so calls() lists a command even when `answer` supplies its
    // result. `observe` follows, before the caller gets anything back, which makes it a view of
    // the host while the tool is running. A scripted answer replaces the recorder's result and
    // returns 0, meaning the program was started; its own failure is carried in exit_code.
    int run(const Argv &argv, CommandResult &result) override {
        int rc = recorder.run(argv, result);
        if (observe) observe(argv);
        if (answer) {
            if (std::optional<CommandResult> scripted = answer(argv)) {
                result = *scripted;
                return 0;
            }
        }
        return rc;
    }

    RecordingCommands recorder;
    // Unset, or returning nullopt for a call, it leaves the recorder's result and return code in
    // force, so recorder.script() and recorder.missing() still work.
    std::function<std::optional<CommandResult>(const Argv &)> answer;
    std::function<void(const Argv &)> observe;
};

// The POSIX file face with a look at every stream opened through it.
class WatchedFiles final : public toka::host::Files {
  public:
    std::string resolve(const char *path) const override { return inner().resolve(path); }
    int open(const char *path, int flags, mode_t mode) override { return inner().open(path, flags, mode); }
    // The hook runs before the stream is opened, so it sees the host before mode "w" creates or
    // truncates the file.
    FILE *fopen(const char *path, const char *mode) override {
        if (on_fopen) on_fopen(path, mode);
        return inner().fopen(path, mode);
    }
    int unlink(const char *path) override { return inner().unlink(path); }
    int rename(const char *from, const char *to) override { return inner().rename(from, to); }
    int mkdir(const char *path, mode_t mode) override { return inner().mkdir(path, mode); }
    int chmod(const char *path, mode_t mode) override { return inner().chmod(path, mode); }
    int stat(const char *path, struct stat *st) override { return inner().stat(path, st); }
    int lstat(const char *path, struct stat *st) override { return inner().lstat(path, st); }
    int list_dir(const char *path, std::vector<std::string> &names) override {
        return inner().list_dir(path, names);
    }
    int access(const char *path, int mode) override { return inner().access(path, mode); }

    std::function<void(const std::string &path, const std::string &mode)> on_fopen;

  private:
    // Static so that the const resolve() and the non-const calls can forward through the same
    // function.
    static toka::host::Files &inner() { return toka::host::posix_files(); }
};

// A positive code is a tool's own exit status; the tests pass -1 for a tool that was killed.
CommandResult exits(int code, std::string output = {}, std::string errors = {}) {
    CommandResult r;
    r.exit_code = code;
    r.output = std::move(output);
    r.errors = std::move(errors);
    return r;
}

class HostToolsTest : public toka::test::LibraryTest {
  protected:
    // The host layer is given pointers to members of this fixture, so they have to stay alive for
    // as long as it is installed.
    void install_host() override { toka::host::install({&files_, nullptr, &tools_, &clock_}); }

    void SetUp() override {
        LibraryTest::SetUp();
        // The interface names and the inbox flag are process-wide globals. They are saved here and
        // put back in TearDown, so one test's names don't leak into the next.
        std::memcpy(saved_names_, toka_glob.nic_ifname, sizeof saved_names_);
        // With the table zeroed, NIC function 1 is the one that has an interface name, whatever
        // names were there before.
        std::memset(toka_glob.nic_ifname, 0, sizeof toka_glob.nic_ifname);
        set_interface(1, "vmnic0");
        saved_inbox_flag_ = TOKA_NIC_INBOX_DRIVER_LOADED;
        // Drops anything recorded during set-up, so the exact comparisons of calls() in the tests
        // start from an empty list.
        tools_.recorder.clear();
    }
    void TearDown() override {
        std::memcpy(toka_glob.nic_ifname, saved_names_, sizeof saved_names_);
        TOKA_NIC_INBOX_DRIVER_LOADED = saved_inbox_flag_;
        LibraryTest::TearDown();
    }

    // nic_index counts from 1, so index 1 fills row 0; 0 must not be passed, as the subtraction
    // would wrap round. Names longer than 255 characters are cut to fit the row.
    static void set_interface(uint32_t nic_index, const std::string &name) {
        std::snprintf(toka_glob.nic_ifname[nic_index - 1], 256, "%s", name.c_str());
    }
    const Calls &calls() const { return tools_.recorder.calls(); }

    // A failure to create the parent directories is not reported by itself: the stream then fails
    // to open and the function returns false. Contents may hold NUL bytes, since the string's
    // length is used and the stream is binary.
    bool write(const std::string &host_path, const std::string &contents) const {
        const std::filesystem::path real = host_path_of(host_path);
        std::error_code ignored;
        std::filesystem::create_directories(real.parent_path(), ignored);
        std::ofstream out(real, std::ios::binary);
        out << contents;
        return static_cast<bool>(out);
    }
    // An empty optional never equals a string, so comparing the result with expected contents
    // fails when there was nothing to read.
    std::optional<std::string> read(const std::string &host_path) const {
        return toka::test::read_whole(host_path_of(host_path));
    }
    std::string host_path_of(const std::string &path) const { return host_path(path); }
    // Names in the firmware directory.
    std::vector<std::string> firmware_dir() const {
        std::vector<std::string> names;
        toka::host::files().list_dir("/lib/firmware", names);
        return names;
    }

    WatchedFiles files_;
    ToolRunner tools_;
    FixedClock clock_;

  private:
    char saved_names_[TOKA_MAX_DEVICES][256];
    uint8_t saved_inbox_flag_ = 0;
};

// ---- last path component --------------------------------------------------------------------------

TEST_F(HostToolsTest, FlashNameIsTheLastComponentOfAPathWithSlashes) {
    // One slash and 255 letters. The last component would just fit a 256-byte buffer with its
    // terminator, yet the case below expects it to be refused.
    const std::string long_path = "/" + std::string(255, 'a');
    struct Case {
        const char *path;
        uint32_t result;
        const char *name;
    } cases[] = {
        {"/tmp/fw/image.wbk", 0, "image.wbk"},
        {"fw/image.wbk", 0, "image.wbk"},
        {"/image.wbk", 0, "image.wbk"},
        {"image.wbk", 1, nullptr},
        {"/tmp/fw/", 1, nullptr},
        {"/tmp//image.wbk", 1, nullptr},
        {"/", 1, nullptr},
        {nullptr, 1, nullptr},
        {long_path.c_str(), 1, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path != nullptr ? c.path : "(null)");
        // The preset text shows that a refused path leaves the caller's buffer as it was, rather
        // than emptied or half filled.
        char name[256] = "untouched";
        EXPECT_EQ(get_flash_name(c.path, name), c.result);
        EXPECT_STREQ(name, c.name != nullptr ? c.name : "untouched");
    }
}

// ---- firmware download ----------------------------------------------------------------------------

class FirmwareDownloadTest : public HostToolsTest {
  protected:
    // The literal is split after \x7f because the F of FIRMWARE is a hex digit and would be read
    // as part of the escape. The embedded newline and NUL make a copy done line by line or as a C
    // string come out different. Users take sizeof minus 1, which drops the final terminator but
    // keeps the inner NUL.
    static constexpr char kImage[] =
        "\x7f"
        "FIRMWARE-IMAGE\n\0binary tail";
    // The name expected for the copy in /lib/firmware. It differs from image.wbk, so a copy made
    // under the caller's file name would be noticed.
    static constexpr char kOwnName[] = "toka_flash_4242.wbk";

    void SetUp() override {
        HostToolsTest::SetUp();
        ASSERT_TRUE(write("/tmp/fw/image.wbk", std::string(kImage, sizeof kImage - 1)));
        // A file that doesn't belong to the download. Tests expect it to be the sole entry left,
        // which catches both a forgotten copy and a clean-up that removes too much.
        ASSERT_TRUE(write("/lib/firmware/other.bin", "someone else's"));
        // The starting value that the sysfs tests expect back, newline included.
        ASSERT_TRUE(write("/sys/class/firmware/timeout", "60\n"));
        // Clears the status to code 0, so a test can tell "no status was set" from a status left
        // by earlier work.
        toka_reset_last_status();
        // A phba stand-in; only the Vondrel cases read its properties.
        phba_ = get_node(0);
    }

    // ifconfig answers "up" or "down" for the listing and `up_exit` for bringing it up; ethtool offers
    // flashing when `can_flash` and answers the flash with `flash`.
    void script(bool interface_up, bool can_flash, CommandResult flash, int up_exit = 0) {
        // The arguments are captured by value because the lambda is kept in tools_ and runs after
        // script() has returned. Calling script() again replaces the whole set of answers.
        tools_.answer = [=](const Argv &argv) -> std::optional<CommandResult> {
            // Two arguments are the listing, three are a change of state. The listing for a down
            // interface differs by lacking the word UP in its flags.
            if (argv[0] == "ifconfig" && argv.size() == 2)
                return interface_up ? exits(0, "vmnic0    Link encap:Ethernet\n  UP BROADCAST RUNNING\n")
                                    : exits(0, "vmnic0    Link encap:Ethernet\n  BROADCAST MULTICAST\n");
            // up_exit applies to "up" alone; taking the interface down succeeds in each script.
            if (argv[0] == "ifconfig" && argv.size() == 3) return exits(argv[2] == "up" ? up_exit : 0);
            // The help text is what selects the road: with the -f|--flash line the download goes
            // through ethtool, without it through sysfs.
            if (argv == Argv{"ethtool", "-h"})
                return can_flash ? exits(0, "ethtool -f|--flash DEVNAME FILE [ REGION-NUMBER ]\n")
                                 : exits(0, "ethtool -i|--driver DEVNAME\n");
            if (argv.size() > 1 && argv[0] == "ethtool" && argv[1] == "-f") return flash;
            return std::nullopt;
        };
    }

    // Type 3 is a type for which the versions are not compared after the flash, so these tests
    // need no version properties on phba_.
    uint32_t download(uint32_t qm_type = 3, const char *path = "/tmp/fw/image.wbk") {
        return TOKA_firmware_download(phba_, 1, qm_type, path);
    }

    toka_node *phba_ = nullptr;
};

// Each outcome is run with the interface up and down, since clean-up must not depend on how the
// flash ended. Exit code 255 is judged by the first line of the error text: with no text it counts
// as success, with a known reason it gives that reason's code as both result and status (318, 337,
// 336), and with another reason it gives result 1 and status 166. A reason on the second line is
// not considered.
TEST_F(FirmwareDownloadTest, EthtoolOutcomesGiveTheirResultsAndStatuses) {
    struct Case {
        const char *name;
        CommandResult flash;
        uint32_t result;
        uint32_t status;
        const char *text;
    } cases[] = {
        {"flashed", exits(0), 0, 55,
         "Quilmar firmware has been updated. Please reboot your system for the changes to take effect."},
        {"tool failed", exits(1, "", "Cannot flash\n"), 1, 166, "Failed to upgrade the firmware."},
        {"tool killed", exits(-1), 1, 166, "Failed to upgrade the firmware."},
        {"255 without a reason", exits(255), 0, 55,
         "Quilmar firmware has been updated. Please reboot your system for the changes to take effect."},
        {"download twice", exits(255, "", "Flashing failed: Resource temporarily unavailable\nmore\n"), 318,
         318,
         "This special firmware release requires the download be performed twice. You must reboot the system and download the same firmware file again to complete the download process."},
        {"signature missing", exits(255, "", "Flashing failed: Required key not available\n"), 337, 337,
         "Failed to flash firmware image because of digital signature missed in the given WBK."},
        {"signature rejected", exits(255, "", "Flashing failed: Key was rejected by service\n"), 336, 336,
         "Failed to flash firmware image because of invalid digital signature."},
        {"other reason", exits(255, "", "Flashing failed: Invalid argument\n"), 1, 166,
         "Failed to upgrade the firmware."},
        {"reason on a later line only", exits(255, "", "\nKey was rejected by service\n"), 1, 166,
         "Failed to upgrade the firmware."},
    };
    for (const auto &c : cases) {
        for (bool interface_up : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (interface_up ? ", interface up" : ", interface down"));
            tools_.recorder.clear();
            toka_reset_last_status();
            script(interface_up, true, c.flash);
            // Declared inside the loop, so each run starts empty and an image seen in the previous
            // run can't satisfy the check.
            std::optional<std::string> image_at_flash;
            // The copy is gone once the download returns, so it has to be read while the flash
            // command runs. The file name is the fourth argument, after the interface.
            tools_.observe = [&](const Argv &argv) {
                if (argv.size() > 1 && argv[1] == "-f")
                    image_at_flash = read(std::string("/lib/firmware/") + argv[3]);
            };

            EXPECT_EQ(download(), c.result);
            EXPECT_EQ(toka::test::last_status().code, c.status);
            EXPECT_EQ(toka::test::last_status().text, c.text);

            // The order is part of the expectation: the interface comes up before ethtool is
            // probed, and goes down last. An interface that was already up gets neither call, so
            // it is left as it was found.
            Calls expected = {{"ifconfig", "vmnic0"}};
            if (!interface_up) expected.push_back({"ifconfig", "vmnic0", "up"});
            expected.push_back({"ethtool", "-h"});
            expected.push_back({"ethtool", "-f", "vmnic0", kOwnName});
            if (!interface_up) expected.push_back({"ifconfig", "vmnic0", "down"});
            EXPECT_EQ(calls(), expected);
            // The tool saw an exact copy under the library's own name; afterwards only others' files remain.
            EXPECT_EQ(image_at_flash, std::string(kImage, sizeof kImage - 1));
            EXPECT_EQ(firmware_dir(), std::vector<std::string>{"other.bin"});
        }
    }
}

TEST_F(FirmwareDownloadTest, SysfsRoadWritesTheNameAndRestoresTheTimeout) {
    // The file must exist beforehand; when it is missing the download fails, as the next test
    // shows.
    ASSERT_TRUE(write("/sys/class/net/vmnic0/flash_fw", ""));
    script(false, false, exits(0));
    std::optional<std::string> timeout_when_down;
    // Reads the timeout at the moment the interface goes down. Checking it after the download
    // would show that it was restored, but not that this happened before the last command.
    tools_.observe = [&](const Argv &argv) {
        if (argv == Argv{"ifconfig", "vmnic0", "down"})
            timeout_when_down = read("/sys/class/firmware/timeout");
    };

    // While the driver flashes, the loader waits long enough and the image is in place.
    std::optional<std::string> timeout_at_flash, image_at_flash;
    // The write to flash_fw is what starts the flash, so the raised timeout and the image must
    // both be there before this open. Other paths and modes are passed over.
    files_.on_fopen = [&](const std::string &path, const std::string &mode) {
        if (path != "/sys/class/net/vmnic0/flash_fw" || mode != "w") return;
        timeout_at_flash = read("/sys/class/firmware/timeout");
        image_at_flash = read(std::string("/lib/firmware/") + kOwnName);
    };

    EXPECT_EQ(download(), 0u);
    EXPECT_EQ(toka::test::last_status().code, 55u);
    EXPECT_EQ(timeout_at_flash, "360\n");
    EXPECT_EQ(image_at_flash, std::string(kImage, sizeof kImage - 1));
    // The bare file name and a newline are written, not the path of the copy.
    EXPECT_EQ(read("/sys/class/net/vmnic0/flash_fw"), std::string(kOwnName) + "\n");
    EXPECT_EQ(read("/sys/class/firmware/timeout"), "60\n");
    EXPECT_EQ(timeout_when_down, "60\n");
    EXPECT_EQ(firmware_dir(), std::vector<std::string>{"other.bin"});
    // The probe is the only ethtool call: on this road no "ethtool -f" may follow it.
    const Calls expected = {{"ifconfig", "vmnic0"},
                            {"ifconfig", "vmnic0", "up"},
                            {"ethtool", "-h"},
                            {"ifconfig", "vmnic0", "down"}};
    EXPECT_EQ(calls(), expected);
}

// Both cases fail after the interface was brought up, so success of the clean-up is judged by the
// timeout, the firmware directory and the final "down".
TEST_F(FirmwareDownloadTest, SysfsFailuresRestoreEverythingTheyChanged) {
    struct Case {
        const char *name;
        bool flash_fw_is_directory;  // else missing; a directory refuses the write
    } cases[] = {
        {"no flash_fw file", false},
        {"flash_fw refuses the write", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        tools_.recorder.clear();
        toka_reset_last_status();
        std::error_code ignored;
        // Removes what the previous case made, so that a flash_fw entry can't carry over into a
        // case that expects none.
        std::filesystem::remove_all(host_path("/sys/class/net"), ignored);
        std::filesystem::create_directories(host_path("/sys/class/net/vmnic0"));
        // Opening a directory for writing fails even for root, whereas permission bits would not
        // stop a test run as root.
        if (c.flash_fw_is_directory)
            std::filesystem::create_directories(host_path("/sys/class/net/vmnic0/flash_fw"));
        script(false, false, exits(0));

        EXPECT_EQ(download(), 1u);
        EXPECT_EQ(toka::test::last_status().code, 166u);
        EXPECT_EQ(read("/sys/class/firmware/timeout"), "60\n");
        EXPECT_EQ(firmware_dir(), std::vector<std::string>{"other.bin"});
        // Stops the test here if nothing ran, because back() on an empty vector is undefined.
        ASSERT_FALSE(calls().empty());
        EXPECT_EQ(calls().back(), (Argv{"ifconfig", "vmnic0", "down"}));
    }
}

// The image is found missing only after the interface is up and ethtool has been probed. No flash
// command may follow, but the "down" is still owed.
TEST_F(FirmwareDownloadTest, AMissingImageFailsAndTakesTheInterfaceDownAgain) {
    script(false, true, exits(0));
    EXPECT_EQ(download(3, "/tmp/fw/missing.wbk"), 1u);
    EXPECT_EQ(toka::test::last_status().code, 166u);
    const Calls expected = {{"ifconfig", "vmnic0"},
                            {"ifconfig", "vmnic0", "up"},
                            {"ethtool", "-h"},
                            {"ifconfig", "vmnic0", "down"}};
    EXPECT_EQ(calls(), expected);
    EXPECT_EQ(firmware_dir(), std::vector<std::string>{"other.bin"});
}

// The download ends after the failed "up": ethtool is not probed, no "down" is sent, and the
// result is 1 with the status still 0, unlike the later failures that set 166.
TEST_F(FirmwareDownloadTest, AnInterfaceThatCannotBeBroughtUpStopsTheDownload) {
    script(false, true, exits(0), /*up_exit=*/1);
    EXPECT_EQ(download(), 1u);
    const Calls expected = {{"ifconfig", "vmnic0"}, {"ifconfig", "vmnic0", "up"}};
    EXPECT_EQ(calls(), expected);
    EXPECT_EQ(toka::test::last_status().code, 0u);
}

TEST_F(FirmwareDownloadTest, HostileOrMissingNamesRunNothing) {
    struct Case {
        const char *interface;  // NULL: the NIC function has no interface name
        uint32_t nic_index;
        const char *path;
        bool group;
    } cases[] = {
        {"vmnic0", 1, nullptr, true},
        {"vmnic0", 1, "/tmp/fw/image.wbk", false},
        {"vmnic0", 0, "/tmp/fw/image.wbk", true},
        {"vmnic0", 129, "/tmp/fw/image.wbk", true},
        {nullptr, 1, "/tmp/fw/image.wbk", true},
        {"vm nic0", 1, "/tmp/fw/image.wbk", true},
        {"-s", 1, "/tmp/fw/image.wbk", true},
        {"..", 1, "/tmp/fw/image.wbk", true},
        {"eth0;reboot", 1, "/tmp/fw/image.wbk", true},
        {"eth0$(id)", 1, "/tmp/fw/image.wbk", true},
        {"eth0`id`", 1, "/tmp/fw/image.wbk", true},
        {"eth0'x", 1, "/tmp/fw/image.wbk", true},
        {"../../etc", 1, "/tmp/fw/image.wbk", true},
        {"vmnic0", 1, "image.wbk", true},
        {"vmnic0", 1, "/tmp/fw/", true},
        {"vmnic0", 1, "/tmp/fw/a;reboot.wbk", true},
        {"vmnic0", 1, "/tmp/fw/a\"b.wbk", true},
        {"vmnic0", 1, "/tmp/fw/$(id).wbk", true},
        {"vmnic0", 1, "/tmp/fw/`id`.wbk", true},
        {"vmnic0", 1, "/tmp/fw/-rf", true},
        {"vmnic0", 1, "/tmp/fw/..", true},
    };
    // The tools would report success if asked, so failure in the cases below has to come from the
    // refusal itself.
    script(false, true, exits(0));
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.interface ? c.interface : "(none)") + " " + (c.path ? c.path : "(null)"));
        tools_.recorder.clear();
        // Empties the row first, so the case without an interface doesn't keep the name of the
        // case before it.
        std::memset(toka_glob.nic_ifname[0], 0, 256);
        if (c.interface != nullptr) set_interface(1, c.interface);
        // Called directly because download() fixes the node and the NIC index, which are among the
        // inputs varied here.
        EXPECT_EQ(TOKA_firmware_download(c.group ? phba_ : nullptr, c.nic_index, 3, c.path), 1u);
        // Most of these image paths don't exist, but a missing image alone would still run
        // ifconfig, as shown above. An empty list therefore proves the refusal came earlier.
        EXPECT_TRUE(calls().empty());
        EXPECT_EQ(firmware_dir(), std::vector<std::string>{"other.bin"});
    }
}

// Dots, colons and digits are legitimate in names for VLANs and aliases, so the name check must
// let them through. Index 2 also shows that the name is taken from the row of the given function.
TEST_F(FirmwareDownloadTest, ASafeInterfaceNameReachesTheToolsUnchanged) {
    set_interface(2, "vmnic1.100:a");
    script(true, true, exits(0));
    EXPECT_EQ(TOKA_firmware_download(phba_, 2, 3, "/tmp/fw/image.wbk"), 0u);
    const Calls expected = {
        {"ifconfig", "vmnic1.100:a"}, {"ethtool", "-h"}, {"ethtool", "-f", "vmnic1.100:a", kOwnName}};
    EXPECT_EQ(calls(), expected);
}

// Vondrel compares the active and flashed versions after a flash.
std::string active_version = "4.2.1.0";
// Both versions are globals because handle_version is a plain function and can't reach the
// fixture. They keep their values between cases, so each case sets both.
std::string flash_version = "4.2.1.0";
// Serves both properties, telling them apart by name: anything other than ActiveFirmwareVersion
// gets the flash version. A non-zero op is refused, and the value "unreadable" makes the read
// fail, which is how a test simulates a property that can't be read.
uint32_t handle_version(toka_node *property, char buffer[256], uint32_t op) {
    const std::string &value =
        std::strcmp(property->name, "ActiveFirmwareVersion") == 0 ? active_version : flash_version;
    if (op != 0 || value == "unreadable") return 1;
    std::snprintf(buffer, 256, "%s", value.c_str());
    return 0;
}

constexpr toka::schema::Child kVersions[] = {
    toka::schema::prop("ActiveFirmwareVersion", ACCESS_RO, VT_STRING, "", "", 0, 32, handle_version,
                       "The running firmware."),
    toka::schema::prop("FirmwareVersionOnFlash", ACCESS_RO, VT_STRING, "", "", 0, 32, handle_version,
                       "The firmware on flash."),
};
constexpr toka::schema::InstanceTemplate kFunctionTemplate{
    "FlashedFunction", "A flashed function.", nullptr, 1, "", kVersions};

TEST_F(FirmwareDownloadTest, VondrelReportsARebootOnlyWhenTheVersionsDiffer) {
    // Replaces the plain node from SetUp with an instance that carries the two version properties.
    phba_ = toka::schema::build_instance(kFunctionTemplate, get_node(0), nullptr, nullptr, nullptr);
    ASSERT_NE(phba_, nullptr);
    struct Case {
        const char *active;
        const char *flashed;
        uint32_t qm_type;
        uint32_t status;
    } cases[] = {
        {"4.2.1.0", "4.2.1.0", 4, 0},      {"4.2.1.0a", "4.2.1.0A", 4, 0},    {"4.2.1.0", "4.6.0.0", 4, 55},
        {"unreadable", "4.6.0.0", 4, 264}, {"4.2.1.0", "unreadable", 4, 264}, {"4.2.1.0", "4.2.1.0", 5, 55},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.active) + " / " + c.flashed + " on " + std::to_string(c.qm_type));
        active_version = c.active;
        flash_version = c.flashed;
        toka_reset_last_status();
        script(true, true, exits(0));
        EXPECT_EQ(download(c.qm_type), 0u);
        EXPECT_EQ(toka::test::last_status().code, c.status);
    }
    // Looks at the status of the last case, which is 55. rfind with position 0 matches at the
    // start alone, so this is a prefix test.
    EXPECT_EQ(toka::test::last_status().text.rfind("Quilmar firmware has been updated.", 0), 0u);
}

// ---- PCI bus information --------------------------------------------------------------------------

TEST_F(HostToolsTest, BusInformationOfAnInterface) {
    // The address is domain:bus:device.function, with the domain optional. 0001:8a:1f.7 gives bus
    // 0x8a, function 0x7 and domain 1; the device part is not returned. Bus numbers come out in
    // lower-case hex without leading zeros, so 0B becomes 0xb. Without a domain, 03:00.1 leaves
    // the caller's 77 alone. A malformed address changes none of the three outputs.
    struct Case {
        const char *bus_info_line;
        const char *bus;
        const char *function;
        uint32_t domain;
    } cases[] = {
        {"bus-info: 0000:03:00.1", "0x3", "0x1", 0},
        {"bus-info: 03:00.1", "0x3", "0x1", 77},
        {"bus-info: 0001:8a:1f.7", "0x8a", "0x7", 1},
        {"bus-info:\t0000:0B:00.3", "0xb", "0x3", 0},
        {"bus-info: ", "old", "old", 77},
        {"bus-info: N/A", "old", "old", 77},
        {"bus-info: 0000:03:00", "old", "old", 77},
        {"bus-info: 1:0000:03:00.1", "old", "old", 77},
        {"bus-info: 0000:zz:00.1", "old", "old", 77},
        {"bus-info: 03:00.x", "old", "old", 77},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bus_info_line);
        tools_.recorder.clear();
        // The tested line sits between other driver lines, so it has to be found by its label and
        // not by its position.
        tools_.recorder.script(
            "ethtool", 0,
            std::string("driver: qm2net\nversion: 10.2\n") + c.bus_info_line + "\nsupports-test: yes\n");
        char bus[256] = "old";
        char function[256] = "old";
        uint32_t domain = 77;
        // The result is 0 even when no address was found, so a caller can tell only from the
        // unchanged outputs.
        EXPECT_EQ(TOKA_backend_client_nic_bdf(1, bus, function, &domain), 0u);
        EXPECT_STREQ(bus, c.bus);
        EXPECT_STREQ(function, c.function);
        EXPECT_EQ(domain, c.domain);
        EXPECT_EQ(calls(), (Calls{{"ethtool", "-i", "vmnic0"}}));
    }
}

TEST_F(HostToolsTest, BusInformationRunsNothingForAnUnsafeOrMissingInterface) {
    // A valid address is ready to be returned, so outputs that stay unchanged mean the tool was
    // not asked.
    tools_.recorder.script("ethtool", 0, "bus-info: 0000:03:00.1\n");
    for (const char *name : {"", "-a", "eth0;id", "eth0 x", ".."}) {
        SCOPED_TRACE(name);
        std::memset(toka_glob.nic_ifname[0], 0, 256);
        set_interface(1, name);
        char bus[256] = "old";
        char function[256] = "old";
        uint32_t domain = 77;
        EXPECT_EQ(TOKA_backend_client_nic_bdf(1, bus, function, &domain), 0u);
        EXPECT_STREQ(bus, "old");
        EXPECT_EQ(domain, 77u);
    }
    char bus[256] = "old";
    EXPECT_EQ(TOKA_backend_client_nic_bdf(0, bus, bus, nullptr), 0u);
    // The list was not cleared between names, so this covers each name in the loop as well as the
    // call with index 0.
    EXPECT_TRUE(calls().empty());
}

// ---- PCI function list ----------------------------------------------------------------------------

TEST_F(HostToolsTest, PciFunctionListSearchesEveryVendorAndDeviceId) {
    // Each search gets the same two addresses, so 12 searches give 24 entries. The blank line adds
    // none, and an entry is the text before the first space.
    tools_.recorder.script(
        "lspci", 0, "0000:03:00.2 Ethernet controller: Trivanta QM3\n0000:03:00.3 Ethernet controller\n\n");
    EXPECT_EQ(TOKA_get_all_iscsi_devices(), 24u);
    ASSERT_EQ(calls().size(), 12u);
    for (const Argv &argv : calls()) {
        ASSERT_EQ(argv.size(), 4u);
        EXPECT_EQ(Argv(argv.begin(), argv.begin() + 3), (Argv{"lspci", "-D", "-d"}));
    }
    // The first device id comes round again at call 6 with a second vendor, so the device ids are
    // stepped through for one vendor before the next.
    EXPECT_EQ(calls()[0][3], "7a51:0a22");
    EXPECT_EQ(calls()[6][3], "7a5e:0a22");
    const auto &list = toka::host_tools::pci_address_list();
    EXPECT_STREQ(list[0], "0000:03:00.2");
    EXPECT_STREQ(list[23], "0000:03:00.3");
}

TEST_F(HostToolsTest, PciFunctionListKeepsToItsSlotsAndSkipsFailedSearches) {
    std::string many;
    // Twenty addresses, 0000:10:00.0 to 0000:29:00.0. Twelve searches would yield 240, well past
    // the 128 slots. Six searches fill 120, so the last slot gets the line for i = 7, whose bus is
    // 17.
    for (int i = 0; i < 20; ++i) many += "0000:" + std::to_string(10 + i) + ":00.0 x\n";
    tools_.recorder.script("lspci", 0, many);
    EXPECT_EQ(TOKA_get_all_iscsi_devices(), 128u);
    // The 128th address is the eighth line of the seventh search.
    EXPECT_STREQ(toka::host_tools::pci_address_list()[127], "0000:17:00.0");

    // The output holds a good address, but a failing exit code makes it count for nothing. The 0
    // also shows that the count starts afresh and doesn't keep the earlier 128.
    tools_.recorder.script("lspci", 1, "0000:01:00.0 x\n");
    EXPECT_EQ(TOKA_get_all_iscsi_devices(), 0u);
    tools_.recorder.missing("lspci");
    EXPECT_EQ(TOKA_get_all_iscsi_devices(), 0u);
}

// ---- NIC driver build -----------------------------------------------------------------------------

TEST_F(HostToolsTest, NicDriverTypeMarksADriverNotSupportedExternally) {
    // The word external counts on the "supported:" line alone; the inbox case has it as a label
    // elsewhere and is still flagged. A modinfo that runs and fails sets the flag, while one that
    // can't be started leaves it at 0.
    struct Case {
        const char *name;
        std::optional<CommandResult> modinfo;  // nullopt: modinfo cannot be started
        uint8_t flag;
    } cases[] = {
        {"external build", exits(0, "filename: /lib/qm2net.ko\nsupported:      external\nlicense: GPL\n"), 0},
        {"inbox build", exits(0, "filename: /lib/qm2net.ko\nsupported:      yes\nexternal: no\n"), 1},
        {"no module", exits(1, "", "modinfo: ERROR: Module qm2net not found.\n"), 1},
        {"no modinfo", std::nullopt, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        tools_.recorder.clear();
        // The check raises the flag but doesn't lower it, so without this reset a 1 from an
        // earlier case would hide a wrong result.
        TOKA_NIC_INBOX_DRIVER_LOADED = 0;
        if (c.modinfo)
            tools_.recorder.script("modinfo", {c.modinfo->exit_code, c.modinfo->output, c.modinfo->errors});
        else
            tools_.recorder.missing("modinfo");
        TOKA_get_nic_driver_type();
        EXPECT_EQ(TOKA_NIC_INBOX_DRIVER_LOADED, c.flag);
        EXPECT_EQ(calls(), (Calls{{"modinfo", "qm2net"}}));
    }
    // An external build leaves a flag set before alone.
    TOKA_NIC_INBOX_DRIVER_LOADED = 1;
    tools_.recorder.script("modinfo", 0, "supported: external\n");
    TOKA_get_nic_driver_type();
    EXPECT_EQ(TOKA_NIC_INBOX_DRIVER_LOADED, 1);
}

// ---- kernel release -------------------------------------------------------------------------------

TEST_F(HostToolsTest, KernelReleaseClassification) {
    struct Case {
        const char *release;
        int32_t code;
    } cases[] = {
        // Every row of the table by its own text, in table order.
        {"2.6.16.60-0.54.5", 5},
        {"2.6.32.12-0.7.1.xs5", 9},
        {"2.6.27.42-0.1", 9},
        {"2.6.16.60-0.21", 7},
        {"2.6.32.12-0.7", 4},
        {"2.6.16.60-0.81.1", 8},
        {"2.6.16.60-0.85.1", 8},
        {"2.6.18-164", 1},
        {"2.6.18-194", 2},
        {"2.6.18-235", 6},
        {"2.6.18-238", 6},
        {"2.6.18-348", 12},
        {"2.6.32-71", 3},
        {"2.6.32-125", 3},
        {"2.6.32-131.0.5", 3},
        {"2.6.32-131.0.15", 3},
        {"2.6.9-100", 11},
        {"2.6.18-262", 10},
        {"2.6.18-266", 10},
        {"3.0.76-0", 13},
        {"2.6.18-371", 14},
        {"3.0.13-0.27", 15},
        {"2.6.39-400.206.0", 16},
        {"3.8.13-58", 21},
        {"3.8.13-91", 22},
        {"3.10.0+0", 18},
        {"3.10.0", 17},
        {"2.6.32-358", 19},
        {"3.12.28", 20},
        // Releases as hosts report them.
        {"2.6.32.12-0.7.1.x86_64", 4},
        {"3.10.0-123.el7.x86_64", 17},
        {"2.6.18-164.el5", 1},
        {"3.0.76-0.11-default", 13},
        {"2.6.32-358.el6.x86_64", 19},
        {"4.4.0", -1},
        {"", -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.release);
        tools_.recorder.clear();
        tools_.recorder.script("uname", 0, std::string(c.release) + "\n");
        EXPECT_EQ(find_os_distribution(), c.code);
        EXPECT_EQ(calls(), (Calls{{"uname", "-r"}}));
    }
}

TEST_F(HostToolsTest, KernelReleaseFromTheLastLineAndNoneWhenUnameFails) {
    // The first line alone would give -1, so the 2 must come from the second, which is accepted
    // without a closing newline.
    tools_.recorder.script("uname", 0, "4.4.0\n2.6.18-194.el5");
    EXPECT_EQ(find_os_distribution(), 2);
    // This release would classify as 2, so -1 shows that the output of a failed uname is not used.
    tools_.recorder.script("uname", 1, "2.6.18-194\n");
    EXPECT_EQ(find_os_distribution(), -1);
    tools_.recorder.missing("uname");
    EXPECT_EQ(find_os_distribution(), -1);
}

}  // namespace
