// The plug-in's default CHAP credentials: a setting of its configuration file, never built in. The user
// name defaults to "quilmar"; without a configured secret the cases that would use the defaults are
// refused.
#pragma once

#include <cstddef>
#include <string>

namespace ima {

struct ChapDefaults {
    std::string name = "quilmar";
    std::string secret;  // empty: none configured
    ~ChapDefaults();     // the secret does not outlive its use
};

// Reads "DefaultCHAPName <name>" and "DefaultCHAPSecret <secret>" lines ('#' starts a comment); a name
// of more than 255 characters or a secret outside 12 to 16 characters is ignored.
void parse_chap_defaults(const char *text, size_t length, ChapDefaults &out);
// The settings of the configuration file as the library finds it now (owner-only, or ignored).
void load_chap_defaults(ChapDefaults &out);

}  // namespace ima
