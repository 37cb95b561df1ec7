// Host paths resolved inside a host root other than "/". The root stands for the host's "/": an
// absolute name and a relative one both start there, and ".." in a name stops at it. Symbolic links are
// followed as the machine follows them, as long as they stay inside the root: a link whose target lies
// outside it (an absolute target elsewhere, or ".." that climbs above the root) is a missing file. So
// whatever a name or a link says, nothing outside the root is opened, created or changed.
//
// The walk holds a descriptor of each directory it passes and looks at every component without
// following it, so a link swapped in while it runs cannot carry it out either.
#pragma once

#include <string>
#include <string_view>

namespace toka::host {

// The root as it was given and as the machine resolves it (a link target may name either).
struct RootPaths {
    std::string given;
    std::string real;
};
// The root's paths; the real one is the given one when it cannot be resolved.
RootPaths root_paths_of(const std::string &root);

// Where a path ends: the directory that holds its last component, and that component's name ("." for
// the directory itself). The descriptor is closed with the object.
class PlaceInRoot {
  public:
    PlaceInRoot() = default;
    ~PlaceInRoot();
    PlaceInRoot(const PlaceInRoot &) = delete;
    PlaceInRoot &operator=(const PlaceInRoot &) = delete;

    // Walks `path` from the root directory. Links in every component but the last are followed, and
    // in the last one too when `follow_last`. A missing last component is no failure (it may be about
    // to be created). 0, or -1 with errno set: ENOENT for a missing directory on the way or a link
    // that leads out of the root, ENOTDIR, ELOOP after too many links.
    int find(const RootPaths &root, std::string_view path, bool follow_last);

    int dir() const { return dir_; }
    const char *name() const { return name_.c_str(); }

  private:
    int walk(const RootPaths &root, std::string_view path, bool follow_last, bool &linked);

    int dir_ = -1;
    bool owned_ = true;  // false for a directory the thread's kept walks hold
    std::string name_;
};

// Lets every directory this thread's kept walks hold go (host.h's KeepWalks): a rename may have moved
// one.
void forget_kept_walks();

// The path a host path names inside the root, with "." and ".." taken away as the walk would (links
// aside): for messages and for tools that need a real path.
std::string lexical_path_in_root(const std::string &root, std::string_view path);

}  // namespace toka::host
