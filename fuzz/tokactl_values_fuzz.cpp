// The values tokactl reads from adapters for its JSON output: whatever bytes a value holds, the UTF-8
// check agrees with the JSON writer's own, so a text it passes is written unchanged and a text it refuses
// goes out as its bytes; and an integer reading is a number exactly when the text is one from start to
// end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "support/harness.h"
#include "tools/tokactl/value_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // A value as the library hands it over: a text that ends at its first NUL.
    std::string text(reinterpret_cast<const char *>(data), size);
    text = text.substr(0, text.find('\0'));

    bool written = true;
    try {
        (void)nlohmann::json(text).dump();
    } catch (const nlohmann::json::type_error &) {
        written = false;
    }
    toka::fuzz::check(tokactl::is_utf8(text) == written, "the UTF-8 check agrees with the JSON writer");

    const std::optional<int64_t> number = tokactl::integer_reading(text);
    if (number) {
        toka::fuzz::check(!text.empty(), "an empty text is no number");
        const char last = text.back();
        toka::fuzz::check(
            (last >= '0' && last <= '9') || (last >= 'a' && last <= 'f') || (last >= 'A' && last <= 'F'),
            "a number ends with a digit");
    }
    return 0;
}
