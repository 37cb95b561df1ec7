// Action parameter blocks through TOKA_do_action on one simulated QM3 adapter: any action of the tree
// (or any tag at all) with six parameter slots the input fills, given or not, terminated or not. The
// blocks and the new-tag array lie in heap blocks of exactly their promised sizes.
//
// Input: u16 action choice, one byte of flags (bit 0: run on a tag taken from the input rather than the
// action's own group), then for each of the six slots a length byte and that many bytes (a slot of
// length 255 is filled to its last byte without a NUL; a slot whose first byte is 0xFF is "not given").
#include <cstring>
#include <memory>

#include "engine/node.h"
#include "support/harness.h"
#include "toka/toka.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    toka::fuzz::Session session("qm3");
    toka::fuzz::check(session.init_result() == 0, "TOKA_init failed on the simulated adapter");
    const std::vector<int32_t> actions = toka::fuzz::tags_of_kind(NODE_ACTION);
    toka::fuzz::check(!actions.empty(), "a tree without actions");

    toka::fuzz::Input in(data, size);
    const int32_t action = actions[in.u16() % actions.size()];
    const uint8_t flags = in.byte();
    uint32_t group = static_cast<uint32_t>(get_node(action)->parent->tag);
    if ((flags & 1) != 0) group = in.u32();

    auto params = std::make_unique<char[][256]>(6);
    for (int i = 0; i < 6; ++i) {
        std::memset(params[i], 0, 256);
        const size_t length = in.byte();
        const std::string_view text = in.bytes(length == 255 ? 256 : length);
        std::memcpy(params[i], text.data(), text.size());
    }
    auto new_tags = std::make_unique<uint32_t[]>(TOKA_NEW_TAGS_CAPACITY);
    const uint32_t result = TOKA_do_action(group, action, params.get(), new_tags.get());

    uint32_t code = 0;
    char text[TOKA_STATUS_TEXT_LEN];
    TOKA_get_last_status(&code, text);
    toka::fuzz::check(std::memchr(text, '\0', sizeof text) != nullptr, "an unterminated status text");
    if (result != 0) return 0;
    // What the call reports as made must exist as groups of the tree.
    for (size_t i = 0; i < TOKA_NEW_TAGS_CAPACITY && new_tags[i] != 0; ++i) {
        const toka_node *made = get_node(static_cast<int32_t>(new_tags[i]));
        toka::fuzz::check(made != nullptr && made->kind == NODE_GROUP, "a new tag that names no group");
    }
    return 0;
}
