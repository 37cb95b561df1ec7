#include "host/inside_root.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <deque>
#include <vector>

#include "host/host.h"

namespace toka::host {

namespace {

// As many links as the kernel follows in one path before it gives up.
constexpr int kMaxLinks = 40;

struct Part {
    std::string name;
    bool from_link;  // a ".." of a link's target may not climb above the root; one of a name stops there
};

// The components of a path, without empty ones and ".".
std::vector<std::string> components_of(std::string_view path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string_view::npos) slash = path.size();
        const std::string_view part = path.substr(start, slash - start);
        if (!part.empty() && part != ".") parts.emplace_back(part);
        start = slash + 1;
    }
    return parts;
}

// The components with ".." taken away; false when one climbs above the first.
bool normalized(std::string_view path, std::vector<std::string> &out) {
    out.clear();
    for (std::string &part : components_of(path)) {
        if (part != "..") {
            out.push_back(std::move(part));
        } else if (out.empty()) {
            return false;
        } else {
            out.pop_back();
        }
    }
    return true;
}

// What remains of an absolute link target once the root's own path is taken off its front; false
// when the target does not lie inside the root.
bool inside_root(const RootPaths &root, std::string_view target, std::vector<std::string> &rest) {
    std::vector<std::string> parts;
    if (!normalized(target, parts)) return false;
    for (const std::string *prefix : {&root.real, &root.given}) {
        std::vector<std::string> root_parts;
        if (!normalized(*prefix, root_parts) || root_parts.size() > parts.size()) continue;
        bool same = true;
        for (size_t i = 0; same && i < root_parts.size(); ++i) same = root_parts[i] == parts[i];
        if (!same) continue;
        rest.assign(parts.begin() + static_cast<std::ptrdiff_t>(root_parts.size()), parts.end());
        return true;
    }
    return false;
}

bool read_link(int dir, const char *name, std::string &target) {
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t n = ::readlinkat(dir, name, buffer.data(), buffer.size());
        if (n < 0) return false;
        if (static_cast<size_t>(n) < buffer.size()) {
            target.assign(buffer.data(), static_cast<size_t>(n));
            return true;
        }
        if (buffer.size() >= 65536) {
            errno = ENAMETOOLONG;
            return false;
        }
        buffer.resize(buffer.size() * 2);
    }
}

// The directories the walk stands in, the root first; the root is never left.
class DirStack {
  public:
    ~DirStack() {
        for (int fd : fds_) ::close(fd);
    }
    bool open_root(const std::string &root) {
        const int fd = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return false;
        fds_.push_back(fd);
        return true;
    }
    int top() const { return fds_.back(); }
    bool at_root() const { return fds_.size() == 1; }
    void push(int fd) { fds_.push_back(fd); }
    void up() {
        if (fds_.size() <= 1) return;
        ::close(fds_.back());
        fds_.pop_back();
    }
    void to_root() {
        while (fds_.size() > 1) up();
    }
    // Hands the current directory over to the caller.
    int release_top() {
        const int fd = fds_.back();
        fds_.pop_back();
        return fd;
    }

  private:
    std::vector<int> fds_;
};

int leads_out() {
    errno = ENOENT;
    return -1;
}

// The directories this thread's walks ended in while walks are kept: by root and by the path's part
// before its last component, as it was written.
struct KeptDir {
    std::string root;
    std::string dir;
    int fd;
};

struct KeptWalks {
    int depth = 0;
    std::vector<KeptDir> dirs;
    ~KeptWalks() { forget(); }
    void forget() {
        for (const KeptDir &d : dirs) ::close(d.fd);
        dirs.clear();
    }
    int find(const std::string &root, std::string_view dir) const {
        for (const KeptDir &d : dirs)
            if (d.dir == dir && d.root == root) return d.fd;
        return -1;
    }
};

thread_local KeptWalks kept;
// A call keeps the few directories it works in; one that walks through many keeps only the first.
constexpr size_t kKeptAtMost = 32;

// The part of a path before its last component, and that component; false when the last one is not a
// plain name (the walk alone knows where "." or ".." ends).
bool split_last(std::string_view path, std::string_view &dir, std::string_view &name) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const size_t slash = path.rfind('/');
    dir = slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
    name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return !name.empty() && name != "." && name != "..";
}

}  // namespace

void keep_walks(bool begin) {
    if (begin) {
        if (kept.depth++ == 0) devices().client_call(true);
        return;
    }
    if (kept.depth > 0 && --kept.depth == 0) {
        kept.forget();
        devices().client_call(false);
    }
}

