/*
 * Feeds the lines of a stream through splitting, checking and running, in that order, so a
 * malformed line is answered without reaching run_command. Each reply carries its line's number,
 * counted from 1 with skipped lines included. One exit code stands for the whole batch.
 */
#include "batch.h"

#include <istream>
#include <ostream>

#include "cli.h"
#include "reply.h"
#include "usage.h"
#include "words.h"

namespace tokactl {

int run_batch(const Output &o, std::istream &in, bool force) {
    int first_failure = kOk;
    std::string line;
    for (size_t number = 1; std::getline(in, line); ++number) {
        Output at = o;
        at.where = "line " + std::to_string(number) + ": ";
        at.line = number;
        std::string error;
        const std::optional<std::vector<std::string>> words = split_words(line, &error);
        int code = kOk;
        if (!words) {
            code = Reply(at, {}).usage(error);
        } else if (words->empty()) {
            continue;
        } else if (const std::optional<Mistake> wrong = check_command(*words)) {
            code = Reply(at, *words).usage(wrong->message, wrong->usage);
        } else {
            code = run_command(at, *words);
        }
        // Whoever reads the output sees each command's answer before the next one runs.
        o.out.flush();
        // Under `force` later failures leave this alone: codes 0, 2, 1 give 2.
        if (code != kOk && first_failure == kOk) first_failure = code;
        if (code != kOk && !force) break;
        // A broken output ends the batch even under `force`.
        if (!o.out) return first_failure == kOk ? kFailed : first_failure;
    }
    return first_failure;
}

}  // namespace tokactl
