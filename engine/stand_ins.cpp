/*
 * Reads answer from the tree alone and leave the last status untouched; each refusal stores its
 * status first, so a returned 1 comes with a text.
 */
#include "engine/stand_ins.h"

#include <cstring>

#include "engine/status.h"

namespace toka::schema {

namespace {
constexpr const char kNotSupported[] = "Not supported";
}

uint32_t pending_property(toka_node *property, char buffer[256], uint32_t op) {
    if (op != 0) {
        toka_set_last_status(1, kNotSupported);
        return 1;
    }
    const prop_payload *p = prop_of(property);
    std::strncpy(buffer, p->value, 255);
    // strncpy adds no terminator when it copies all 255 characters.
    buffer[255] = '\0';
    return 0;
}

uint32_t pending_action(toka_node *, toka_node *, char[6][256]) {
    toka_set_last_status(1, kNotSupported);
    return 1;
}

uint32_t pending_refresh(toka_node *) {
    toka_set_last_status(1, kNotSupported);
    return 1;
}

}  // namespace toka::schema
