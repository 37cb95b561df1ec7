// The plug-in's log: each line appended to the file the library opens for it, and the file closed again
// so that nothing of it stays open between entry points.
#include <cstdarg>
#include <cstdio>

#include "ima/frame.h"
#include "toka/plugin_access.h"

extern "C" {

IMA_API void ppdebug(const char *format, ...) {
    if (format == nullptr) return;
    FILE *log = toka_plugin_open_log();
    if (log == nullptr) return;
    va_list ap;
    va_start(ap, format);
    std::vfprintf(log, format, ap);
    va_end(ap);
    std::fflush(log);
    std::fclose(log);
}

}  // extern "C"
