// The level file "/scratch/Tarvek/libtoka.conf" holding any text, as it stands or behind a link, with or
// without a temporary file a killed rewrite left beside it: reading it and the connect-time update never
// crash, always leave a level from 0 to 6, and leave the file a regular file that is either what was
// there or the library's own form.
//
// Input: one byte of flags (bit 0: the file is a link to a file inside the root that holds the text;
// bit 1: a leftover temporary file), then the file's text.
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "engine/log.h"
#include "host/paths.h"
#include "support/harness.h"

namespace {

constexpr char kHead[] =
    "#TOKALogLevel: Control the number of messages logged to the toka2d.log file.\n"
    "#Possible values are 0 - Disabled, 1 - FATAL, 2 - CRITICAL, 3 - ERROR, 4 - WARNING, 5 - INFORMATION, 6 - DEBUG.\n"
    "TOKALogLevel ";

bool own_form(const std::string &text) {
    const std::string head = kHead;
    return text.size() == head.size() + 1 && text.compare(0, head.size(), head) == 0 && text.back() >= '0' &&
           text.back() <= '6';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    toka::fuzz::Input in(data, size);
    const uint8_t flags = in.byte();
    const std::string text(in.rest());

    toka::fuzz::reset_host_root();
    toka::host::install(toka::fuzz::confined_faces());
    toka_debug_level = 0;
    const std::string real = toka::fuzz::host_root() + toka::paths::kLevelFile;
    if ((flags & 1) != 0) {
        toka::fuzz::write_host_file("/scratch/elsewhere.conf", text);
        toka::fuzz::write_host_file("/scratch/Tarvek/placeholder", "");
        ::symlink((toka::fuzz::host_root() + "/scratch/elsewhere.conf").c_str(), real.c_str());
    } else {
        toka::fuzz::write_host_file(toka::paths::kLevelFile, text);
    }
    if ((flags & 2) != 0) toka::fuzz::write_host_file(toka::paths::kTempLevelFile, text);

    TOKA_get_debug_level();
    toka::fuzz::check(toka_debug_level >= 0 && toka_debug_level <= 6, "a level outside 0..6 read");
    TOKA_update_loglevel();
    toka::fuzz::check(toka_debug_level >= 0 && toka_debug_level <= 6,
                      "a level outside 0..6 after the update");

    struct stat st;
    toka::fuzz::check(::lstat(real.c_str(), &st) == 0 && S_ISREG(st.st_mode),
                      "the level file is no regular file");
    const std::string now = toka::fuzz::read_host_file(toka::paths::kLevelFile);
    toka::fuzz::check(now == text || own_form(now),
                      "the level file is neither as it was nor the library's own");
    if ((flags & 1) != 0)
        toka::fuzz::check(toka::fuzz::read_host_file("/scratch/elsewhere.conf") == text,
                          "the file behind a link was changed");
    toka::fuzz::check(::lstat((toka::fuzz::host_root() + toka::paths::kTempLevelFile).c_str(), &st) != 0,
                      "a leftover temporary file survived the update");

    toka_debug_level = 0;
    toka::host::install(toka::host::Host{});
    return 0;
}
