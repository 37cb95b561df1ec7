/*
 * Supplies what the library needs from its host: the ESX generation, the system's name, release
 * and time, its directories and their modes, per-adapter stopwatches and zlib compression. Files
 * and clocks are reached through toka::host rather than by direct system calls. The stopwatches
 * live in toka_glob_timer, which TOKA_config_dir_permssions clears, so that set-up belongs before
 * any stopwatch is started. Each compression call opens and ends its own zlib stream and reports
 * failure as UINT32_MAX.
 */
#include "backend/host_services.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "backend/conversions.h"
#include "engine/files.h"
#include "engine/log.h"
#include "host/host.h"
#include "host/paths.h"

extern "C" {
uint8_t OPEN_ISCSI_DRIVER_LOADED = 0;
uint8_t TOKA_ISCSI_INBOX_DRIVER_LOADED = 0;
uint8_t TOKA_NIC_INBOX_DRIVER_LOADED = 0;
toka_time_stamp toka_glob_timer[32];
}

// 32 stamps of 8 bytes each. Changing the stamp type or the number of entries breaks the shared
// layout.
static_assert(sizeof toka_glob_timer == 256,
              "the stamp table is shared by layout with the port counter cache");

namespace {

constexpr uint32_t kEsxi = 2;
constexpr uint32_t kClassicEsx = 3;
// Traversable by everyone, writable by the owner only.
constexpr mode_t kDirectoryMode = 0755;

bool readable(const char *path) {
    return toka::host::files().access(path, R_OK) == 0;
}

// Creates a directory and the missing ones above it.
void make_directories(const char *path) {
    std::string p = path;
    // Starts at 1 to skip the leading slash: "/a/b/c" creates "/a", then "/a/b", and the call
    // after the loop creates the full path. Results are ignored because a level that already
    // exists is no error here.
    for (size_t slash = p.find('/', 1); slash != std::string::npos; slash = p.find('/', slash + 1))
        toka::host::files().mkdir(p.substr(0, slash).c_str(), kDirectoryMode);
    toka::host::files().mkdir(p.c_str(), kDirectoryMode);
}

// The stopwatch stamp of an adapter group, or NULL when the node is no adapter instance.
toka_time_stamp *stopwatch_of(toka_node *adapter) {
    if (adapter == nullptr || !is_instance_group(adapter)) return nullptr;
    int32_t instance = group_of(adapter)->instance->number;
    // The table has two stamps for each of 16 adapters. The stopwatch uses the even one, so
    // instance 15 maps to entry 30.
    if (instance < 0 || instance >= 16) return nullptr;
    return &toka_glob_timer[2 * instance];
}

}  // namespace

