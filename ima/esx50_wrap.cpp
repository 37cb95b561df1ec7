// The fixed-buffer wrappers the entry points call, the comparisons and the two locale-based converters.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "ima/esx50_codeset.h"

namespace {

// Prints the operation and place number, then returns the one status shared by all refusals, so
// only the printed line tells them apart.
IMA_STATUS refuse(const char *operation, unsigned place) {
    std::printf("%s:%u: imaStatus:0x%x\n", operation, place, IMA_ERROR_UNEXPECTED_OS_ERROR);
    return IMA_ERROR_UNEXPECTED_OS_ERROR;
}

// Both texts converted, or neither (a NULL, an unconvertible unit or no memory).
struct Utf8 {
    char *text = nullptr;
    bool ok = false;
    explicit Utf8(const IMA_WCHAR *wide) {
        // The NULL test is needed because the converter reports success for a NULL text; without
        // it ok could be true while text is NULL.
        ok = wide != nullptr && Iscsi_CodeSet_UTF32ToUTF8(wide, &text) == 1;
    }
    ~Utf8() { std::free(text); }
    // The object owns its buffer, and a copy would free the same memory a second time.
    Utf8(const Utf8 &) = delete;
    Utf8 &operator=(const Utf8 &) = delete;
};

}  // namespace

extern "C" {

// len counts wide units including the terminator, so five code points need a len of at least 6.
// dest is not written until the text is known to be valid and to fit.
IMA_API IMA_STATUS Sample_Iscsi_ToWide(IMA_WCHAR *dest, const char *utf8, uint32_t len) {
    if (dest == nullptr || utf8 == nullptr || len == 0) return refuse(__func__, 73);
    const int32_t count = Iscsi_CodeSet_LengthInCodePoints(utf8);
    if (count < 0 || static_cast<uint32_t>(count) >= len) return refuse(__func__, 73);
    uint32_t *wide = nullptr;
    if (Iscsi_CodeSet_UTF8ToUTF32(utf8, &wide) != 1 || wide == nullptr) return refuse(__func__, 73);
    // Zeroing the whole buffer supplies the terminator and leaves no old contents after the text.
    std::memset(dest, 0, sizeof(IMA_WCHAR) * len);
    std::memcpy(dest, wide, sizeof(IMA_WCHAR) * static_cast<size_t>(count));
    std::free(wide);
    return IMA_STATUS_SUCCESS;
}

// Here len counts bytes, not characters: a single U+00E9 takes two bytes and needs a len of at
// least 3. A refusal leaves dest unchanged.
IMA_API IMA_STATUS Sample_Iscsi_ToUtf8(char *dest, const IMA_WCHAR *wide, uint32_t len) {
    if (dest == nullptr || wide == nullptr || len == 0) return refuse(__func__, 116);
    Utf8 text(wide);
    if (!text.ok) return refuse(__func__, 116);
    const size_t n = std::strlen(text.text);
    if (n >= len) return refuse(__func__, 116);
    std::memset(dest, 0, len);
    std::memcpy(dest, text.text, n);
    return IMA_STATUS_SUCCESS;
}

// Goes through UTF-8 so that an invalid code point is noticed; 0xFFFFFFFF marks that or a NULL,
// and 0 is an empty text.
IMA_API uint32_t Sample_Iscsi_WideLength(const IMA_WCHAR *wide) {
    Utf8 text(wide);
    if (!text.ok) return 0xFFFFFFFFu;
    const int32_t count = Iscsi_CodeSet_LengthInCodePoints(text.text);
    return count < 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(count);
}

// Three outcomes: success for equal, invalid parameter for different, and the refusal status when
// no comparison could be made.
IMA_API IMA_STATUS Sample_Iscsi_WideAndUtf8Cmp(const IMA_WCHAR *wide, const char *utf8, uint32_t len) {
    if (utf8 == nullptr || len == 0) return refuse(__func__, 191);
    Utf8 text(wide);
    if (!text.ok) return refuse(__func__, 191);
    // The limit is in bytes, four for each unit of len, so the first len code points are covered
    // however long their encoding. For ASCII it reaches further: a len of 2 compares up to eight
    // characters.
    return std::strncmp(utf8, text.text, 4 * static_cast<size_t>(len)) == 0 ? IMA_STATUS_SUCCESS
                                                                            : IMA_ERROR_INVALID_PARAMETER;
}

IMA_API int32_t Sample_Iscsi_WideCmp(const IMA_WCHAR *a, const IMA_WCHAR *b, uint32_t len) {
    Utf8 left(a), right(b);
    // A text that cannot be converted compares unequal to everything; no comparison is made on it.
    if (!left.ok || !right.ok) return 1;
    // The sign follows code point order, because UTF-8 bytes sort the same way as the code points
    // they encode.
    return std::strncmp(left.text, right.text, 4 * static_cast<size_t>(len));
}

// Unlike the wrappers above, this one depends on the current C locale. count limits the wide
// characters read and len is the size of dest in bytes.
IMA_API IMA_STATUS Iscsi_Wcsnrtombs(char *dest, const wchar_t *src, uint32_t count, uint32_t len) {
    if (dest == nullptr || src == nullptr || len == 0) return IMA_ERROR_UNEXPECTED_OS_ERROR;
    std::mbstate_t state{};
    const wchar_t *from = src;
    // One byte is held back because the call may stop at its limit without writing a terminator. A
    // longer text is cut after the last whole character that fits, and that still counts as
    // success.
    const size_t written = wcsnrtombs(dest, &from, count, len - 1, &state);
    if (written == static_cast<size_t>(-1)) {
        std::puts("Converting name from wide string failed.");
        return IMA_ERROR_UNEXPECTED_OS_ERROR;
    }
    dest[written] = '\0';
    return IMA_STATUS_SUCCESS;
}

// The reverse direction, with the units swapped: count limits the bytes read and len is the size
// of dest in wide characters.
IMA_API IMA_STATUS Iscsi_Mbsnrtowcs(wchar_t *dest, const char *src, uint32_t count, uint32_t len) {
    if (dest == nullptr || src == nullptr || len == 0) return IMA_ERROR_UNEXPECTED_OS_ERROR;
    std::mbstate_t state{};
    const char *from = src;
    const size_t written = mbsnrtowcs(dest, &from, count, len - 1, &state);
    if (written == static_cast<size_t>(-1)) {
        std::puts("Converting name to wide string failed.");
        return IMA_ERROR_UNEXPECTED_OS_ERROR;
    }
    // written is at most len - 1, so the terminator stays inside dest.
    dest[written] = L'\0';
    return IMA_STATUS_SUCCESS;
}

}  // extern "C"
