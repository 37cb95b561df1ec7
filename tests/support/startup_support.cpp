/*
 * Reads the started tree for the start-up suites, collecting instance names through a callback and
 * property values by path.
 */
#include "support/startup_support.h"

#include "backend/tree_helpers.h"

namespace toka::test {

std::vector<std::string> StartupTest::instances(const std::string &path, const char *class_name) {
    std::vector<std::string> names;
    toka::backend::for_each_instance(final_target(find_node(path)), class_name, [&](toka_node *n) {
        char name[35];
        display_name(n, name);
        names.emplace_back(name);
        return true;
    });
    return names;
}

std::string StartupTest::value(const std::string &path) {
    // A missing property and one that stores an empty string give the same answer here.
    return stored_value(path).value_or("");
}

}  // namespace toka::test
