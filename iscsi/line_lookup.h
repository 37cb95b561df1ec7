// The lines of a persisted file's text whose first four fields equal a key's, for an operation that asks
// for many keys in one text (a start-up looks up each target of the adapter's list, an added target its
// own records a few times). The first questions scan the text, and the lines of the last key asked for
// are remembered, so one key asked again costs nothing; when a third key is asked for in the same text,
// its lines are indexed by their first four fields. Lines appended to the text join what is known.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "iscsi/file_store.h"

namespace toka::iscsi::files {

class LineLookup {
  public:
    static constexpr size_t kFields = 4;
    static constexpr size_t kNone = static_cast<size_t>(-1);

    // The text changed: nothing known of it stands.
    void reset();
    // Lines were appended to the text, from `from` (where the first of them starts) on.
    void appended(std::string_view text, size_t from);

    // The numbers of the lines whose first four fields may equal the key's first four texts without
    // regard to case (every such line, and perhaps others), in file order. The texts hold no comma and no
    // NUL. Valid until the next call.
    const std::vector<size_t> &candidates(std::string_view text, std::span<const std::string> key);
    // Line `number` of the text, and the number of the text's first empty line (kNone without one).
    std::string_view line(std::string_view text, size_t number);
    size_t first_empty(std::string_view text);

  private:
    void split_lines(std::string_view text, size_t from);
    void index(std::string_view text, size_t from);

    bool split_ = false;
    std::vector<std::pair<size_t, size_t>> lines_;  // where each line starts, and its length
    size_t first_empty_ = kNone;

    int scans_ = 0;  // keys asked for by a scan of this text
    bool remembered_ = false;
    std::vector<std::string> key_;  // the last key scanned for, folded to lower case
    LineKey asked_;                 // and as it was asked for, which compares faster with lines as written
    std::vector<size_t> key_lines_;

    bool indexed_ = false;
    std::unordered_map<uint64_t, std::vector<size_t>> by_fields_;
    std::vector<size_t> with_nul_;  // lines whose first fields hold a NUL: candidates for any key
    std::vector<size_t> merged_;
};

}  // namespace toka::iscsi::files
