/*
 * Gives the maintenance tests their file access and their way to run actions. Paths are written as
 * the library sees them and pass through host_path on the way to the real file system, so a test
 * can prepare an action's input and inspect its output under the same name.
 */
#include "maintenance/maintenance_fixture.h"

#include <dirent.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "backend/addressing.h"

namespace toka::test {

void MaintenanceTest::TearDown() {
    SimTest::TearDown();
    vm_flag = 0;
}

void MaintenanceTest::write_file(const std::string &path, const Bytes &bytes) {
    std::string real = host_path(path);
    // The search starts behind the slash that follows the root, so the first directory made is the
    // one just below it. Directories that already exist make mkdir fail harmlessly, and the stream
    // check at the end catches a path that could not be made.
    for (size_t at = real.find('/', host_root().size() + 1); at != std::string::npos;
         at = real.find('/', at + 1))
        ::mkdir(real.substr(0, at).c_str(), 0755);
    std::ofstream out(real, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

Bytes MaintenanceTest::read_file(const std::string &path) const {
    std::ifstream in(host_path(path), std::ios::binary);
    // A missing file and an empty one both give no bytes; file_exists tells them apart.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool MaintenanceTest::file_exists(const std::string &path) const {
    struct stat st;
    return ::stat(host_path(path).c_str(), &st) == 0;
}

std::vector<std::string> MaintenanceTest::directory(const std::string &path) const {
    // Names come in the order readdir gives them, which is not sorted, and a directory that cannot
    // be opened gives an empty list.
    std::vector<std::string> names;
    DIR *d = ::opendir(host_path(path).c_str());
    if (d == nullptr) return names;
    while (dirent *e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(d);
    return names;
}

ActionRun MaintenanceTest::run(const std::string &group, const std::string &action,
                               const std::vector<std::string> &params) {
    return act_at(group, action, params);
}

}  // namespace toka::test
