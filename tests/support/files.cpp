/*
 * Reads and writes whole files in binary mode, so bytes pass unchanged; through file_text a file
 * that cannot be opened looks the same as an empty one.
 */
#include "support/files.h"

#include <fstream>
#include <sstream>

namespace toka::test {

std::optional<std::string> read_whole(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string file_text(const std::string &path) {
    return read_whole(path).value_or("");
}

void write_whole(const std::string &path, const std::string &text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

}  // namespace toka::test
