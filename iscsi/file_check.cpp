// The start-up check of the persisted files, run before any of them is read.
//
// A damaged line costs only itself: the damaged lines go to a fresh set-aside file beside the data file
// ("<name>.corrupt.<n>", never one an earlier check wrote) and the data file keeps its sound lines, so
// one bad line never takes every saved target and secret with it. A file that cannot be read at all
// goes aside whole. Everything happens under the file's lock, so no writer of another process meets
// the file half checked.
#include <sys/stat.h>

#include <string>

#include "engine/files.h"
#include "engine/locks.h"
#include "engine/log.h"
#include "host/host.h"
#include "iscsi/file_store.h"
#include "iscsi/startup.h"

namespace {

using toka::iscsi::files::File;

bool present(const char *path) {
    struct stat st;
    return toka::host::files().lstat(path, &st) == 0;
}

void set_aside_whole(const char *path) {
    const std::string aside = toka::files::set_aside(path);
    if (aside.empty()) {
        pdebug(LOG_BACKEND, 3, "%s:%s cannot be read and cannot be set aside\n", __func__, path);
        return;
    }
    toka::files::set_own_mode(aside.c_str(), 0600);
    pdebug(LOG_BACKEND, 3, "%s:%s cannot be read; set aside whole as %s\n", __func__, path, aside.c_str());
}

void check(File file) {
    namespace files = toka::iscsi::files;
    const auto &format = files::format(file);
    const std::string lock_file = toka::FileRewrite::lock_path(format.path);
    // A host that never wrote the file gets no lock file for it either.
    if (!present(format.path) && !present(format.temporary) && !present(lock_file.c_str())) return;
    // A link or a directory where the lock file goes would keep every writer out for good.
    toka::files::clear_unsafe(lock_file.c_str());
    toka::FileRewrite lock(format.path, 0600, toka::FileRewrite::Content::Secret, format.temporary);
    if (!lock.locked()) {
        pdebug(LOG_BACKEND, 3, "%s:Failed to acquire file lock for %s.\n", __func__, format.path);
        return;
    }
    // What a rewrite killed half-way left holds secrets too, and nothing else will read it.
    if (lock.remove_leftover())
        pdebug(LOG_BACKEND, 4, "%s:%s was left by a rewrite that did not finish; removed\n", __func__,
               format.temporary);
    if (toka::files::clear_unsafe(format.path) != toka::files::Found::Regular) return;

    std::string text;
    bool exists = false;
    if (lock.read_current(text, &exists) != 0) {
        set_aside_whole(format.path);
        return;
    }
    if (!exists) return;
    const files::Parted parted = files::part_lines(text, format.fields);
    if (parted.damaged_lines == 0) {
        toka::files::set_own_mode(format.path, 0600);
        return;
    }
    const std::string aside = toka::files::write_aside(format.path, parted.damaged);
    if (aside.empty()) {
        // The damaged lines stay where they are rather than be lost; the readers skip what they
        // cannot use.
        pdebug(LOG_BACKEND, 3,
               "%s:tokens = %d, %s corrupted; its damaged lines cannot be set aside, left as it was.\n",
               __func__, parted.first_commas, format.path);
        return;
    }
    pdebug(LOG_BACKEND, 3,
           "%s:tokens = %d, %s corrupted; %zu damaged lines set aside in %s, %zu sound lines kept.\n",
           __func__, parted.first_commas, format.path, parted.damaged_lines, aside.c_str(),
           parted.sound_lines);
    // Without a sound line the file is gone, as if it had never been written; else it holds the sound
    // lines alone. Should the rewrite fail, the damaged lines are in the file and in the set-aside file
    // both, and nothing is lost.
    const bool kept = parted.sound_lines == 0 ? toka::host::files().unlink(format.path) == 0
                                              : lock.commit(parted.sound) == 0;
    if (!kept)
        pdebug(LOG_BACKEND, 3, "%s:%s could not be rewritten with its sound lines\n", __func__, format.path);
}

}  // namespace

extern "C" uint32_t TOKA_check_for_corrupted_database(void) {
    check(File::Targets);
    check(File::Portals);
    check(File::LoginOptions);
    return 0;
}
