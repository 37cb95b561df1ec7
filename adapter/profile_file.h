// The profile file: the edit buffer of the configured profile trees, one line of seven comma-separated
// fields per configured channel function ("serial,bus,profile id,multi-channel type,function,protocol,
// SR-IOV state"), the lines of all adapters whose configured tree was built, adapter after adapter.
//
// Every change is one toka::FileRewrite of the file under its stable lock: the new version is made from
// the lines the file holds at that moment, never from a temporary file an earlier writer left behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/node.h"
#include "toka/toka.h"

// The seven fields of one line, each cut to what a property value holds.
struct cprofile_props {
    char field[7][TOKA_VALUE_LEN];
};

extern "C" {
// mode 0: the line is one of the adapter's (fields 0 and 1 equal serial and bus); mode 1: also field 4
// equals the function text. Comparisons ignore case. 0 when the line matches, else 1; the fields of the
// line are filled in either case (empty for a line without seven fields).
uint32_t TOKA_compare_cprofile_data(const char *line, const char *serial, const char *bus,
                                    const char *function, cprofile_props *out, uint32_t mode);
// The adapter's first line (no function), or the function's line: a line whose protocol is neither
// "NIC" nor "NIC+RoCE" at once, else the second matching line, else the only one. 0, or 1 when the
// adapter cannot be named, the file is missing or no line matches.
uint32_t TOKA_get_config_prof_prop(toka_node *adapter, const char *function, cprofile_props *out,
                                   uint32_t mode);
// Replaces field `field` of every matching line with the value. 0, or 1 when the adapter cannot be
// named, the value would add fields or lines, the file is missing, no line matches or the rewrite fails.
uint32_t TOKA_set_config_prof_prop(toka_node *adapter, const char *function, const char *value, uint32_t mode,
                                   uint32_t field);
// Drops the lines of the adapter with that serial and bus. 0, or 1 when the rewrite fails.
uint32_t TOKA_delete_cfg_prof_from_file(const char *serial, const char *bus);
}

namespace toka::profile_file {

constexpr size_t kFields = 7;
enum Field : size_t { kSerial = 0, kBus, kProfileId, kMcType, kFunction, kProtocol, kSriov };

// How the file names an adapter.
struct Identity {
    std::string serial;
    std::string bus;
};
// The adapter's SerialNumber and the BusNumber of its first function; false when either cannot be read.
bool identity_of(toka_node *adapter, Identity *out);

// A text that can be a field: no ',' (it would add fields) and no CR or LF (it would add lines).
bool field_safe(std::string_view text);

struct Line {
    std::string text;                 // as the file holds it, without its newline
    std::vector<std::string> fields;  // split at every ','; a line of the file has seven
};

// The lines of a file's contents; a last line without its newline counts.
std::vector<Line> parse(std::string_view contents);

// Whether the line is one of the adapter's (function empty) or of the adapter's function.
bool matches(const Line &line, const Identity &who, std::string_view function);

// The answer of a lookup by the rule of TOKA_get_config_prof_prop; false when no line matches.
bool find(const std::vector<Line> &lines, const Identity &who, std::string_view function, Line *out);

// The new contents: each matching line (of the adapter, or of one of the functions when any are
// given) with the field replaced; every other line as it stood. `changed` counts the lines replaced.
std::string with_field(const std::vector<Line> &lines, const Identity &who,
                       const std::vector<std::string> &functions, size_t field, std::string_view value,
                       size_t *changed);

// The new contents: every line of other adapters as it stood, then the given lines of this one.
std::string with_adapter_lines(const std::vector<Line> &lines, const Identity &who,
                               const std::vector<std::string> &adapter_lines);

// The file as it stands now; false when it is missing or cannot be read.
bool load(std::vector<Line> *out);
// Sets the field of the adapter's lines, or of the lines of the given functions. 0, or 1 when the value
// cannot be a field, the file is missing, no line matches or the rewrite fails.
uint32_t set_field(const Identity &who, const std::vector<std::string> &functions, size_t field,
                   std::string_view value);
// Replaces the adapter's lines with the given ones (none: drops them). 0 or 1.
uint32_t replace_adapter(const Identity &who, const std::vector<std::string> &adapter_lines);

}  // namespace toka::profile_file
