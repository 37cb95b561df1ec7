// What one command answers. In text mode each fact is written as it comes, as tokactl always wrote it;
// with -j the same facts are gathered into the command's one JSON document, written when the command
// ends (on one line, or indented with --pretty), so a script reads one document per command (per line of
// a batch) from standard output and nothing else there. Every document tokactl writes is made here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "json_view.h"

namespace tokactl {

class Reply {
  public:
    // `words`: the command and its arguments as given; empty when there is no command (a batch line
    // that did not split, a batch that could not start).
    Reply(const Output &o, const std::vector<std::string> &words);
    ~Reply();
    Reply(const Reply &) = delete;
    Reply &operator=(const Reply &) = delete;

    bool json() const { return o_.json; }
    const Output &output() const { return o_; }

    // A usage or path error: "tokactl: MESSAGE" on standard error, then "usage: USAGE" when a usage
    // line is given; or "usage_error" and "usage". Returns kUsage.
    int usage(const std::string &message, const std::string &usage_line = "");
    // A call the library refused: "tokactl: WHAT failed: status CODE: TEXT" (or "result N" when it left
    // no status), or "result", "status" and "message". Returns kFailed.
    int refused(const std::string &what, const LastStatus &status, uint32_t result);
    // After a refusal by validation, what the value or parameter takes: "tokactl: SUBJECT takes
    // RULE", or "takes" with the rule's type, bounds, valid values and the same text.
    void takes(const std::string &subject, const ValueRule &rule, const std::string &parameter = "");
    // A group an action made: "created PATH  (tag N)", or one entry of "created".
    void created(int32_t tag);
    // A command that changed something ended well: the status it left is informational ("note: status
    // N: TEXT" when there is one), or "result" 0 with that "status" and "message".
    void done(const LastStatus &status);
    // The node a command showed, in JSON mode only: its document stands for the command's.
    void node(Json document);
    // An informational status a read left: "note: status N: TEXT", or "note" in the node's document.
    void note(const LastStatus &status);
    // A file the command wrote: "wrote FILE", or "file".
    void wrote(const std::string &file);
    // A failure outside the library (a file that cannot be written): "tokactl: MESSAGE", or "result" 1
    // with the message. Returns kFailed.
    int failed(const std::string &message);
    // The library did not open, so no command ran: "tokactl: opening the library failed: ...", or
    // "stage" "open" with the result, status and message. Returns kFailed.
    int opening_failed(uint32_t result);

  private:
    Json document() const;

    const Output &o_;
    std::vector<std::string> words_;
    std::optional<std::string> usage_;
    std::string usage_line_;
    bool opening_ = false;
    uint32_t result_ = 0;
    std::optional<LastStatus> status_;
    Json takes_;
    Json created_ = Json::array();
    std::optional<Json> node_;
    LastStatus note_;
    std::optional<std::string> file_;
    std::optional<std::string> failure_;
};

}  // namespace tokactl
