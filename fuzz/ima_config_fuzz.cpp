// The plug-in's configuration text on arbitrary bytes: whatever it holds, the defaults stay within the
// bounds the CHAP settings accept.
#include <cstdint>
#include <cstdlib>

#include "ima/chap_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ima::ChapDefaults defaults;
    ima::parse_chap_defaults(reinterpret_cast<const char *>(data), size, defaults);
    if (defaults.name.empty() || defaults.name.size() > 255) std::abort();
    if (!defaults.secret.empty() && (defaults.secret.size() < 12 || defaults.secret.size() > 16))
        std::abort();
    return 0;
}
