// Stand-ins for the iSCSI handlers, for the two services the host services call and for the last step
// of start-up, until the initiator management is built.
#include "engine/stand_ins.h"
#include "iscsi/handlers.h"
#include "iscsi/login_option_store.h"
#include "iscsi/sessions.h"
#include "iscsi/startup.h"
