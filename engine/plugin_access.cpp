// The plug-in's own calls into the library: node serials, unmasked secrets for the CHAP getters, and
// the two files the plug-in owns.
#include "toka/plugin_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "engine/api_support.h"
#include "engine/backend_hooks.h"
#include "engine/node.h"
#include "engine/status.h"
#include "host/host.h"
#include "host/paths.h"

namespace {

// Opens one of the plug-in's files without following a link and without blocking on a FIFO planted in
// its place; only a regular file is kept.
FILE *open_regular(const char *path, int flags, const char *mode, struct stat *st) {
    const int fd = toka::host::files().open(path, flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;
    if (::fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
        ::close(fd);
        return nullptr;
    }
    const int fl = ::fcntl(fd, F_GETFL);
    if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    FILE *stream = ::fdopen(fd, mode);
    if (stream == nullptr) ::close(fd);
    return stream;
}

}  // namespace

uint32_t toka_node_serial(int32_t tag) {
    const toka_node *n = get_node(tag);
    return n != nullptr ? n->serial : 0;
}

uint32_t toka_plugin_get_secret(uint32_t group_tag, int32_t property_tag, char value[TOKA_VALUE_LEN]) {
    BackendCallScope call_scope;
    toka_reset_last_status();
    if (value == nullptr) return 1;
    toka_node *group = final_target(get_node(static_cast<int32_t>(group_tag)));
    toka_node *named = get_node(property_tag);
    if (!toka::api::is_group(group) || named == nullptr || named->parent != group) return 1;
    toka_node *property = toka::api::follow_within(group, named);
    if (property == nullptr) return 1;
    char buffer[TOKA_VALUE_LEN] = {};
    const uint32_t result = toka::api::read_value(property, buffer);
    buffer[sizeof buffer - 1] = '\0';
    std::memcpy(value, buffer, sizeof buffer);
    explicit_bzero(buffer, sizeof buffer);
    return result;
}

FILE *toka_plugin_open_log(void) {
    struct stat st;
    return open_regular(toka::paths::kImaLog, O_RDWR | O_APPEND | O_CREAT, "a+", &st);
}

FILE *toka_plugin_open_config(void) {
    struct stat st;
    FILE *f = open_regular(toka::paths::kImaConfig, O_RDONLY, "r", &st);
    if (f == nullptr) return nullptr;
    // Another user's file, or one others may read or change, cannot vouch for a credential.
    if (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
        std::fclose(f);
        return nullptr;
    }
    return f;
}
