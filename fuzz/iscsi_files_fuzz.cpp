// The readers of the persisted iSCSI files: the start-up damage check, the field split, whole-field
// matching and the field reader, over any text a file may hold.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "iscsi/file_store.h"
#include "iscsi/saved_records.h"

namespace files = toka::iscsi::files;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    for (files::File f : {files::File::Targets, files::File::Portals, files::File::LoginOptions})
        (void)files::first_damage(text, files::format(f).fields);
    const std::vector<std::string> key{"Quilmar0", "iSCSIPhysicalHBA0", "LogicalHBA0", "iqn.a:t"};
    for (std::string_view line : files::lines_of(text)) {
        const files::Fields fields = files::split(line);
        (void)files::matches(fields, key, true);
        (void)files::matches(fields, key, false);
        const std::string copy(line.substr(0, line.find('\0')));
        char k[4][256] = {"Quilmar0", "iSCSIPhysicalHBA0", "LogicalHBA0", "iqn.a:t"};
        char slots[22][256];
        (void)TOKA_get_iscsi_data_from_file(copy.c_str(), k, slots, 22, 4);
    }
    return 0;
}
