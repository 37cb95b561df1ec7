// Stand-ins for the iSCSI initiator management's services that the host services call, until that
// subsystem is built: the start-up check of the persisted files and the target refresh of a client
// re-sync. Both do nothing and report 0, as the real ones always do.
#include <cstdint>

#include "toka/toka.h"

extern "C" {
TOKA_EXPORT uint32_t TOKA_check_for_corrupted_database(void) {
    return 0;
}
TOKA_EXPORT uint32_t TOKA_refresh_backend_client_iscsi_targets(void) {
    return 0;
}
}
