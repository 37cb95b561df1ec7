// The level file "/scratch/Tarvek/libtoka.conf": the debug level survives restarts there, and an edit by
// hand takes effect at the next client connect or read of ROOT's TOKADebugLevel.
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "engine/files.h"
#include "engine/locks.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/status.h"
#include "host/host.h"
#include "host/paths.h"

namespace {

// The two comment lines and the key, written in front of the level as one text.
constexpr char kLevelFileHead[] =
    "#TOKALogLevel: Control the number of messages logged to the toka2d.log file.\n"
    "#Possible values are 0 - Disabled, 1 - FATAL, 2 - CRITICAL, 3 - ERROR, 4 - WARNING, 5 - INFORMATION, 6 - DEBUG.\n"
    "TOKALogLevel ";
static_assert(sizeof kLevelFileHead - 1 == 202, "readers of the level file expect this exact head");

constexpr char kLevelKey[] = "TOKALogLevel ";
constexpr mode_t kLevelFileMode = 0644;
constexpr int32_t kHighestLevel = 6;

// The second blank-separated word of a key line as a decimal number; a missing or non-numeric word is 0,
// a number beyond the 32-bit range is reported as out of range.
long level_of_key_line(char *line) {
    char *save = nullptr;
    char *first = strtok_r(line, " ", &save);
    char *second = first != nullptr ? strtok_r(nullptr, " ", &save) : nullptr;
    if (second == nullptr) return 0;
    errno = 0;
    long value = std::strtol(second, nullptr, 10);
    if (errno == ERANGE || value > INT_MAX || value < INT_MIN) return LONG_MAX;
    return value;
}

// A level as the property and the file carry it: one decimal digit from 0 to 6, nothing else.
bool parse_level(const char *text, int32_t *level) {
    if (text == nullptr || text[0] < '0' || text[0] > '0' + kHighestLevel || text[1] != '\0') return false;
    *level = text[0] - '0';
    return true;
}

}  // namespace

extern "C" {

TOKA_EXPORT uint32_t TOKA_set_debug_level(void) {
    char text[512];
    std::snprintf(text, sizeof text, "%s%d", kLevelFileHead, toka_debug_level);
    pdebug(LOG_BACKEND, 6, "%s: opening %s in %s mode\n", __func__, toka::paths::kLevelFile, "w");
    // A new version beside the file, renamed over it: a process killed while writing, or one reading
    // the level at that moment, meets the old file or the new one, never an empty one.
    toka::FileRewrite rewrite(toka::paths::kLevelFile, kLevelFileMode, toka::FileRewrite::Content::Plain,
                              toka::paths::kTempLevelFile);
    return rewrite.commit(text) == 0 ? 0 : 1;
}

TOKA_EXPORT uint32_t TOKA_get_debug_level(void) {
    FILE *stream = TOKA_file_open(toka::paths::kLevelFile, "r");
    if (stream == nullptr) return 1;
    // The whole file is read and closed before a rewrite: truncating it under the reader would lose the
    // lines not yet read.
    bool rewrite = false;
    char line[256];
    while (std::fgets(line, sizeof line, stream) != nullptr) {
        if (std::strstr(line, kLevelKey) == nullptr) continue;
        long value = level_of_key_line(line);
        if (value >= 0 && value <= kHighestLevel)
            toka_debug_level = static_cast<int32_t>(value);
        else
            rewrite = true;
    }
    TOKA_file_close(stream);
    // A value outside 0..6 is replaced by the level in force, which also restores the comment lines.
    if (rewrite) TOKA_set_debug_level();
    return 0;
}

TOKA_EXPORT uint32_t TOKA_update_loglevel(void) {
    // A link or a directory in the file's place is set aside, so that the file is read and made afresh
    // as if it had been missing; a version a writer killed mid-way left beside it goes, under the lock.
    toka::files::clear_unsafe(toka::paths::kLevelFile);
    toka::files::clear_unsafe(toka::FileRewrite::lock_path(toka::paths::kLevelFile).c_str());
    struct stat st;
    if (toka::host::files().lstat(toka::paths::kTempLevelFile, &st) == 0) {
        toka::FileRewrite lock(toka::paths::kLevelFile, kLevelFileMode, toka::FileRewrite::Content::Plain,
                               toka::paths::kTempLevelFile);
        if (lock.remove_leftover())
            pdebug(LOG_BACKEND, 4, "%s:a rewrite of %s left its temporary file; removed\n", __func__,
                   toka::paths::kLevelFile);
    }
    if (TOKA_get_debug_level() != 0) TOKA_set_debug_level();
    toka::files::set_own_mode(toka::paths::kLevelFile, kLevelFileMode);
    return 0;
}

}  // extern "C"

uint32_t handle_TOKADebugLevel(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op) {
    if (property == nullptr || property->payload == nullptr || buffer == nullptr) return 1;
    prop_payload *p = prop_of(property);
    if (op == TOKA_OP_GET) {
        TOKA_get_debug_level();
        char text[TOKA_VALUE_LEN] = {};
        std::snprintf(text, sizeof text, "%d", toka_debug_level);
        store_value(p, text);
        std::memcpy(buffer, text, sizeof text);
        return 0;
    }
    if (op == TOKA_OP_SET) {
        // Clients' values were checked against 0..6 already; a hierarchy restore hands the text over
        // unchecked, and an unusable level must not reach the file.
        int32_t level;
        if (!parse_level(buffer, &level)) {
            toka_set_status(toka::status::InvalidValue);
            return TOKA_ERR_INVALID_VALUE;
        }
        // A level that cannot be stored would be gone at the next connect or read: the write fails and
        // the level in force stays.
        const int32_t previous = toka_debug_level;
        toka_debug_level = level;
        if (TOKA_set_debug_level() != 0) {
            toka_debug_level = previous;
            toka_set_status(toka::status::LevelNotSaved);
            return TOKA_ERR_GENERIC;
        }
        char text[TOKA_VALUE_LEN];
        std::snprintf(text, sizeof text, "%s", buffer);
        return store_value(p, text) ? 0 : TOKA_ERR_NO_MEMORY;
    }
    return 0;
}
