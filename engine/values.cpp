#include <cstring>

#include "engine/tree.h"

uint32_t handle_internal_property(toka_node *property, char buffer[256], uint32_t op) {
    prop_payload *p = prop_of(property);
    if (op == 0) {
        std::memcpy(buffer, p->value, 255);
        buffer[255] = '\0';
    } else if (op == 1) {
        std::strncpy(p->value, buffer, 255);
        p->value[255] = '\0';
    }
    return 0;
}
