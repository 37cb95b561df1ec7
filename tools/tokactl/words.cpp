/*
 * Scans a line once from left to right and builds each word from bare, quoted and escaped pieces;
 * pieces that touch join into one word. Success leaves *error as it was.
 */
#include "words.h"

namespace tokactl {

std::optional<std::vector<std::string>> split_words(const std::string &line, std::string *error) {
    // A word with a NUL in it would reach the library cut short at the NUL.
    if (line.find('\0') != std::string::npos) {
        *error = "the line holds a NUL byte";
        return std::nullopt;
    }
    std::vector<std::string> words;
    std::string word;
    // Kept apart from word.empty() so that '' counts as a word: "set PATH ''" gives three.
    bool in_word = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            if (in_word) words.push_back(word);
            word.clear();
            in_word = false;
        } else if (c == '#' && !in_word) {
            // Inside a word the sign is ordinary, so a#b stays whole.
            break;
        } else if (c == '\'') {
            const size_t end = line.find('\'', i + 1);
            if (end == std::string::npos) {
                *error = "unterminated single quote";
                return std::nullopt;
            }
            word += line.substr(i + 1, end - i - 1);
            in_word = true;
            // Stops on the closing quote; the loop's own step moves past it.
            i = end;
        } else if (c == '"') {
            size_t j = i + 1;
            for (; j < line.size() && line[j] != '"'; ++j) {
                // Skipping the backslash here keeps an escaped quote from ending the loop. Before
                // any other character the backslash stays in the word.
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
    // The last word has no blank after it to store it.
    if (in_word) words.push_back(word);
    return words;
}

}  // namespace tokactl
