#include "engine/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "engine/log.h"
#include "host/host.h"
#include "host/paths.h"

namespace toka::files {
namespace {

constexpr char kAsideInfix[] = ".corrupt.";
// A bound on the names tried when others take fresh names at the same moment.
constexpr int kAsideAttempts = 64;

bool starts_with(const char *text, const char *prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool write_all(int fd, const char *data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The number after "<base>.corrupt." in a directory entry, or 0 when the entry is not a set-aside file
// of that base.
unsigned long aside_number(const std::string &entry, const std::string &prefix) {
    if (entry.size() <= prefix.size() || entry.compare(0, prefix.size(), prefix) != 0) return 0;
    unsigned long n = 0;
    for (size_t i = prefix.size(); i < entry.size(); ++i) {
        const char c = entry[i];
        if (c < '0' || c > '9' || n > 100000000UL) return 0;
        n = n * 10 + static_cast<unsigned long>(c - '0');
    }
    return n;
}

// One above the highest set-aside number in use beside the path, so the names keep the order in which
// the files went aside.
unsigned long next_aside_number(const std::string &path) {
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string prefix = (slash == std::string::npos ? path : path.substr(slash + 1)) + kAsideInfix;
    std::vector<std::string> names;
    unsigned long highest = 0;
    if (host::files().list_dir(dir.c_str(), names) == 0)
        for (const std::string &name : names) highest = std::max(highest, aside_number(name, prefix));
    return highest + 1;
}

// Offers fresh set-aside names of the path to `take` until it takes one (true), trying the next name
// only when another process took this one meanwhile (errno EEXIST): the name taken, or empty.
template <typename Take>
std::string with_fresh_aside_name(const char *path, const Take &take) {
    if (path == nullptr) {
        errno = EINVAL;
        return {};
    }
    unsigned long n = next_aside_number(path);
    for (int attempt = 0; attempt < kAsideAttempts; ++attempt, ++n) {
        const std::string name = std::string(path) + kAsideInfix + std::to_string(n);
        if (take(name)) return name;
        if (errno != EEXIST) return {};
    }
    return {};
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

bool set_own_mode(const char *path, mode_t mode) {
    const int fd = host::open_own_file(path, O_RDONLY, 0);
    if (fd < 0) return false;
    const bool ok = ::fchmod(fd, mode) == 0;
    ::close(fd);
    return ok;
}

Found clear_unsafe(const char *path) {
    auto &files = host::files();
    struct stat st;
    if (path == nullptr || files.lstat(path, &st) != 0) return Found::Missing;
    if (S_ISREG(st.st_mode)) return Found::Regular;
    if (S_ISLNK(st.st_mode)) {
        if (files.unlink(path) == 0)
            pdebug(LOG_BACKEND, 3, "%s:%s was a symbolic link; removed, what it pointed to left alone\n",
                   __func__, path);
        else
            pdebug(LOG_BACKEND, 3, "%s:%s is a symbolic link that cannot be removed: %s\n", __func__, path,
                   std::strerror(errno));
        return Found::SetAside;
    }
    const std::string aside = set_aside(path);
    if (!aside.empty())
        pdebug(LOG_BACKEND, 3, "%s:%s was not a regular file; set aside as %s\n", __func__, path,
               aside.c_str());
    else
        pdebug(LOG_BACKEND, 3, "%s:%s is not a regular file and cannot be set aside: %s\n", __func__, path,
               std::strerror(errno));
    return Found::SetAside;
}

std::string set_aside(const char *path) {
    return with_fresh_aside_name(path, [path](const std::string &name) {
        return host::files().rename_noreplace(path, name.c_str()) == 0;
    });
}

std::string write_aside(const char *path, std::string_view text) {
    return with_fresh_aside_name(path, [text](const std::string &name) {
        const int fd =
            host::files().open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        // What goes aside may hold secrets, whatever the process's umask allowed.
        bool ok = ::fchmod(fd, 0600) == 0 && write_all(fd, text.data(), text.size()) && ::fsync(fd) == 0;
        const int saved = errno;
        ok = ::close(fd) == 0 && ok;
        if (ok) return true;
        host::files().unlink(name.c_str());
        // Only a name taken meanwhile is worth another try.
        errno = saved == EEXIST ? EIO : saved;
        return false;
    });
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
    // Only what can be read goes: a file the caller could not read is not the caller's to delete, and
    // a directory is never a file. The unlink of a link takes the link, never what it points to.
    struct stat st;
    if (files.lstat(path, &st) != 0 || S_ISDIR(st.st_mode) || files.access(path, R_OK) != 0) return;
    pdebug(LOG_BACKEND, 6, "%s: %s deleted\n", __func__, path);
    files.unlink(path);
}

}  // extern "C"