void forget_kept_walks() {
    kept.forget();
}

KeepWalks::KeepWalks() {
    keep_walks(true);
}

KeepWalks::~KeepWalks() {
    keep_walks(false);
}

RootPaths root_paths_of(const std::string &root) {
    RootPaths paths{root, root};
    if (char *real = ::realpath(root.c_str(), nullptr)) {
        paths.real = real;
        std::free(real);
    }
    return paths;
}

PlaceInRoot::~PlaceInRoot() {
    if (dir_ >= 0 && owned_) ::close(dir_);
}

int PlaceInRoot::find(const RootPaths &root, std::string_view path, bool follow_last) {
    if (dir_ >= 0 && owned_) ::close(dir_);
    dir_ = -1;
    owned_ = true;
    name_.clear();
    std::string_view dir, name;
    const bool keep = kept.depth > 0 && split_last(path, dir, name);
    if (keep) {
        const int fd = kept.find(root.given, dir);
        if (fd >= 0) {
            struct stat st;
            // A link in the last component that is to be followed takes the whole walk.
            if (!follow_last || ::fstatat(fd, std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
                !S_ISLNK(st.st_mode)) {
                dir_ = fd;
                owned_ = false;
                name_.assign(name.data(), name.size());
                return 0;
            }
        }
    }
    bool linked = false;
    if (walk(root, path, follow_last, linked) != 0) return -1;
    // A walk that met no link ends in the directory its path's part before the last component names.
    if (keep && !linked && name_ == name && kept.dirs.size() < kKeptAtMost) {
        kept.dirs.push_back({root.given, std::string(dir), dir_});
        owned_ = false;
    }
    return 0;
}

int PlaceInRoot::walk(const RootPaths &root, std::string_view path, bool follow_last, bool &linked) {
    DirStack dirs;
    if (!dirs.open_root(root.given)) return -1;
    std::deque<Part> todo;
    for (std::string &name : components_of(path)) todo.push_back({std::move(name), false});
    int links = 0;
    while (!todo.empty()) {
        Part part = std::move(todo.front());
        todo.pop_front();
        if (part.name == "..") {
            if (part.from_link && dirs.at_root()) return leads_out();
            dirs.up();
            continue;
        }
        const bool last = todo.empty();
        if (!last) {
            // Most components are plain directories: opened without following, they need no look first.
            const int fd =
                ::openat(dirs.top(), part.name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd >= 0) {
                dirs.push(fd);
                continue;
            }
            if (errno != ENOTDIR && errno != ELOOP) return -1;
        } else if (!follow_last) {
            // What the last component is, its caller's own call finds out without following it.
            dir_ = dirs.release_top();
            name_ = std::move(part.name);
            return 0;
        }
        struct stat st;
        if (::fstatat(dirs.top(), part.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT || !last) return -1;
            st.st_mode = 0;
        } else if (S_ISLNK(st.st_mode) && (!last || follow_last)) {
            std::string target;
            linked = true;
            if (++links > kMaxLinks) {
                errno = ELOOP;
                return -1;
            }
            if (!read_link(dirs.top(), part.name.c_str(), target)) return -1;
            if (target.empty()) return leads_out();
            std::vector<std::string> more;
            if (target[0] == '/') {
                if (!inside_root(root, target, more)) return leads_out();
                dirs.to_root();
            } else {
                more = components_of(target);
            }
            for (auto it = more.rbegin(); it != more.rend(); ++it) todo.push_front({std::move(*it), true});
            continue;
        }
        if (last) {
            dir_ = dirs.release_top();
            name_ = std::move(part.name);
            return 0;
        }
        if (!S_ISDIR(st.st_mode)) {
            errno = ENOTDIR;
            return -1;
        }
        const int fd = ::openat(dirs.top(), part.name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return -1;
        dirs.push(fd);
    }
    dir_ = dirs.release_top();
    name_.assign(1, '.');  // not = ".": GCC 12 at -O2 warns of an overlap that cannot happen
    return 0;
}

std::string lexical_path_in_root(const std::string &root, std::string_view path) {
    std::vector<std::string> kept;
    for (std::string &part : components_of(path)) {
        if (part == "..") {
            if (!kept.empty()) kept.pop_back();
            continue;
        }
        kept.push_back(std::move(part));
    }
    std::string out = root;
    for (const std::string &part : kept) {
        out += '/';
        out += part;
    }
    return out.empty() ? "/" : out;
}

}  // namespace toka::host
