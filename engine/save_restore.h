// Hierarchy save and restore: the configurable state of the tree written to a client's stream as text
// records, and replayed later, usually into a freshly started library.
//
// One record per line, fields separated by '|':
//   GROUP|<group path>|<creator path>|<action path>[|<parameter>...]   a group created by an action
//   PROPERTY|<property path>|<value>                                    a property value
//   SYMLINK|<link name>|<parent path>|<target path>                     a link created by an action
// A path is "ROOT" followed by "/<display name>" for each node below ROOT down to the node itself. Inside
// a field '%', '|', CR and LF are written as %25, %7C, %0D and %0A, so no value can split or forge a
// record. Secret properties are never written.
#pragma once

#include <cstdint>
#include <cstdio>

#include "engine/node.h"

extern "C" {
// Appends the records to the stream: first every persistent group and link in creation order, then the
// properties of the groups no action made, from `start` down. A property is written when its access
// flags and the mask share a bit (2: the read-write ones, 3: all).
TOKA_EXPORT void save_node(toka_node *start, FILE *stream, uint32_t access_mask);
// Replays every record of the stream through the actions' and properties' handlers. Always 0.
TOKA_EXPORT uint32_t restore_hm(FILE *stream);

// The node's path, at most 255 characters. Always 0.
TOKA_EXPORT uint32_t get_full_path(toka_node *node, char out[TOKA_VALUE_LEN]);
// The node a path names, its last component looked up with the given kind (0 any); NULL when a
// component is missing. A link found last is returned as it is.
TOKA_EXPORT toka_node *internal_get_node_path(const char *path, uint32_t kind);
// Reads one line into the buffer, its newline replaced by NUL: 1 a line (a last line without newline
// too), 0 end of the stream, 2 the line does not fit (the stream is moved back to the line's start, so
// the caller can retry with a larger buffer; a stream that cannot be moved back reads as ended).
TOKA_EXPORT uint32_t toka_get_line(FILE *stream, char *buffer, uint32_t size);
// Cuts the text at every separator: the number of fields (1 for an empty text, 0 for NULL).
TOKA_EXPORT uint32_t toka_split(char *text, char separator);

// The steps of save_node.
// Puts every persistent group and link at or below the node into table[priority - 1].
TOKA_EXPORT void enumerate_nodes(toka_node *node, toka_node **table, uint32_t entries);
// One persistent node's records.
TOKA_EXPORT void dump_node(toka_node *node, FILE *stream, uint32_t access_mask);
// One group's GROUP record.
TOKA_EXPORT void dump_group(toka_node *group, FILE *stream);
// The PROPERTY records of one group's own properties, each read through the tag API.
TOKA_EXPORT void dump_properties(toka_node *group, FILE *stream, uint32_t access_mask);
// The PROPERTY records of the group and the groups below it that no action created.
TOKA_EXPORT void dump_static_groups(toka_node *group, FILE *stream, uint32_t access_mask);
}
