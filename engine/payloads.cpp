// Property values and parameter blocks stored at the size they need: most of a tree's values are a few
// characters long and most groups were made by no action, so neither pays for the largest case.
#include <cstring>

#include "engine/node.h"

namespace {

constexpr size_t kMaxText = TOKA_VALUE_LEN - 1;
constexpr size_t kBlockBytes = TOKA_PARAM_COUNT * TOKA_VALUE_LEN;

void drop_owned(prop_value &v) {
    if (v.owned != 0) toka_dfree(const_cast<char *>(v.text));
    v.text = nullptr;
    v.owned = 0;
}

}  // namespace

bool store_value(prop_payload *p, const char *text) {
    if (text == nullptr) text = "";
    prop_value &v = p->value;
    const size_t length = strnlen(text, kMaxText);
    if (length < sizeof v.local) {
        // The text may be the value itself, in place or in its block: move it before the block goes. What
        // follows the text is zeroed, so that a value in place is read whole.
        std::memmove(v.local, text, length);
        std::memset(v.local + length, 0, sizeof v.local - length);
        drop_owned(v);
        return true;
    }
    if (v.owned != 0 && toka_block_capacity(v.text) > length) {
        // The value's own block holds the new text too: a write of a long value allocates nothing.
        char *own = const_cast<char *>(v.text);
        std::memmove(own, text, length);
        own[length] = '\0';
        return true;
    }
    auto *block = static_cast<char *>(toka_tree_alloc(static_cast<uint32_t>(length + 1)));
    if (block == nullptr) return false;
    std::memcpy(block, text, length);
    block[length] = '\0';
    drop_owned(v);
    v.text = block;
    v.owned = 1;
    v.local[0] = '\0';
    return true;
}

void refer_value(prop_payload *p, const char *static_text) {
    if (static_text == nullptr || strnlen(static_text, kMaxText + 1) > kMaxText) {
        // Only a text within the value's length is referenced; a longer one is stored cut.
        store_value(p, static_text);
        return;
    }
    drop_owned(p->value);
    p->value.text = static_text;
    p->value.local[0] = '\0';
}

void release_value(prop_payload *p) {
    drop_owned(p->value);
    std::memset(p->value.local, 0, sizeof p->value.local);
}

bool store_params(char (**block)[TOKA_VALUE_LEN], const char (*params)[TOKA_VALUE_LEN]) {
    if (params == nullptr) return true;
    if (*block == nullptr) {
        bool empty = true;
        for (int i = 0; i < TOKA_PARAM_COUNT && empty; ++i) empty = params[i][0] == '\0';
        if (empty) return true;
        *block = static_cast<char(*)[TOKA_VALUE_LEN]>(toka_tree_alloc(kBlockBytes));
        if (*block == nullptr) return false;
    }
    std::memmove(*block, params, kBlockBytes);
    return true;
}

void release_params(char (**block)[TOKA_VALUE_LEN]) {
    toka_dfree(*block);
    *block = nullptr;
}
