// How tokactl reads the texts the library hands it as values, for its typed JSON output.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tokactl {

// The number an integer property's text stands for, read as the engine reads a value it checks:
// leading blanks and a sign, then decimal digits, "0x" and hexadecimal digits, or a leading 0 and octal
// digits, to the end of the text. nullopt for any other text ("", "N/A", "12 ") and for a number beyond
// 64 bits.
std::optional<int64_t> integer_reading(const std::string &text);

// Whether the bytes are UTF-8 text: every byte in a well-formed sequence, no overlong form, no
// surrogate, nothing above U+10FFFF.
bool is_utf8(const std::string &bytes);

}  // namespace tokactl
