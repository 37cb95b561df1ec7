// The plug-in's text conversions on arbitrary bytes: a UTF-8 text either converts to wide units and back
// to itself, or is refused; a wide text likewise; the fixed-buffer wrappers never write past their
// buffer and leave it untouched on refusal.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ima/esx50_codeset.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data),
                           strnlen(reinterpret_cast<const char *>(data), size));
    uint32_t *wide = nullptr;
    if (Iscsi_CodeSet_UTF8ToUTF32(text.c_str(), &wide) == 1) {
        char *back = nullptr;
        if (Iscsi_CodeSet_UTF32ToUTF8(wide, &back) != 1 || std::strcmp(back, text.c_str()) != 0) std::abort();
        std::free(back);
        std::vector<IMA_WCHAR> dest(225, 0x55);
        const IMA_STATUS s = Sample_Iscsi_ToWide(dest.data(), text.c_str(), 224);
        if (dest[224] != 0x55) std::abort();
        if (s == 0) {
            std::vector<char> utf8(1024, 'Z');
            if (Sample_Iscsi_ToUtf8(utf8.data(), dest.data(), 1023) != 0 ||
                std::strcmp(utf8.data(), text.c_str()) != 0)
                std::abort();
        } else if (dest[0] != 0x55) {
            std::abort();
        }
    } else if (wide != nullptr || Iscsi_CodeSet_LengthInCodePoints(text.c_str()) != -1) {
        std::abort();
    }
    std::free(wide);

    std::vector<uint32_t> units(size / 4 + 1, 0);
    std::memcpy(units.data(), data, size / 4 * 4);
    char *utf8 = nullptr;
    if (Iscsi_CodeSet_UTF32ToUTF8(units.data(), &utf8) == 1) {
        uint32_t *again = nullptr;
        if (Iscsi_CodeSet_UTF8ToUTF32(utf8, &again) != 1) std::abort();
        size_t n = 0;
        while (units[n] != 0) ++n;
        if (std::memcmp(again, units.data(), 4 * (n + 1)) != 0) std::abort();
        std::free(again);
    }
    std::free(utf8);
    return 0;
}
