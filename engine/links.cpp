// Links: named nodes that stand for another node.
#include <cstring>

#include "engine/node.h"
#include "engine/store_internal.h"

namespace {

char *copy_text(const char *text) {
    const size_t len = std::strlen(text);
    auto *copy = static_cast<char *>(toka_tree_alloc(static_cast<uint32_t>(len + 1)));
    if (copy != nullptr) std::memcpy(copy, text, len + 1);
    return copy;
}

// Frees a link that is in no tree yet, at whatever step its construction stopped; create_link
// zeroes both blocks first, so fields not reached are null. The parameters go before the payload
// that holds them.
void discard(toka_node *link) {
    toka_dfree(link->name);
    toka_dfree(link->description);
    if (link->payload != nullptr) release_params(&link_of(link)->params);
    toka_dfree(link->payload);
    toka_dfree(link);
}

}  // namespace

toka_node *create_link(toka_node *parent, const char *name, toka_node *target, toka_node *creator,
                       toka_node *action, char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    if (parent == nullptr || name == nullptr || target == nullptr) return nullptr;
    const size_t len = strnlen(name, TOKA_NAME_LEN);
    // A name that fills TOKA_NAME_LEN without a NUL is refused, not cut.
    if (len == 0 || len >= TOKA_NAME_LEN) return nullptr;
    hm_hierarchy *h = hm_find_hierarchy_by_node(parent);
    // A link to a node that no tree holds would be dangling from the start.
    if (h == nullptr || hm_find_hierarchy_by_node(target) == nullptr) return nullptr;

    auto *link = static_cast<toka_node *>(toka_tree_alloc(sizeof(toka_node)));
    auto *payload = static_cast<link_payload *>(toka_tree_alloc(sizeof(link_payload)));
    if (link == nullptr || payload == nullptr) {
        toka_dfree(link);
        toka_dfree(payload);
        return nullptr;
    }
    std::memset(link, 0, sizeof *link);
    std::memset(payload, 0, sizeof *payload);
    link->payload = payload;
    link->name = copy_text(name);
    // The link owns its own copy of the description, which discard frees apart from the target's.
    link->description = copy_text(target->description != nullptr ? target->description : "");
    if (link->name == nullptr || link->description == nullptr) {
        discard(link);
        return nullptr;
    }
    link->kind = NODE_LINK;
    link->parent = parent;
    payload->target = target;
    payload->creator = creator;
    payload->action = action;
    // Only links with an action are numbered, from 1 after hm_setup_hierarchy; the others keep 0.
    // A later failure does not give the number back, so the numbers rise but may skip.
    if (action != nullptr) payload->persistency_priority = persistency_priority++;
    if (!store_params(&payload->params, params)) {
        discard(link);
        return nullptr;
    }

    if (add_node(link, h) < 0) {
        discard(link);
        return nullptr;
    }
    // Counted only once the link is in the tree, so a failed attempt leaves the target unchanged.
    ++target->link_count;
    return link;
}
