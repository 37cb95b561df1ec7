#include "engine/files.h"

#include <unistd.h>

#include <cstring>

#include "engine/log.h"
#include "host/host.h"
#include "host/paths.h"

namespace toka::files {
namespace {

bool starts_with(const char *text, const char *prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

}  // namespace

bool is_own_file(const char *path) {
    if (path == nullptr) return false;
    return starts_with(path, paths::kConfigDir) || std::strcmp(path, paths::kDebugLog) == 0 ||
           std::strcmp(path, paths::kImaLog) == 0 || std::strcmp(path, paths::kInitLockMarker) == 0 ||
           starts_with(path, paths::kAsicLockMarkerPrefix);
}

mode_t own_file_mode(const char *path) {
    static const char *const kSecretFiles[] = {paths::kSavedTargets, paths::kSavedPortals,
                                               paths::kLoginOptions, paths::kTempTargets,
                                               paths::kTempPortals,  paths::kTempLoginOptions};
    if (path != nullptr)
        for (const char *secret : kSecretFiles)
            if (std::strcmp(path, secret) == 0) return 0600;
    return 0644;
}

}  // namespace toka::files

extern "C" {

FILE *TOKA_file_open(const char *path, const char *mode) {
    if (path == nullptr || mode == nullptr) return nullptr;
    pdebug(LOG_BACKEND, 6, "%s: opening %s in %s mode\n", __func__, path, mode);
    if (toka::files::is_own_file(path))
        return toka::host::fopen_nofollow(path, mode, toka::files::own_file_mode(path));
    return toka::host::files().fopen(path, mode);
}

void TOKA_file_close(FILE *stream) {
    if (stream != nullptr) fclose(stream);
}

void TOKA_delete_file(const char *path) {
    if (path == nullptr) return;
    auto &files = toka::host::files();
    if (files.access(path, R_OK) != 0) return;
    pdebug(LOG_BACKEND, 6, "%s: %s deleted\n", __func__, path);
    files.unlink(path);
}

}  // extern "C"
