/*
 * Builds the exact text of two kinds of file, recognises that text again, and writes deliberately
 * damaged files. Recognition compares the bytes with what the builders produce, so a text that is
 * cut short, too long or mixed from two versions is refused. The damage function writes to disk
 * and returns what should survive: it starts with every line marked sound, and each kind of damage
 * changes the marks and the set-aside text where it needs to.
 */
#include "reliability/persisted_files.h"

#include <sys/stat.h>
#include <unistd.h>

namespace toka::test {

namespace {

constexpr char kLevelFileHead[] =
    "#TOKALogLevel: Control the number of messages logged to the toka2d.log file.\n"
    "#Possible values are 0 - Disabled, 1 - FATAL, 2 - CRITICAL, 3 - ERROR, 4 - WARNING, 5 - INFORMATION, 6 - DEBUG.\n"
    "TOKALogLevel ";
constexpr int kVersionLines = 1000;
// Bytes no writer of the library makes: controls, a NUL, bytes above 0x7F, too few commas.
constexpr char kGarbage[] = "\x01\xFF,Quilmar0,\0\x7F garbage \xFE,,";

}  // namespace

std::string level_file_text(int level) {
    return std::string(kLevelFileHead) + std::to_string(level);
}

std::optional<int> level_in(const std::string &text) {
    const std::string head = kLevelFileHead;
    // The level is one digit with nothing after it, so even a trailing newline makes the text too
    // long and is refused.
    if (text.size() != head.size() + 1 || text.compare(0, head.size(), head) != 0) return std::nullopt;
    const char digit = text.back();
    if (digit < '0' || digit > '6') return std::nullopt;
    return digit - '0';
}

std::string version_text(int k) {
    std::string text = "version " + std::to_string(k) + "\n";
    for (int line = 0; line < kVersionLines; ++line)
        text += "line " + std::to_string(line) + " of version " + std::to_string(k) + "\n";
    return text + "end of version " + std::to_string(k) + "\n";
}

std::optional<int> version_in(const std::string &text) {
    const std::string prefix = "version ";
    if (text.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    const size_t end = text.find('\n');
    if (end == std::string::npos) return std::nullopt;
    int k = 0;
    try {
        k = std::stoi(text.substr(prefix.size(), end - prefix.size()));
    } catch (...) {
        return std::nullopt;
    }
    // stoi stops at the first non-digit, so "version 7x" gives 7; rebuilding version 7 and
    // comparing all of it refuses such a header, and any missing or foreign line.
    if (text != version_text(k)) return std::nullopt;
    return k;
}

Damaged apply_damage(Damage damage, const std::string &real_path, const std::vector<std::string> &lines,
                     const std::string &outside) {
    std::string sound;
    for (const std::string &line : lines) sound += line + "\n";
    Damaged d;
    d.sound.assign(lines.size(), true);
    auto between_first_two = [&](const std::string &inserted) {
        std::string text = lines.empty() ? "" : lines[0] + "\n";
        text += inserted + "\n";
        for (size_t i = 1; i < lines.size(); ++i) text += lines[i] + "\n";
        d.aside = inserted + "\n";
        return text;
    };
    switch (damage) {
        case Damage::CutMidLine: {
            std::string text = sound;
            const std::string &last = lines.back();
            // Drops the newline and half of the last line, rounded down: of 11 characters 5 go and
            // 6 stay. lines must not be empty.
            text.resize(text.size() - 1 - last.size() / 2);
            d.sound.back() = false;
            d.aside = last.substr(0, last.size() - last.size() / 2) + "\n";
            write_whole(real_path, text);
            break;
        }
        case Damage::GarbageLine:
            // The explicit length keeps the bytes after the NUL, where a plain C string would end.
            write_whole(real_path, between_first_two(std::string(kGarbage, sizeof kGarbage - 1)));
            break;
        case Damage::HugeLine:
            write_whole(real_path,
                        between_first_two("Quilmar0,iSCSIPhysicalHBA0," + std::string(10u << 20, 'A')));
            break;
        case Damage::NoFinalNewline:
            write_whole(real_path, sound.substr(0, sound.size() - 1));
            break;
        case Damage::WorldWritable:
            write_whole(real_path, sound);
            ::chmod(real_path.c_str(), 0666);
            break;
        case Damage::SymbolicLink:
            // Nothing may stand at real_path yet, since symlink does not replace an existing name.
            write_whole(outside, sound);
            ::symlink(outside.c_str(), real_path.c_str());
            d.sound.assign(lines.size(), false);
            break;
        case Damage::Directory:
            ::mkdir(real_path.c_str(), 0750);
            // A file inside keeps the directory from being empty, so rmdir alone could not remove
            // it.
            write_whole(real_path + "/inside.txt", "left alone\n");
            d.sound.assign(lines.size(), false);
            d.aside_whole = true;
            break;
        case Damage::Empty:
            write_whole(real_path, "");
            d.sound.assign(lines.size(), false);
            break;
    }
    return d;
}

}  // namespace toka::test
