// The commands of tokactl, each on an open library.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace tokactl {

struct Output {
    std::ostream &out;
    std::ostream &err;
    bool details;
};

// Each returns an exit code (cli.h) and reports a failed call with the library's last status.
int cmd_tree(const Output &o, const std::string &path);
int cmd_get(const Output &o, const std::string &path);
int cmd_set(const Output &o, const std::string &path, const std::string &value);
int cmd_do(const Output &o, const std::string &path, const std::string &action,
           const std::vector<std::string> &assignments);
int cmd_describe(const Output &o, const std::string &path);
int cmd_refresh(const Output &o, const std::string &path);

// What a failed call left: "status CODE: TEXT", or the call's own result when it left no status.
int report_failure(const Output &o, const std::string &what, uint32_t result);
// An informational status after a success, when there is one.
void report_information(const Output &o);

}  // namespace tokactl