extern "C" {

uint32_t TOKA_get_esx_version(void) {
    auto &files = toka::host::files();
    if (FILE *issue = files.fopen(toka::paths::kIssueNet, "r")) {
        char line[256];
        bool esxi = false;
        // Stops at the first line that names ESXi; without one, the banner file decides.
        while (!esxi && std::fgets(line, sizeof line, issue) != nullptr)
            esxi = std::strstr(line, "ESXi") != nullptr;
        std::fclose(issue);
        if (esxi) return kEsxi;
    }
    // The banner's existence is enough; its text isn't read here. With neither sign the host
    // counts as classic ESX.
    if (FILE *banner = files.fopen(toka::paths::kBanner, "r")) {
        std::fclose(banner);
        return kEsxi;
    }
    return kClassicEsx;
}

uint32_t TOKA_config_dir_permssions(void) {
    uint32_t generation = TOKA_get_esx_version();
    auto &files = toka::host::files();
    // "/scratch/" belongs to the host: created on classic ESX when missing, never changed otherwise.
    if (generation != kEsxi && !readable(toka::paths::kScratchDir))
        files.mkdir(toka::paths::kScratchDir, kDirectoryMode);
    // Creates one level only, so the parent has to exist. The chmod that follows also corrects a
    // directory that was already there.
    if (!readable(toka::paths::kConfigDir)) files.mkdir(toka::paths::kConfigDir, kDirectoryMode);
    files.chmod(toka::paths::kConfigDir, kDirectoryMode);

    // Resets every stamp, including that of a stopwatch still running.
    std::memset(toka_glob_timer, 0, sizeof toka_glob_timer);

    for (const char *path : {toka::paths::kSavedTargets, toka::paths::kSavedPortals}) {
        // Opening for reading serves as the existence test: a saved file that isn't there yet is
        // skipped.
        FILE *file = TOKA_file_open(path, "r");
        if (file == nullptr) continue;
        pdebug(LOG_BACKEND, 6, "%s:File %s found.\n", __func__, path);
        TOKA_change_permissions_file(path);
        TOKA_file_close(file);
    }
    return generation;
}

uint32_t TOKA_config_log_dir_permissions(void) {
    // Unlike the configuration directory, missing parents are created too. Only the last directory
    // has its mode set again below.
    if (!readable(toka::paths::kLogDir)) make_directories(toka::paths::kLogDir);
    toka::host::files().chmod(toka::paths::kLogDir, kDirectoryMode);
    if (readable(toka::paths::kDebugLog)) TOKA_change_permissions_file(toka::paths::kDebugLog);
    return 0;
}

uint32_t TOKA_get_system_name(char *name) {
    if (name == nullptr) return 0;
    std::string host = toka::host::clock().host_name();
    // An unknown host name leaves the caller's buffer untouched and still returns 0. The buffer
    // must hold TOKA_VALUE_LEN bytes.
    if (!host.empty()) std::snprintf(name, TOKA_VALUE_LEN, "%s", host.c_str());
    return 0;
}

uint32_t TOKA_get_os_info(uint32_t *major, uint32_t *minor, char *name) {
    auto &files = toka::host::files();
    FILE *release = files.fopen(toka::paths::kBanner, "r");
    if (release == nullptr) release = files.fopen(toka::paths::kVmwareRelease, "r");
    // The only failure reported. When a file opens but names no listed release, the result is 0
    // with `major` and `minor` unwritten, so callers should preset them.
    if (release == nullptr) return 1;
    if (name != nullptr) std::snprintf(name, TOKA_VALUE_LEN, "%s", "VMWare ESX Server");

    // Tried in this order: a line naming several releases reports the first of them here.
    static const struct {
        const char *text;
        uint32_t major, minor;
    } kReleases[] = {{"6.0", 6, 0}, {"5.5", 5, 5}, {"5.1", 5, 1},
                     {"5.0", 5, 0}, {"4.0", 4, 0}, {"4.1", 4, 1}};
    char line[256];
    bool found = false;
    while (!found && std::fgets(line, sizeof line, release) != nullptr) {
        for (const auto &known : kReleases) {
            // The table order matters because these are substring matches: "5.5.0" contains "5.5"
            // and also, from its third character, "5.0". As 5.5 is listed first, the result is 5
            // and 5.
            if (std::strstr(line, known.text) == nullptr) continue;
            if (major != nullptr) *major = known.major;
            if (minor != nullptr) *minor = known.minor;
            found = true;
            break;
        }
    }
    std::fclose(release);
    return 0;
}

uint32_t TOKA_get_system_time(uint16_t *month, uint16_t *year, uint16_t *hour, uint16_t *day,
                              uint16_t *second, uint16_t *minute, uint16_t *spare, uint16_t *utc_bias) {
    (void)spare;
    auto &clock = toka::host::clock();
    struct tm local = {};
    // Minutes east of UTC, or 0 when local time can't be read. A negative bias wraps in the
    // unsigned output: UTC-5 gives -300, stored as 65236, so readers must take it as signed
    // 16-bit.
    int bias = clock.local_time(clock.now(), &local) ? static_cast<int>(local.tm_gmtoff / 60) : 0;
    pdebug(LOG_BACKEND, 6, "%s:utc_bias = %d\n", __func__, bias);
    if (utc_bias != nullptr) *utc_bias = static_cast<uint16_t>(bias);

    local = {};
    // On failure the date and time outputs stay unwritten although the result is 0.
    if (!clock.local_time(clock.now(), &local)) return 0;
    // struct tm counts months from 0 and years from 1900.
    if (month != nullptr) *month = static_cast<uint16_t>(local.tm_mon + 1);
    if (year != nullptr) *year = static_cast<uint16_t>(local.tm_year + 1900);
    if (hour != nullptr) *hour = static_cast<uint16_t>(local.tm_hour);
    if (day != nullptr) *day = static_cast<uint16_t>(local.tm_mday);
    if (second != nullptr) *second = static_cast<uint16_t>(local.tm_sec);
    if (minute != nullptr) *minute = static_cast<uint16_t>(local.tm_min);
    return 0;
}

uint32_t TOKA_start_clock(toka_node *adapter) {
    toka_time_stamp *stamp = stopwatch_of(adapter);
    if (stamp == nullptr) return 1;
    struct timeval now = toka::host::clock().time_of_day();
    *stamp = {static_cast<uint32_t>(now.tv_sec), static_cast<uint32_t>(now.tv_usec)};
    return 0;
}

// The stamp isn't cleared, so repeated stops all measure from the same start.
uint32_t TOKA_stop_clock(toka_node *adapter, uint32_t *milliseconds) {
    toka_time_stamp *stamp = stopwatch_of(adapter);
    if (stamp == nullptr || milliseconds == nullptr) return 1;
    struct timeval now = toka::host::clock().time_of_day();
    // Seconds are cut to 32 bits to match the stored stamp. The difference is signed because
    // microseconds may run backwards: from 10 s 900000 to 12 s 100000 gives 2000000 - 800000 =
    // 1200000 microseconds, or 1200 ms.
    int64_t seconds = static_cast<int64_t>(static_cast<uint32_t>(now.tv_sec)) - stamp->seconds;
    int64_t micros = static_cast<int64_t>(now.tv_usec) - stamp->microseconds;
    int64_t elapsed = (seconds * 1000000 + micros) / 1000;
    // A clock set back reads as no time elapsed rather than as a wrapped count.
    *milliseconds = elapsed < 0 ? 0 : elapsed > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(elapsed);
    return 0;
}

uint32_t GetMaxCompressedLen(uint32_t n) {
    // Allows 5 bytes for each started 16 KB block and 6 for the stream: n = 100000 spans 7 blocks,
    // giving 100000 + 35 + 6 = 100041. The sum is 64-bit so that a large n is capped instead of
    // wrapping.
    uint64_t bound = uint64_t{n} + (uint64_t{n} + 16383) / 16384 * 5 + 6;
    uint32_t result = bound > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(bound);
    pdebug(LOG_BACKEND, 6, "%s:MaxCompressedLen = %u\n", __func__, result);
    return result;
}

uint32_t CompressData(const uint8_t *source, uint32_t source_length, uint8_t *destination,
                      uint32_t capacity) {
    if ((source == nullptr && source_length != 0) || destination == nullptr) return UINT32_MAX;
    z_stream stream = {};
    // zlib declares its input pointer non-const but doesn't write through it.
    stream.next_in = const_cast<Bytef *>(source);
    stream.avail_in = source_length;
    stream.next_out = destination;
    stream.avail_out = capacity;
    if (deflateInit(&stream, Z_DEFAULT_COMPRESSION) != Z_OK) return UINT32_MAX;
    // Everything is done in one call, so any result but Z_STREAM_END, such as a full destination,
    // is a failure. A buffer sized by GetMaxCompressedLen leaves room for data that doesn't
    // shrink.
    int rc = deflate(&stream, Z_FINISH);
    uint32_t result = rc == Z_STREAM_END ? static_cast<uint32_t>(stream.total_out) : UINT32_MAX;
    deflateEnd(&stream);
    if (result != UINT32_MAX) pdebug(LOG_BACKEND, 5, "%s:Compression succeded.\n", __func__);
    return result;
}

uint32_t UncompressData(const uint8_t *source, uint32_t source_length, uint8_t *destination,
                        uint32_t capacity) {
    if (source == nullptr || destination == nullptr) return UINT32_MAX;
    z_stream stream = {};
    stream.next_in = const_cast<Bytef *>(source);
    stream.avail_in = source_length;
    stream.next_out = destination;
    stream.avail_out = capacity;
    if (inflateInit(&stream) != Z_OK) return UINT32_MAX;
    int rc = inflate(&stream, Z_FINISH);
    // Truncated or corrupt input and a destination that is too small all give UINT32_MAX, and the
    // destination may then hold partial output.
    uint32_t result = rc == Z_STREAM_END ? static_cast<uint32_t>(stream.total_out) : UINT32_MAX;
    inflateEnd(&stream);
    if (result != UINT32_MAX) pdebug(LOG_BACKEND, 5, "%s:UnCompressed data succeded.\n", __func__);
    return result;
}

}  // extern "C"
