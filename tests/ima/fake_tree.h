// A small scripted tree behind the plug-in's seam: groups, properties and actions with tags, serials and
// instance numbers, property reads and writes and action results that a test scripts, and a last
// status. It lets a test drive the plug-in through results the library's handlers cannot be made to
// give yet, and records what the plug-in asked of the tree.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ima/tree_api.h"

namespace ima_test {

struct ActionCall {
    uint32_t group = 0;
    std::string action;
    std::vector<std::string> slots;  // "<not given>" for a slot whose first byte is 0xFF
};

struct Write {
    uint32_t group = 0;
    std::string property;
    std::string value;
};

class FakeTree {
  public:
    using ActionFn = std::function<uint32_t(char params[6][256])>;
    using SetFn = std::function<uint32_t(const std::string &value)>;

    FakeTree();   // installs itself behind the seam; ROOT is tag 0
    ~FakeTree();  // puts the library's calls back
    FakeTree(const FakeTree &) = delete;
    FakeTree &operator=(const FakeTree &) = delete;

    uint32_t group(uint32_t parent, const std::string &name, int32_t instance = -1);
    uint32_t prop(uint32_t parent, const std::string &name, const std::string &value, bool secret = false);
    uint32_t action(uint32_t parent, const std::string &name, ActionFn fn = nullptr);
    // A group path of display names below a parent, made as needed ("Network/TCPIPConfiguration").
    uint32_t path(uint32_t parent, const std::string &path);
    // Deletes a node and its subtree; its tags become free for the next node.
    void remove(uint32_t tag);

    void set_value(uint32_t property, const std::string &value);
    std::string value(uint32_t property) const;
    void fail_read(uint32_t property, uint32_t result) { nodes_[property].read_result = result; }
    void on_set(uint32_t property, SetFn fn) { nodes_[property].on_set = std::move(fn); }
    void set_last_status(uint32_t code, const std::string &text) {
        status_code_ = code;
        status_text_ = text;
    }
    uint32_t serial(uint32_t tag) const;

    // The life-cycle calls: init's result, and how often each was made.
    uint32_t init_result = 0;
    int inits = 0, exits = 0;
    bool fail_instances = false;  // get_valid_instances refuses every listing

    std::vector<ActionCall> calls;
    std::vector<Write> writes;
    std::map<uint32_t, int> refreshes;

    // ---- the plug-in's calls ------------------------------------------------------------------------
    uint32_t get_node_tag(int32_t parent, const char *name, uint32_t *tag, int32_t kind);
    uint32_t get_node_name(int32_t tag, char name[35], int32_t kind);
    uint32_t get_parent_tag(int32_t tag, uint32_t *parent);
    uint32_t get_property_val(uint32_t group, int32_t property, char value[256], int32_t length,
                              bool unmasked);
    uint32_t set_property_val(uint32_t group, int32_t property, char *value, uint32_t length);
    uint32_t do_action(uint32_t group, int32_t action, char params[6][256]);
    uint32_t get_valid_instances(int32_t parent, const char *class_name, uint32_t numbers[], uint32_t *count);
    uint32_t get_last_status(uint32_t *code, char text[600]);

  private:
    struct Node {
        bool used = false;
        uint32_t serial = 0, kind = 0, parent = 0;
        std::string name;
        int32_t instance = -1;
        std::string value;
        bool secret = false;
        uint32_t read_result = 0;
        SetFn on_set;
        ActionFn on_action;
        std::vector<uint32_t> children;
    };
    uint32_t add(uint32_t parent, uint32_t kind, const std::string &name, int32_t instance);
    std::string display(uint32_t tag) const;
    bool valid(int64_t tag) const;
    void reset_status() {
        status_code_ = 0;
        status_text_.clear();
    }

    std::vector<Node> nodes_;
    uint32_t next_serial_ = 100;
    uint32_t status_code_ = 0;
    std::string status_text_;
};

// The fake in force (NULL when none is).
FakeTree *fake();

}  // namespace ima_test
