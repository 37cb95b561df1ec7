// The new-tag list: the tags of the groups constructors complete while a client's action runs.
//
// The tags are collected here and reach the client's array only when its action call returns, so that
// nothing the library does after that call, nor a rebuilt tree, ever writes into the client's memory.
// Only the groups that still exist then are reported: an action that undoes what it made must not
// hand out tags that name nothing, or name whatever later received them.
#include "engine/newtags.h"

#include <cstring>

#include "engine/tree.h"

uint32_t *toka_internal_new_tags = nullptr;
uint32_t new_tag_index = 0;

namespace {

constexpr uint32_t kCapacity = TOKA_NEW_TAGS_CAPACITY;
uint32_t collected[kCapacity];
// The serial of each collected group, which tells it from a later node that received its tag.
uint32_t serials[kCapacity];
bool discarded = false;

bool still_there(uint32_t tag, uint32_t serial) {
    const toka_node *n = get_node(static_cast<int32_t>(tag));
    return n != nullptr && n->serial == serial && (n->kind == NODE_GROUP || n->kind == NODE_LINK);
}

}  // namespace

bool toka_record_new_tag(const toka_node *group) {
    if (toka_internal_new_tags == nullptr || group == nullptr) return true;
    if (new_tag_index >= kCapacity) return false;
    serials[new_tag_index] = group->serial;
    toka_internal_new_tags[new_tag_index++] = static_cast<uint32_t>(group->tag);
    return true;
}

void toka_discard_new_tags() {
    if (toka_internal_new_tags == nullptr) return;
    toka_internal_new_tags = nullptr;
    new_tag_index = 0;
    discarded = true;
}

void toka_new_tags_begin(uint32_t *client) {
    discarded = false;
    new_tag_index = 0;
    toka_internal_new_tags = client != nullptr ? collected : nullptr;
    if (client != nullptr) client[0] = 0;
}

void toka_new_tags_end(uint32_t *client) {
    if (client != nullptr && !discarded && toka_internal_new_tags == collected && new_tag_index > 0) {
        uint32_t kept = 0;
        for (uint32_t i = 0; i < new_tag_index; ++i)
            if (still_there(collected[i], serials[i])) collected[kept++] = collected[i];
        if (kept > 0) std::memcpy(client, collected, kept * sizeof collected[0]);
        // Where a group the action made went again, the end of the list is marked.
        if (kept < new_tag_index) client[kept] = 0;
    }
    toka_internal_new_tags = nullptr;
    new_tag_index = 0;
    discarded = false;
}
