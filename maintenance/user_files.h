// The files a user names for the maintenance actions: firmware images read whole, and outputs (dumps,
// logs, failure-analysis data) written beside the target and renamed over it only once complete, so a
// failed run leaves an earlier file as it was.
#pragma once

#include <cstddef>
#include <cstdint>

#include "backend/toolkit.h"

namespace toka::maintenance {

// A user's file read whole into counted memory.
class FileImage {
  public:
    // 0, kFileMissing when the path does not open as a readable regular file, or kFileNoMemory.
    uint32_t read(const char *path);
    const uint8_t *data() const { return bytes_.data(); }
    size_t size() const { return size_; }

  private:
    backend::FwBuffer bytes_;
    size_t size_ = 0;  // what was read, which a file that shrank meanwhile leaves below the buffer's size
};
constexpr uint32_t kFileMissing = 39;
constexpr uint32_t kFileNoMemory = 31;

// An output under way: a temporary file created beside the target (never following a link), renamed
// over the target by commit(). Destroyed without commit, it removes the temporary.
class OutputFile {
  public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // Creates the temporary; with `append` it first receives what the target holds (a missing target
    // holds nothing). False with errno set when the directory refuses it or the target cannot be read.
    bool open(const char *target, bool append = false);
    bool write(const void *data, size_t length);
    // Flushes, closes and renames over the target. False (temporary removed) on any failure, or when
    // a write failed before.
    bool commit();
    // Bytes written so far, including what an append copied.
    uint64_t size() const { return size_; }
    // Overwrites bytes already written (a length patched once it is known); false outside them.
    bool patch(uint64_t offset, const void *data, size_t length);

  private:
    void discard();

    int fd_ = -1;
    bool failed_ = false;
    uint64_t size_ = 0;
    char target_[512] = {};
    char temporary_[600] = {};
};

}  // namespace toka::maintenance
