// The start-up check of the persisted files, run before any of them is read.
#include <unistd.h>

#include <cstring>
#include <string>

#include "engine/locks.h"
#include "engine/log.h"
#include "host/host.h"
#include "iscsi/file_store.h"
#include "iscsi/startup.h"

namespace {

using toka::iscsi::files::File;

// A damaged file goes aside as "<name>.corrupt" rather than away: one bad line must not cost the user
// every saved target and secret.
void check(File file) {
    const auto &format = toka::iscsi::files::format(file);
    if (toka::host::files().access(format.path, F_OK) != 0) return;
    toka::FileRewrite lock(format.path, 0600, toka::FileRewrite::Content::Secret, format.temporary);
    std::string text;
    bool exists = false;
    if (!lock.locked() || lock.read_current(text, &exists) != 0 || !exists || text.empty()) return;
    const int commas = toka::iscsi::files::first_damage(text, format.fields);
    if (commas < 0) return;
    pdebug(LOG_BACKEND, 3, "%s:tokens = %d, %s corrupted. So deleting it.\n", __func__, commas, format.path);
    const std::string aside = std::string(format.path) + ".corrupt";
    auto &files = toka::host::files();
    if (files.rename(format.path, aside.c_str()) == 0) files.chmod(aside.c_str(), 0600);
}

}  // namespace

extern "C" uint32_t TOKA_check_for_corrupted_database(void) {
    check(File::Targets);
    check(File::Portals);
    check(File::LoginOptions);
    return 0;
}
