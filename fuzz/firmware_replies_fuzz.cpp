// Firmware replies: the simulated adapter answers as usual, and the input then changes bytes of what the
// driver hands back (response headers, reply payloads, the drivers' information records) for a start-up
// on one QM3 adapter and a read of every property of the tree. No reply may crash the library, make it
// keep memory or devices after TOKA_exit, or leave an unterminated value.
//
// Input: records of five bytes: u16 request number (counted from 0 over every driver request of the
// run), u16 byte offset (modulo the buffer's length), the byte's new value.
#include <cstring>

#include "engine/node.h"
#include "support/harness.h"
#include "toka/toka.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    toka::fuzz::Input in(data, size);
    const std::vector<toka::fuzz::ReplyMutator::Change> changes = toka::fuzz::read_changes(in);

    toka::fuzz::Session session("qm3", &changes);
    if (session.init_result() != 0) return 0;
    for (int32_t tag : toka::fuzz::tags_of_kind(NODE_PROPERTY)) {
        const toka_node *property = get_node(tag);
        // An earlier read may have rebuilt the tree: the tags of the old one then name other nodes.
        if (property == nullptr || property->kind != NODE_PROPERTY) continue;
        char value[TOKA_VALUE_LEN];
        std::memset(value, 0x5A, sizeof value);
        if (TOKA_get_property_val(static_cast<uint32_t>(property->parent->tag), tag, value, sizeof value) !=
            0)
            continue;
        toka::fuzz::check(std::memchr(value, '\0', sizeof value) != nullptr, "a value read without its end");
    }
    return 0;
}
