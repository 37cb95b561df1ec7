// What a simulated host holds at one moment, for comparing the end of one run with the end of another:
// the tree (every node's kind and path, and each property's stored value), the files under the host
// root (the library's and the simulator's, the two logs left out), and the simulated adapters' state.
//
//   const StateSnapshot before = take_snapshot(sim);
//   ... a run ...
//   EXPECT_EQ(first_difference(before, take_snapshot(sim)), "");
#pragma once

#include <map>
#include <string>
#include <vector>

#include "sim/model.h"

namespace toka::sim {
class Simulator;
}

namespace toka::test {

struct StateSnapshot {
    // "<kind> <path>" for groups, actions and links, "<kind> <path>=<stored value>" for properties, in
    // child order from ROOT; paths of display names.
    std::vector<std::string> tree;
    // Host path to content, for every regular file under the host root.
    std::map<std::string, std::string> files;
    sim::Host model;
};

StateSnapshot take_snapshot(sim::Simulator &sim);

// A line that says where two snapshots first differ; empty when they hold the same.
std::string first_difference(const StateSnapshot &expected, const StateSnapshot &actual);

}  // namespace toka::test
