#include <cstdio>

#include "backend/backend.h"
#include "engine/log.h"
#include "engine/status.h"

namespace {
constexpr const char kNoAdapter[] =
    "Trivanta Adapter Not found. Please make sure Tarvek NIC/iSCSI drivers are installed properly or "
    "Trivanta adapter inserted on PCIe Slot.";
}

uint32_t backend_init() {
    // No driver device answers yet: the tree keeps ROOT alone.
    pdebug(LOG_BACKEND, 2, "%s:Trivanta Adapter Not Found.\n", __func__);
    toka_set_last_status(313, kNoAdapter);
    return 0;
}

void backend_exit() {}
