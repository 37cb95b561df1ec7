// File primitives through which every persisted or temporary file of the library is opened, closed
// and deleted. Paths are host paths, resolved under the host root.
#pragma once

#include <cstdio>

#include "toka/toka.h"

extern "C" {
TOKA_EXPORT FILE *TOKA_file_open(const char *path, const char *mode);
TOKA_EXPORT void TOKA_file_close(FILE *stream);
TOKA_EXPORT void TOKA_delete_file(const char *path);
}
