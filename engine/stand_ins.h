// Stand-ins for handlers whose subsystem is not built yet: a read returns the stored value, a write, an
// action or a refresh is refused with status 1 "Not supported".
#pragma once

#include "engine/node.h"

namespace toka::schema {
uint32_t pending_property(toka_node *property, char buffer[256], uint32_t op);
uint32_t pending_action(toka_node *group, toka_node *action, char params[6][256]);
uint32_t pending_refresh(toka_node *group);
}  // namespace toka::schema

// Defines a stand-in under the handler's real name; each subsystem's pending.cpp lists its own.
#define TOKA_PENDING_PROPERTY(name)                         \
    uint32_t name(toka_node *p, char b[256], uint32_t op) { \
        return toka::schema::pending_property(p, b, op);    \
    }
#define TOKA_PENDING_ACTION(name)                               \
    uint32_t name(toka_node *g, toka_node *a, char v[6][256]) { \
        return toka::schema::pending_action(g, a, v);           \
    }
#define TOKA_PENDING_REFRESH(name)               \
    uint32_t name(toka_node *g) {                \
        return toka::schema::pending_refresh(g); \
    }
