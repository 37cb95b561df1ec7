// Stand-in for the iSCSI subsystem's start-up step until it is built: no logical HBA is made.
#include "iscsi/handlers_startup.h"

extern "C" uint32_t TOKA_set_lhba_prop(void) {
    return 0;
}
