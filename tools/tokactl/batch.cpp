#include "batch.h"

#include <istream>
#include <ostream>

#include "cli.h"

namespace tokactl {

std::optional<std::vector<std::string>> split_words(const std::string &line, std::string *error) {
    std::vector<std::string> words;
    std::string word;
    bool in_word = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            if (in_word) words.push_back(word);
            word.clear();
            in_word = false;
        } else if (c == '#' && !in_word) {
            break;
        } else if (c == '\'') {
            const size_t end = line.find('\'', i + 1);
            if (end == std::string::npos) {
                *error = "unterminated single quote";
                return std::nullopt;
            }
            word += line.substr(i + 1, end - i - 1);
            in_word = true;
            i = end;
        } else if (c == '"') {
            size_t j = i + 1;
            for (; j < line.size() && line[j] != '"'; ++j) {
                if (line[j] == '\\' && j + 1 < line.size() && (line[j + 1] == '"' || line[j + 1] == '\\'))
                    ++j;
                word += line[j];
            }
            if (j >= line.size()) {
                *error = "unterminated double quote";
                return std::nullopt;
            }
            in_word = true;
            i = j;
        } else if (c == '\\') {
            if (i + 1 >= line.size()) {
                *error = "a backslash ends the line";
                return std::nullopt;
            }
            word += line[++i];
            in_word = true;
        } else {
            word += c;
            in_word = true;
        }
    }
    if (in_word) words.push_back(word);
    return words;
}

int run_batch(const Output &o, std::istream &in, bool force) {
    int first_failure = kOk;
    std::string line;
    for (size_t number = 1; std::getline(in, line); ++number) {
        Output at = o;
        at.where = "line " + std::to_string(number) + ": ";
        std::string error;
        const std::optional<std::vector<std::string>> words = split_words(line, &error);
        int code = kOk;
        if (!words) {
            at.error() << error << "\n";
            code = kUsage;
        } else if (words->empty()) {
            continue;
        } else if (const std::optional<std::string> wrong = check_command(*words)) {
            at.error() << *wrong << "\n";
            code = kUsage;
        } else {
            code = run_command(at, *words);
        }
        // Whoever reads the output sees each command's answer before the next one runs.
        o.out.flush();
        if (code != kOk && first_failure == kOk) first_failure = code;
        if (code != kOk && !force) break;
        if (!o.out) return first_failure == kOk ? kFailed : first_failure;
    }
    return first_failure;
}

}  // namespace tokactl
