/*
 * Copies the list through a fixed buffer; a nonzero status gives an empty string.
 */
#include "valid_values.h"

#include "toka/internal.h"

namespace tokactl {

std::string property_valid_values(int32_t tag) {
    char values[257];
    if (toka_get_valid_values(tag, values, sizeof values) != 0) return {};
    return values;
}

}  // namespace tokactl
