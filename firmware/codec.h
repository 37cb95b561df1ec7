// A bounds-checked view for reading and writing firmware and driver records.
//
// Records cross the wire as packed little-endian bytes. Every field is reached through an offset named
// after it, never by casting the buffer to a struct. An access that does not fit the view writes nothing,
// reads as zero and leaves the view marked failed, so a sequence of accesses is checked once at its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace toka::codec {

class View {
  public:
    View(void *data, size_t size) : data_(static_cast<uint8_t *>(data)), size_(data ? size : 0) {}

    size_t size() const { return size_; }
    uint8_t *data() const { return data_; }
    // False once any access fell outside the view.
    bool ok() const { return ok_; }
    bool fits(size_t offset, size_t length) const { return offset <= size_ && length <= size_ - offset; }

    // A view of the bytes from offset; an empty, failed view when they do not fit.
    View sub(size_t offset, size_t length) {
        if (!check(offset, length)) return View(nullptr, 0, false);
        return View(data_ + offset, length, true);
    }

    uint8_t u8(size_t offset) {
        if (!check(offset, 1)) return 0;
        return data_[offset];
    }
    uint16_t u16(size_t offset) {
        if (!check(offset, 2)) return 0;
        return static_cast<uint16_t>(data_[offset] | (data_[offset + 1] << 8));
    }
    uint32_t u32(size_t offset) {
        if (!check(offset, 4)) return 0;
        return static_cast<uint32_t>(data_[offset]) | (static_cast<uint32_t>(data_[offset + 1]) << 8) |
               (static_cast<uint32_t>(data_[offset + 2]) << 16) |
               (static_cast<uint32_t>(data_[offset + 3]) << 24);
    }

    void put_u8(size_t offset, uint8_t v) {
        if (check(offset, 1)) data_[offset] = v;
    }
    void put_u16(size_t offset, uint16_t v) {
        if (!check(offset, 2)) return;
        data_[offset] = static_cast<uint8_t>(v);
        data_[offset + 1] = static_cast<uint8_t>(v >> 8);
    }
    void put_u32(size_t offset, uint32_t v) {
        if (!check(offset, 4)) return;
        for (int i = 0; i < 4; ++i) data_[offset + i] = static_cast<uint8_t>(v >> (8 * i));
    }

    void get_bytes(size_t offset, void *out, size_t length) {
        if (!check(offset, length)) {
            if (out && length) std::memset(out, 0, length);
            return;
        }
        if (length) std::memcpy(out, data_ + offset, length);
    }
    void put_bytes(size_t offset, const void *in, size_t length) {
        if (check(offset, length) && length) std::memmove(data_ + offset, in, length);
    }
    void fill(size_t offset, uint8_t value, size_t length) {
        if (check(offset, length) && length) std::memset(data_ + offset, value, length);
    }

    // A text field of field_length bytes: written NUL-padded and always terminated within the field.
    void put_text(size_t offset, size_t field_length, const char *text) {
        if (!check(offset, field_length) || field_length == 0) return;
        size_t n = text ? strnlen(text, field_length - 1) : 0;
        std::memset(data_ + offset, 0, field_length);
        if (n) std::memcpy(data_ + offset, text, n);
    }
    // Reads a text field into out (out_size bytes); the result ends within both the field and out,
    // whatever the sender left in the field.
    void get_text(size_t offset, size_t field_length, char *out, size_t out_size) {
        if (out == nullptr || out_size == 0) return;
        out[0] = '\0';
        if (!check(offset, field_length)) return;
        size_t n = strnlen(reinterpret_cast<const char *>(data_ + offset), field_length);
        if (n > out_size - 1) n = out_size - 1;
        std::memcpy(out, data_ + offset, n);
        out[n] = '\0';
    }

  private:
    View(uint8_t *data, size_t size, bool ok) : data_(data), size_(size), ok_(ok) {}
    bool check(size_t offset, size_t length) {
        if (fits(offset, length)) return true;
        ok_ = false;
        return false;
    }

    uint8_t *data_;
    size_t size_;
    bool ok_ = true;
};

}  // namespace toka::codec
