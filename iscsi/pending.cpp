// Stand-ins for the iSCSI handlers, for the two services the host services call and for the last step
// of start-up, until the initiator management is built.
#include "engine/stand_ins.h"
#include "iscsi/handlers.h"
#include "iscsi/login_option_store.h"
#include "iscsi/sessions.h"
#include "iscsi/startup.h"

TOKA_PENDING_ACTION(do_EraseAllConfiguration)

TOKA_PENDING_ACTION(do_EraseConfiguration)

TOKA_PENDING_REFRESH(group_iSNS)
TOKA_PENDING_PROPERTY(handle_discoveryparams)
TOKA_PENDING_ACTION(do_DiscoveryiSNSThruDHCP)
TOKA_PENDING_ACTION(do_ConfigureiSNSServer)
TOKA_PENDING_ACTION(do_DeleteiSNSServer)

TOKA_PENDING_PROPERTY(handle_NodeAttr_properties)
TOKA_PENDING_PROPERTY(handle_intrInstStat_properties)
TOKA_PENDING_PROPERTY(handle_intrLoginStat_properties)

TOKA_PENDING_ACTION(do_ConfigureCHAP)
TOKA_PENDING_ACTION(do_DeleteCHAP)

TOKA_PENDING_REFRESH(group_Discovery)
TOKA_PENDING_ACTION(do_AddSendTargetPortal)
TOKA_PENDING_ACTION(do_DeleteSendTargetPortal)
TOKA_PENDING_ACTION(do_RefreshAvailableTargets)
TOKA_PENDING_ACTION(do_DiscoverTargets)

TOKA_PENDING_REFRESH(group_Target)
TOKA_PENDING_PROPERTY(handle_TargetAlias)
TOKA_PENDING_PROPERTY(handle_Target_ETO)
TOKA_PENDING_ACTION(do_Login)
TOKA_PENDING_ACTION(do_Logout)
TOKA_PENDING_ACTION(do_ReScanLUNS)

TOKA_PENDING_REFRESH(group_Session)
TOKA_PENDING_PROPERTY(handle_session_properties)
TOKA_PENDING_PROPERTY(handle_boot_session)
TOKA_PENDING_PROPERTY(handle_SsnAttr_properties)
TOKA_PENDING_PROPERTY(handle_connection_properties)

TOKA_PENDING_REFRESH(group_LUN)
TOKA_PENDING_PROPERTY(handle_LUNNumber)
TOKA_PENDING_PROPERTY(handle_lun_block_size)
TOKA_PENDING_PROPERTY(handle_StdInquiry_properties)
TOKA_PENDING_ACTION(do_StdInquiry)
TOKA_PENDING_ACTION(do_SCSIWrite)

// The target refresh of a client re-sync does nothing and reports 0, as the real one always does.
extern "C" {
TOKA_EXPORT uint32_t TOKA_refresh_backend_client_iscsi_targets(void) {
    return 0;
}
}

// Re-creating a target's dead sessions after its login options changed comes with the login: until
// then there is nothing to re-create.
extern "C" uint32_t TOKA_update_session_authentication(toka_node *) {
    return 0;
}

// The firmware's sessions come with the login: until then the tree shows none.
extern "C" uint32_t get_all_sessions(toka_node *, uint32_t, uint32_t, uint32_t, toka_node *, toka_node *,
                                     char[6][256]) {
    return 0;
}
extern "C" toka_node *find_session(toka_node *, const char *, const char *) {
    return nullptr;
}
extern "C" uint32_t TOKA_get_tgt_persistent_val(toka_node *, const char *, char[35]) {
    return 0;
}
