/*
 * node.h: the two types the calls of the subsystem headers share with the library's handlers.
 *
 * A client of the tag API (toka.h) never needs them: it names nodes by tags. The calls declared in
 * engine.h, services.h, openiscsi.h, iscsi.h, adapter.h and startup.h are the library's own handler and
 * back-end calls, exported by name for clients that drive the tree the way the handlers do; they take
 * the node records themselves.
 */
#ifndef TOKA_NODE_H
#define TOKA_NODE_H

#include "toka/toka.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One node of the tree (group, property, action or link). The record is the library's: clients hold
 * pointers to it and never look inside. A pointer stays valid as long as the node's tag does (toka.h).
 * Every call that takes one expects a node of the current tree; NULL is refused where a call says so. */
typedef struct toka_node toka_node;

/* The parameter block of one action call: slot i carries parameter i, NUL-terminated within its 256
 * bytes; a slot whose first byte is 0xFF was not given (TOKA_do_action). */
typedef char action_param_block[TOKA_PARAM_COUNT][TOKA_VALUE_LEN];

TOKA_STATIC_ASSERT(sizeof(action_param_block) == 1536, "action_param_block is 1,536 bytes");

#ifdef __cplusplus
}
#endif

#endif /* TOKA_NODE_H */
