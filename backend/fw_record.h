// A fixed firmware record (firmware/records.h) in a counted firmware buffer instead of on the stack: for
// records too large for a frame, and so that the command is sent in place, as a FwBuffer is.
#pragma once

#include <new>

#include "backend/toolkit.h"

namespace toka::backend {

template <typename Record>
class FwRecord {
  public:
    // Zeroed; holds nothing when there was no memory.
    FwRecord() : buffer_(Record::kSize) {}

    bool ok() const { return buffer_.ok(); }
    explicit operator bool() const { return ok(); }
    // The record; only while ok().
    Record &operator*() const { return *std::launder(reinterpret_cast<Record *>(buffer_.data())); }
    Record *operator->() const { return &**this; }

  private:
    FwBuffer buffer_;
};

}  // namespace toka::backend
