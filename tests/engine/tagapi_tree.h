// A small tree under ROOT for the tag-API suites: two instances of a group with one property of every
// value type, a static subgroup with a refresh callback, actions with and without parameters, links of
// every kind and a global action under ROOT. Handlers record what the engine handed them.
//
//   ROOT
//     TOKAServiceVersion, TOKAHierarchyVersion, TOKADebugLevel
//     Box0, Box1 (instance group "Box", at most 8)
//       Name (RW string 1..16)   Count (RW integer 1..10)   Address (RW IPv4)   Mask (RW mask)
//       Mode (RW list Enable,Disable)   Serial (RO string)   Secret (RW string, secret)   Raw (RW type 9)
//       Bare (RW string 0..255, no handler)   Long (RO, reads 255 characters)
//       Settings (static group, refresh callback) / Level (RW integer 0..6)
//       Reset (no parameters)   Configure (Host mandatory IPv4, Port optional 1..65535, Label optional
//       string 1..8)   Spawn (Count optional: makes Item instances under the box)   Stub (no handler)
//       ItemN (instance group "Item" below a box, made by Spawn)
//     Sweep (global action)   Local (action under ROOT without the global flag)
//   Box0 also holds the links AliasName -> Box0/Name, AliasSerial -> Box0/Serial, ForeignName ->
//   Box1/Name, AliasReset -> Box0/Reset, ForeignReset -> Box1/Reset, AliasSettings -> Box0/Settings,
//   and ROOT the link BoxLink -> Box1.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/node.h"
#include "support/fixture.h"

namespace tagapi {

struct HandlerCall {
    toka_node *node;
    uint32_t op;
    std::string value;
};

struct ActionCall {
    toka_node *group;
    toka_node *action;
    std::vector<std::string> params;  // the six slots as the handler saw them
    bool slot1_all_zero;              // every byte of slot 1 zero
};

// What the recording handlers saw, and what they answer; reset before every test.
struct Recorder {
    std::vector<HandlerCall> property_calls;
    std::vector<ActionCall> action_calls;
    int refreshes = 0;
    // The Settings refresh makes this many Item instances under its box.
    int refresh_items = 0;
    uint32_t property_result = 0;
    uint32_t action_result = 0;
    // Spawn makes this many Item instances (its Count parameter overrides it when given).
    int spawn_count = 2;
    // Called inside the Spawn handler after the instances are made (a test may rebuild the tree there).
    void (*after_spawn)(toka_node *group) = nullptr;
};
extern Recorder recorder;

class TagApiTest : public toka::test::LibraryTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Tag of the node at a path of display names below ROOT ("Box0/Name"); -1 when missing.
    static int32_t tag(const std::string &path);
    static toka_node *node(const std::string &path);
    // Makes one more Box instance under ROOT.
    static toka_node *make_box();

    // Makes an Item instance under the box as an action's handler would (persistent when action is set).
    static toka_node *make_item(toka_node *box, toka_node *creator, toka_node *action, char params[6][256]);

    // A parameter block whose slots are all "not given".
    static void clear_block(char block[6][256]);

    toka_node global_action_ = {};
    toka_node local_action_ = {};
};

}  // namespace tagapi
