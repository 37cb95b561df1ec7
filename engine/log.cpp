// The debug log: one line per message, in the format every reader of "/tmp/toka2d.log" knows.
#include "engine/log.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "engine/files.h"
#include "host/host.h"
#include "host/paths.h"

extern "C" {
TOKA_EXPORT FILE *toka_log_fp = nullptr;
TOKA_EXPORT int32_t toka_debug_level = 0;
TOKA_EXPORT uint32_t toka_debug_subsystem = 3;
}

namespace {

// The classic 24-character time text ("Tue Mar  5 07:08:09 2024"), built by hand so that neither the
// locale nor a static buffer of the C library is involved.
void time_text(char out[32]) {
    static const char kDays[7][4] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char kMonths[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    auto &clock = toka::host::clock();
    struct tm tm = {};
    if (!clock.local_time(clock.now(), &tm)) tm = {};
    const char *day = tm.tm_wday >= 0 && tm.tm_wday < 7 ? kDays[tm.tm_wday] : "???";
    const char *month = tm.tm_mon >= 0 && tm.tm_mon < 12 ? kMonths[tm.tm_mon] : "???";
    std::snprintf(out, 32, "%s %s %2d %02d:%02d:%02d %d", day, month, tm.tm_mday, tm.tm_hour, tm.tm_min,
                  tm.tm_sec, tm.tm_year + 1900);
}

const char *level_word(int32_t level) {
    switch (level) {
        case 1:
            return "FATAL:";
        case 2:
            return "CRITICAL:";
        case 3:
            return "ERROR:";
        case 4:
            return "Warning:";
        case 5:
            return "INFO:";
        default:
            return "";
    }
}

}  // namespace

void pdebug(uint32_t source, int32_t level, const char *format, ...) {
    // Level 0 means logging is off, whatever level a message claims.
    if (!pdebug_wanted(source, level) || format == nullptr) return;

    char when[32];
    time_text(when);
    char prefix[96];
    const int prefix_len = std::snprintf(prefix, sizeof prefix, "%s,%d,   %s", when,
                                         toka::host::clock().pid(), level_word(level));

    // The whole line goes out in one write, so that lines of processes sharing the log never interleave.
    char small[1024];
    char *line = small;
    size_t capacity = sizeof small;
    va_list ap;
    va_start(ap, format);
    va_list again;
    va_copy(again, ap);
    int message_len = std::vsnprintf(nullptr, 0, format, ap);
    va_end(ap);
    if (message_len < 0 || prefix_len < 0) {
        va_end(again);
        return;
    }
    const size_t total = static_cast<size_t>(prefix_len) + static_cast<size_t>(message_len) + 1;
    if (total > capacity) {
        line = static_cast<char *>(std::malloc(total));
        capacity = total;
        if (line == nullptr) {
            va_end(again);
            return;
        }
    }
    std::memcpy(line, prefix, static_cast<size_t>(prefix_len));
    std::vsnprintf(line + prefix_len, capacity - static_cast<size_t>(prefix_len), format, again);
    va_end(again);
    std::fwrite(line, 1, total - 1, toka_log_fp);
    std::fflush(toka_log_fp);
    if (line != small) std::free(line);
}

void toka_open_log() {
    if (toka_log_fp != nullptr) return;
    // A link planted in the shared directory, or a directory in the log's place, goes first; the log
    // then starts afresh as if there had been none.
    const bool cleared = toka::files::clear_unsafe(toka::paths::kDebugLog) == toka::files::Found::SetAside;
    // Append, read as well, closed across exec, never through a link and only a regular file. Readable
    // by all, writable by its owner only: other users must not forge or erase its lines.
    FILE *stream = toka::host::fopen_nofollow(toka::paths::kDebugLog, "a+", 0644);
    if (stream == nullptr) return;
    toka_log_fp = stream;
    if (cleared)
        pdebug(LOG_ENGINE, 3, "%s:%s was a symbolic link or no regular file; set aside\n", __func__,
               toka::paths::kDebugLog);
}

void toka_close_log() {
    if (toka_log_fp == nullptr) return;
    std::fclose(toka_log_fp);
    toka_log_fp = nullptr;
}
