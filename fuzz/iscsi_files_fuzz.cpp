// The readers of the persisted iSCSI files: the start-up damage check, the field split, whole-field
// matching (on split fields and on the line itself, which must agree) and the field reader, over any
// text a file may hold.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "iscsi/file_store.h"
#include "iscsi/saved_records.h"

namespace files = toka::iscsi::files;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    for (files::File f : {files::File::Targets, files::File::Portals, files::File::LoginOptions})
        (void)files::first_damage(text, files::format(f).fields);
    const std::vector<std::string_view> lines = files::lines_of(text);
    // A fixed key, and the first fields of the first line, so that some lines match.
    std::vector<std::vector<std::string>> keys{{"Quilmar0", "iSCSIPhysicalHBA0", "LogicalHBA0", "iqn.a:t"}};
    if (!lines.empty()) {
        files::Fields first = files::split(lines.front());
        first.resize(std::min<size_t>(first.size(), 3));
        keys.push_back(first);
    }
    for (std::string_view line : lines) {
        const files::Fields fields = files::split(line);
        for (const auto &key : keys)
            for (bool ignore_case : {true, false})
                if (files::matches(fields, key, ignore_case) != files::line_matches(line, key, ignore_case))
                    std::abort();
        const std::string copy(line.substr(0, line.find('\0')));
        char k[4][256] = {"Quilmar0", "iSCSIPhysicalHBA0", "LogicalHBA0", "iqn.a:t"};
        char slots[22][256];
        (void)TOKA_get_iscsi_data_from_file(copy.c_str(), k, slots, 22, 4);
    }
    return 0;
}
