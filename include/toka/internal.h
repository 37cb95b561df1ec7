/* Calls the library's own tools use beyond the client interface. Not installed and not exported: only
 * programs that link the library's objects statically (tokactl, the tests) can call them. */
#ifndef TOKA_INTERNAL_H
#define TOKA_INTERNAL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The comma-separated valid-value list of the property the tag names (links followed) into `out`, at
 * most `length` bytes with the NUL; "" when it has none. 0, or 1 for a tag that names no property, a
 * NULL buffer or a length of 0. */
uint32_t toka_get_valid_values(int32_t tag, char *out, uint32_t length);

/* The host root under which the library resolves every host path ("/" unless set), into `out` with its
 * NUL: 0, or 1 for a NULL buffer or a root longer than `length` - 1 (out is then ""). */
uint32_t toka_get_host_root(char *out, uint32_t length);
/* Sets the host root: 0, or 1 for NULL or an empty text. Set before TOKA_init; the library's open
 * files stay where they were opened. */
uint32_t toka_set_host_root(const char *root);

#ifdef __cplusplus
}
#endif

#endif /* TOKA_INTERNAL_H */
