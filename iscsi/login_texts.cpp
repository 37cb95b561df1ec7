/*
 * Moves the login texts as one array between a group, its cached values and the fields of a
 * persisted record. The kLoginTexts table drives each step, so an index means the same text
 * throughout.
 */
#include "iscsi/login_texts.h"

#include "backend/toolkit.h"
#include "backend/tree_helpers.h"
#include "iscsi/login_option_store.h"

using namespace toka::backend;

namespace toka::iscsi {

namespace {

// Indexes 9 to 11 are CHAPParam, HeaderParam and DataParam; reordering the table would break this.
bool is_level(size_t i) {
    return i >= 9;
}

}  // namespace

size_t login_text_index(const char *name) {
    if (name == nullptr) return kLoginTextCount;
    for (size_t i = 0; i < kLoginTextCount; ++i)
        if (same_text(name, kLoginTexts[i].name)) return i;
    return kLoginTextCount;
}

toka_node *authentication_group(toka_node *options) {
    return options != nullptr ? backend::child_group(options, "Authentication") : nullptr;
}

// On false, values holds the texts read before the failure.
bool read_login_texts(toka_node *options, LoginTextValues &values) {
    toka_node *auth = authentication_group(options);
    if (auth == nullptr) return false;
    const LoadOnce once(options);
    for (size_t i = 0; i < kLoginTextCount; ++i)
        if (!read_property(kLoginTexts[i].in_authentication ? auth : options, kLoginTexts[i].name, values[i]))
            return false;
    return true;
}

bool store_login_texts(toka_node *options, const LoginTextValues &values, bool empty_level_is_prohibited) {
    toka_node *auth = authentication_group(options);
    if (auth == nullptr) return false;
    bool ok = true;
    for (size_t i = 0; i < kLoginTextCount; ++i) {
        const std::string &v = values[i].empty() && empty_level_is_prohibited && is_level(i)
                                   ? std::string("Prohibited")
                                   : values[i];
        // The store stands before "&& ok" so that it still runs after an earlier failure.
        ok = store_text(kLoginTexts[i].in_authentication ? auth : options, kLoginTexts[i].name, v) && ok;
    }
    return ok;
}

// A savestp.txt line of 15 fields ends at TargetSecret: the levels, at 0-based 15 to 17, stay
// empty, and store_login_texts can turn them into "Prohibited".
LoginTextValues login_texts_of(files::File file, const files::Fields &fields) {
    LoginTextValues values;
    for (size_t i = 0; i < kLoginTextCount; ++i) {
        const size_t f = login_text_field(file, i);
        if (f < fields.size()) values[i] = fields[f];
    }
    return values;
}

}  // namespace toka::iscsi
