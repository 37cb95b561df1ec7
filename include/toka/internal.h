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

#ifdef __cplusplus
}
#endif

#endif /* TOKA_INTERNAL_H */
