/*
 * Finds the lines of a comma-separated text that may belong to a key, storing offsets and line
 * numbers but not the text. The first question splits the text into lines; candidates then answers
 * from a scan, from the last scan's result or from a hash index, and appended lines join whichever
 * of these exist. The caller must pass the same text each time and report changes through reset or
 * appended, because the stored offsets are applied to whatever text comes in.
 */
#include "iscsi/line_lookup.h"

#include <algorithm>
#include <iterator>

#include "iscsi/file_store.h"

namespace toka::iscsi::files {

namespace {

char folded(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr uint64_t kSeed = 14695981039346656037ull;

// Lines and keys are both hashed through here, starting from kSeed, so they fold alike; the
// product wraps modulo 2^64.
uint64_t mix(uint64_t hash, char c) {
    return (hash ^ static_cast<unsigned char>(folded(c))) * 1099511628211ull;
}

// The first four texts of the key, folded, as a scan remembers them.
std::vector<std::string> folded_key(std::span<const std::string> key) {
    std::vector<std::string> out;
    for (size_t k = 0; k < LineLookup::kFields && k < key.size(); ++k) {
        std::string f = key[k];
        for (char &c : f) c = folded(c);
        out.push_back(std::move(f));
    }
    return out;
}

}  // namespace

void LineLookup::reset() {
    *this = LineLookup();
}

void LineLookup::split_lines(std::string_view text, size_t from) {
    for (size_t start = from; start < text.size();) {
        const size_t newline = text.find('\n', start);
        const size_t end = newline == std::string_view::npos ? text.size() : newline;
        if (end == start && first_empty_ == kNone) first_empty_ = lines_.size();
        lines_.emplace_back(start, end - start);
        start = end + 1;
    }
    split_ = true;
}

void LineLookup::index(std::string_view text, size_t from) {
    for (size_t number = from; number < lines_.size(); ++number) {
        const std::string_view l = text.substr(lines_[number].first, lines_[number].second);
        uint64_t hash = kSeed;
        size_t commas = 0;
        bool nul = false;
        for (char c : l) {
            // Stops before the fourth comma is hashed: "a,b,c,d,e" and "a,b,c,d" get the same
            // hash.
            if (c == ',' && ++commas == kFields) break;
            nul = nul || c == '\0';
            hash = mix(hash, c);
        }
        // Four fields need three commas: a line with fewer matches no key of four texts. A NUL ends a
        // comparison without regard to case, which a hash cannot follow.
        if (commas + 1 < kFields) continue;
        if (nul)
            with_nul_.push_back(number);
        else
            by_fields_[hash].push_back(number);
    }
    indexed_ = true;
}

void LineLookup::appended(std::string_view text, size_t from) {
    // Without a split there is nothing to extend: the first question will split the whole text,
    // appended lines included.
    if (!split_) return;
    const size_t first = lines_.size();
    split_lines(text, from);
    if (indexed_) index(text, first);
    if (remembered_) {
        for (size_t number = first; number < lines_.size(); ++number)
            if (asked_.matches(line(text, number))) key_lines_.push_back(number);
    }
}

std::string_view LineLookup::line(std::string_view text, size_t number) {
    if (!split_) split_lines(text, 0);
    return text.substr(lines_[number].first, lines_[number].second);
}

size_t LineLookup::first_empty(std::string_view text) {
    if (!split_) split_lines(text, 0);
    return first_empty_;
}

const std::vector<size_t> &LineLookup::candidates(std::string_view text, std::span<const std::string> key) {
    if (!split_) split_lines(text, 0);
    std::vector<std::string> wanted = folded_key(key);
    if (!indexed_) {
        if (remembered_ && wanted == key_) return key_lines_;
        // Only the last key is remembered, so asking A, A, B, A scans, reuses, scans, then builds
        // the index.
        if (scans_ < 2) {
            ++scans_;
            key_ = std::move(wanted);
            asked_ = LineKey(key.first(key_.size()), true);
            key_lines_.clear();
            for (size_t number = 0; number < lines_.size(); ++number)
                if (asked_.matches(text.substr(lines_[number].first, lines_[number].second)))
                    key_lines_.push_back(number);
            remembered_ = true;
            return key_lines_;
        }
        index(text, 0);
    }
    uint64_t hash = kSeed;
    for (size_t k = 0; k < wanted.size(); ++k) {
        // The comma keeps "ab","c" apart from "a","bc" and matches the commas hashed in the lines.
        if (k > 0) hash = mix(hash, ',');
        for (char c : wanted[k]) hash = mix(hash, c);
    }
    merged_.clear();
    const auto bucket = by_fields_.find(hash);
    if (bucket == by_fields_.end()) {
        merged_ = with_nul_;
    } else {
        // Both lists ascend and share no line, so the merge keeps file order without duplicates.
        std::merge(bucket->second.begin(), bucket->second.end(), with_nul_.begin(), with_nul_.end(),
                   std::back_inserter(merged_));
    }
    return merged_;
}

}  // namespace toka::iscsi::files
