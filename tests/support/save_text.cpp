/*
 * Saves a subtree to a temporary file, rewinds it and reads it back in chunks, so the text can
 * have any length and may contain zero bytes.
 */
#include "support/save_text.h"

#include <cstdio>

#include "engine/save_restore.h"

namespace toka::test {

std::string saved_text(toka_node *start, uint32_t access_mask) {
    std::FILE *stream = std::tmpfile();
    if (stream == nullptr) return {};
    save_node(start, stream, access_mask);
    std::fflush(stream);
    std::rewind(stream);
    std::string saved;
    char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, stream)) > 0;) saved.append(chunk, n);
    std::fclose(stream);
    return saved;
}

}  // namespace toka::test
