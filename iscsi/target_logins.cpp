#include "iscsi/target_logins.h"

namespace toka::iscsi {

// The persistent login entries come with the login: until then a new portal is saved and no more.
uint32_t persist_new_portal(toka_node *, const char *, const char *, bool, const char *, char[6][256]) {
    return 0;
}

uint32_t refuse_with_live_session(toka_node *, const char *, toka_node *) {
    return 0;
}

}  // namespace toka::iscsi
