// The commands of tokactl, each on an open library.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "tag_tree.h"

namespace tokactl {

struct Output {
    std::ostream &out;
    std::ostream &err;
    bool details = false;
    bool json = false;
    std::string where;    // where in a batch the command stands ("line 3: "), empty otherwise
    size_t line = 0;      // that line's number, 0 outside a batch
    bool pretty = false;  // JSON documents indented over several lines
    size_t depth = 0;     // levels tree shows below its PATH unless the command says; 0 for all

    // The start of an error line: "tokactl: " and where.
    std::ostream &error() const;
};

// Runs a command check_command (usage.h) accepted; returns its exit code (cli.h).
int run_command(const Output &o, const std::vector<std::string> &words);

class Reply;
int cmd_tree(Reply &reply, const std::vector<std::string> &args);
int cmd_get(Reply &reply, const std::string &path);
int cmd_set(Reply &reply, const std::string &path, const std::string &value);
int cmd_do(Reply &reply, const std::string &path, const std::string &action,
           const std::vector<std::string> &assignments);
int cmd_describe(Reply &reply, const std::string &path);
int cmd_refresh(Reply &reply, const std::string &path);

// What a failed call left: "status CODE: TEXT", or the call's own result when it left no status.
int report_status(const Output &o, const std::string &what, const LastStatus &status, uint32_t result);
int report_failure(const Output &o, const std::string &what, uint32_t result);
// An informational status after a success, when there is one: "note: status CODE: TEXT".
void report_note(const Output &o, const LastStatus &status);
void report_information(const Output &o);

}  // namespace tokactl
