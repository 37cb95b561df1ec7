// Stand-ins for the iSCSI handlers, for the two services the host services call and for the last step
// of start-up, until the initiator management is built.
#include "engine/stand_ins.h"
#include "iscsi/handlers.h"
#include "iscsi/login_option_store.h"
#include "iscsi/sessions.h"
#include "iscsi/startup.h"

TOKA_PENDING_REFRESH(group_Discovery)
TOKA_PENDING_ACTION(do_RefreshAvailableTargets)
TOKA_PENDING_ACTION(do_DiscoverTargets)

TOKA_PENDING_ACTION(do_ReScanLUNS)

TOKA_PENDING_REFRESH(group_LUN)
TOKA_PENDING_PROPERTY(handle_LUNNumber)
TOKA_PENDING_PROPERTY(handle_lun_block_size)
TOKA_PENDING_PROPERTY(handle_StdInquiry_properties)
TOKA_PENDING_ACTION(do_StdInquiry)
TOKA_PENDING_ACTION(do_SCSIWrite)
