// Hierarchy restore: the input is a save file, replayed into a library started on one simulated QM3
// adapter. Whatever the file holds, the replay must not crash, leave the tree with a link a client
// could follow forever, or keep heap blocks once the library is closed.
#include <cstdio>
#include <cstring>

#include "engine/node.h"
#include "engine/save_restore.h"
#include "support/harness.h"

namespace {

// A link that stands for its own parent or an ancestor of it would lead a client that follows links
// round in a circle.
void check_links() {
    for (int32_t tag : toka::fuzz::tags_of_kind(NODE_LINK)) {
        toka_node *link = get_node(tag);
        toka_node *target = final_target(link);
        toka::fuzz::check(target != nullptr, "a link without target");
        for (toka_node *up = link->parent; up != nullptr; up = up->parent) {
            toka::fuzz::check(up != target, "a link into a group it stands in");
            if (up->parent == up) break;
        }
        const size_t name_length = std::strlen(link->name);
        toka::fuzz::check(name_length > 0 && name_length <= 34, "a link name outside 1..34 characters");
        toka::fuzz::check(std::strchr(link->name, '/') == nullptr, "a link name with '/'");
        toka::fuzz::check(std::strcmp(link->name, ".") != 0 && std::strcmp(link->name, "..") != 0,
                          "a link named . or ..");
        for (const char *p = link->name; *p != '\0'; ++p)
            toka::fuzz::check(static_cast<unsigned char>(*p) >= 0x20 && *p != 0x7F,
                              "a link name with a control character");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    toka::fuzz::Session session("qm3");
    if (session.init_result() != 0) toka::fuzz::fail("TOKA_init failed on the simulated adapter");
    // fmemopen refuses an empty buffer; an empty file replays nothing anyway.
    if (size == 0) return 0;
    FILE *stream = fmemopen(const_cast<uint8_t *>(data), size, "r");
    if (stream == nullptr) return 0;
    toka::fuzz::check(restore_hm(stream) == 0, "restore_hm always returns 0");
    std::fclose(stream);
    check_links();
    return 0;
}
