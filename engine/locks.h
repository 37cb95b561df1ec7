// Locks between processes: the marker-file locks offered to clients, the whole-file lock, and the one
// atomic rewrite through which every persisted file of the library gets its new version.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "toka/engine.h"
#include "toka/toka.h"

namespace toka {

// An allocator whose elements made without a value are left as the memory holds them.
template <typename T>
struct NoZeroFill : std::allocator<T> {
    NoZeroFill() = default;
    template <typename U>
    NoZeroFill(const NoZeroFill<U> &) noexcept {}
    template <typename U>
    struct rebind {
        using other = NoZeroFill<U>;
    };
    template <typename U>
    void construct(U *p) noexcept {
        ::new (static_cast<void *>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U *p, Args &&...args) {
        ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
    }
};

// A file's bytes, as read or as they will replace it. They grow without being zero-filled first, so a
// file of any length read into them is copied once, by the kernel, and a record appended to them fits
// the room left for it.
using FileBytes = std::vector<char, NoZeroFill<char>>;

inline std::string_view view_of(const FileBytes &bytes) {
    return std::string_view(bytes.data(), bytes.size());
}

inline void append_to(FileBytes &bytes, std::string_view text) {
    bytes.insert(bytes.end(), text.begin(), text.end());
}

// One read-modify-write of a persisted file. Construction takes the lock on the stable lock file beside
// the target ("<target>.lock") and waits for it; the lock is held until destruction, across the read,
// the caller's change and the rename. commit() writes "<target>.tmp", flushes it to the disk and renames
// it over the target, so a crash leaves either the old version or the new one, never a mixture. Locking
// the data file itself would be in vain: the rename replaces it with a file nobody has locked.
class FileRewrite {
  public:
    enum class Content { Plain, Secret };

    // target: a host path. Every new version gets `mode`, whatever mode the old file had; secret
    // content, and every file the library keeps secrets in (toka::files::own_file_mode), gets 0600. The
    // temporary file is "<target>.tmp" unless the writer names its own, which must lie in the target's
    // directory.
    explicit FileRewrite(const char *target, mode_t mode = 0644, Content content = Content::Plain,
                         const char *temporary = nullptr);
    ~FileRewrite();
    FileRewrite(const FileRewrite &) = delete;
    FileRewrite &operator=(const FileRewrite &) = delete;

    // The stable lock file of a target.
    static std::string lock_path(const char *target);

    // False when the lock could not be taken; nothing else works then.
    bool locked() const { return lock_fd_ >= 0; }

    // The target's current contents: 0, with `exists` false and empty contents for a missing target;
    // 1 when it cannot be read, or is a symbolic link or not a regular file (never followed or read).
    int read_current(std::string &contents, bool *exists = nullptr);
    // The same into bytes that keep room for `room` more after the contents.
    int read_current(FileBytes &contents, bool *exists = nullptr, size_t room = 0);

    // Removes the temporary file a writer killed in the middle of a rewrite left behind (it may hold
    // secrets): true when there was one.
    bool remove_leftover();

    // Replaces the target with the given contents: 0, or 1 with the target unchanged. Once per object.
    int commit(std::string_view contents);

  private:
    std::string target_;
    std::string temporary_;
    mode_t mode_;
    Content content_;
    int lock_fd_ = -1;
    bool committed_ = false;
};

}  // namespace toka
