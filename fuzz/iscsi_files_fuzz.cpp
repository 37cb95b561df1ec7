// The readers of the persisted iSCSI files, over any text a file may hold: the start-up damage check
// and its parting of sound and damaged lines, the field split, whole-field matching (on split fields and
// on the line itself, which must agree) and the field reader; then the same text in all three files of
// a simulated QM3 host, through the start-up (check, then the loaders that build the logical HBAs'
// login options, targets and SendTargets portals), the loaders run again on the raw text, and a read of
// every property below the logical HBAs. After the start-up check every file holds sound lines only.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/node.h"
#include "iscsi/file_store.h"
#include "iscsi/login_option_store.h"
#include "iscsi/saved_records.h"
#include "iscsi/startup.h"
#include "iscsi/targets.h"
#include "support/harness.h"

namespace files = toka::iscsi::files;

namespace {

constexpr files::File kFiles[] = {files::File::Targets, files::File::Portals, files::File::LoginOptions};

void check_text(const std::string &text) {
    for (files::File f : kFiles) {
        const int fields = files::format(f).fields;
        const int first = files::first_damage(text, fields);
        const files::Parted parted = files::part_lines(text, fields);
        toka::fuzz::check(files::first_damage(parted.sound, fields) == -1, "a damaged line kept as sound");
        toka::fuzz::check(parted.sound.size() + parted.damaged.size() >= text.size(),
                          "a line lost in parting");
        toka::fuzz::check(first < 0 || parted.damaged_lines > 0, "a damage found but nothing set aside");
    }
    const std::vector<std::string_view> lines = files::lines_of(text);
    // A fixed key, and the first fields of the first line, so that some lines match.
    std::vector<std::vector<std::string>> keys{{"Quilmar0", "iSCSIPhysicalHBA0", "LogicalHBA0", "iqn.a:t"}};
    if (!lines.empty()) {
        files::Fields first = files::split(lines.front());
        first.resize(std::min<size_t>(first.size(), 3));
        keys.push_back(first);
    }
    std::vector<files::LineKey> joined;
    for (const auto &key : keys)
        for (bool ignore_case : {true, false}) joined.emplace_back(key, ignore_case);
    for (std::string_view line : lines) {
        const files::Fields fields = files::split(line);
        size_t joined_at = 0;
        for (const auto &key : keys)
            for (bool ignore_case : {true, false}) {
                const bool matches = files::matches(fields, key, ignore_case);
                if (matches != files::line_matches(line, key, ignore_case) ||
                    matches != joined[joined_at++].matches(line))
                    std::abort();
            }
        const std::string copy(line.substr(0, line.find('\0')));
        char k[4][256] = {"Quilmar0", "iSCSIPhysicalHBA0", "LogicalHBA0", "iqn.a:t"};
        char slots[22][256];
        (void)TOKA_get_iscsi_data_from_file(copy.c_str(), k, slots, 22, 4);
    }
}

void write_all(const std::string &text) {
    for (files::File f : kFiles) toka::fuzz::write_host_file(files::format(f).path, text);
}

// The loaders on one logical HBA, with its own key and with the key of the text's first line.
void load(toka_node *lhba, const std::string &function, const std::string &text) {
    char key[3][TOKA_VALUE_LEN] = {"Quilmar0", {}, "LogicalHBA0"};
    std::snprintf(key[1], sizeof key[1], "%s", function.c_str());
    TOKA_set_ini_loginopts_prop(lhba, key);
    TOKA_set_target_loginopts_prop(key, lhba);
    TOKA_set_stp_loginopts_prop(key, lhba);
    const files::Fields first = files::split(files::lines_of(text).empty() ? "" : files::lines_of(text)[0]);
    if (first.size() < 3) return;
    for (size_t i = 0; i < 3; ++i)
        std::snprintf(key[i], sizeof key[i], "%s",
                      std::string(first[i].substr(0, first[i].find('\0'))).c_str());
    TOKA_set_target_loginopts_prop(key, lhba);
    TOKA_set_stp_loginopts_prop(key, lhba);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    check_text(text);

    toka::fuzz::Session session("qm3", nullptr, [&] { write_all(text); });
    toka::fuzz::check(session.init_result() == 0, "TOKA_init failed on the simulated adapter");
    for (files::File f : kFiles)
        toka::fuzz::check(files::first_damage(toka::fuzz::read_host_file(files::format(f).path),
                                              files::format(f).fields) == -1,
                          "a damaged line left in a file after the start-up check");

    // The loaders again, on the raw text the check never saw.
    write_all(text);
    for (const std::string function : {"iSCSIPhysicalHBA0", "iSCSIPhysicalHBA1"}) {
        const int32_t tag = toka::fuzz::tag_at("Quilmar0/" + function + "/LogicalHBA0");
        if (tag < 0) continue;
        load(get_node(tag), function, text);
    }
    for (const char *lhba :
         {"Quilmar0/iSCSIPhysicalHBA0/LogicalHBA0", "Quilmar0/iSCSIPhysicalHBA1/LogicalHBA0"})
        toka::fuzz::read_properties_below(lhba);
    return 0;
}
