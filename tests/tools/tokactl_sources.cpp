// The tokactl sources (all but main.cpp), compiled into this test program so that its commands run
// in process on a prepared tree.
#include "tools/tokactl/cli.cpp"
#include "tools/tokactl/commands.cpp"
#include "tools/tokactl/host.cpp"
#include "tools/tokactl/tag_tree.cpp"
