/* What the library's IMA plug-in needs of the library beyond the client interface. Not installed and
 * not exported: the plug-in is linked into the library and reaches these calls from inside it. */
#ifndef TOKA_PLUGIN_ACCESS_H
#define TOKA_PLUGIN_ACCESS_H

#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The serial of the node the tag names: given when the node entered the tree and never given to another
 * node, so an object id that keeps it beside the tag goes stale with its node. 0 when the tag names no
 * node. */
uint32_t toka_node_serial(int32_t tag);

/* A property's value as its handler produces it, with a secret unmasked: for the plug-in's CHAP getters,
 * which must hand the pair to their caller. The property must be a child of the group (links followed),
 * as for TOKA_get_property_val, whose result rules this call follows. The caller clears the buffer once
 * the value has been copied where it belongs. */
uint32_t toka_plugin_get_secret(uint32_t group, int32_t property, char value[256]);

/* The plug-in's log, opened for appending under the host root without following a symbolic link; NULL
 * when it cannot be opened or is not a regular file. */
FILE *toka_plugin_open_log(void);

/* The plug-in's configuration file in the library's configuration directory, opened for reading; NULL
 * when it is missing, not a regular file, owned by another user or open to group or others. */
FILE *toka_plugin_open_config(void);

#ifdef __cplusplus
}
#endif

#endif /* TOKA_PLUGIN_ACCESS_H */
