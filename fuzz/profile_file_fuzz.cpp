// The reader of the profile file and the rewrites made from what it read, over any text a file may
// hold: a rewrite keeps every line it does not own byte for byte, and what it writes reads back as the
// same number of lines with the edited field in place.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "adapter/profile_file.h"

namespace file = toka::profile_file;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    const std::vector<file::Line> lines = file::parse(text);
    const file::Identity who{"FRXT100231", "0x5"};
    file::Line found;
    (void)file::find(lines, who, {}, &found);
    (void)file::find(lines, who, "0x0", &found);

    size_t changed = 0;
    const std::string edited =
        file::with_field(lines, who, {"0x0", "0x2"}, file::kProtocol, "iSCSI", &changed);
    const std::vector<file::Line> again = file::parse(edited);
    if (again.size() != lines.size()) std::abort();
    for (size_t i = 0; i < lines.size(); ++i) {
        const bool owned = file::matches(lines[i], who, "0x0") || file::matches(lines[i], who, "0x2");
        if (!owned && again[i].text != lines[i].text) std::abort();
        if (owned && again[i].fields[file::kProtocol] != "iSCSI") std::abort();
    }

    const std::string replaced =
        file::with_adapter_lines(lines, who, {"FRXT100231,0x5,1,None,0x0,NIC,N/A\n"});
    size_t mine = 0;
    for (const file::Line &line : file::parse(replaced)) mine += file::matches(line, who, {}) ? 1 : 0;
    if (mine != 1) std::abort();

    cprofile_props props;
    const std::string first = text.substr(0, text.find('\0'));
    (void)TOKA_compare_cprofile_data(first.c_str(), "FRXT100231", "0x5", "0x0", &props, 1);
    return 0;
}
