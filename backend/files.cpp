/*
 * Wraps opening, closing and deleting so that null arguments are ignored and paths go through the
 * host file layer.
 */
#include "backend/files.h"

#include <unistd.h>

#include "engine/log.h"
#include "host/host.h"

extern "C" {

FILE *TOKA_file_open(const char *path, const char *mode) {
    if (path == nullptr || mode == nullptr) return nullptr;
    pdebug(LOG_BACKEND, 6, "%s: opening %s in %s mode\n", __func__, path, mode);
    return toka::host::files().fopen(path, mode);
}

void TOKA_file_close(FILE *stream) {
    if (stream != nullptr) fclose(stream);
}

void TOKA_delete_file(const char *path) {
    if (path == nullptr) return;
    auto &files = toka::host::files();
    // A path that is missing or unreadable is left alone, without a log line.
    if (::access(files.resolve(path).c_str(), R_OK) != 0) return;
    pdebug(LOG_BACKEND, 6, "%s: %s deleted\n", __func__, path);
    files.unlink(path);
}

}  // extern "C"
