// Stand-ins for the port handlers and start-up fills until the port subsystem is built.
#include "engine/stand_ins.h"
#include "port/handlers.h"
#include "port/startup.h"

TOKA_PENDING_PROPERTY(handle_SupportedMCTypes)
TOKA_PENDING_PROPERTY(handle_ChannelManagement_details)
TOKA_PENDING_ACTION(do_ConfigureChannelManagement)

TOKA_PENDING_PROPERTY(handle_MaxFunctionsPerPort)

TOKA_PENDING_ACTION(do_EnterLoopBackMode)
TOKA_PENDING_ACTION(do_ExitLoopBackMode)
TOKA_PENDING_ACTION(do_NetworkLoopBackTest)

TOKA_PENDING_PROPERTY(handle_PortState)
TOKA_PENDING_PROPERTY(handle_PhysicalLinkStatus)
TOKA_PENDING_PROPERTY(handle_PHYType)
TOKA_PENDING_PROPERTY(handle_BeaconState)
TOKA_PENDING_PROPERTY(handle_TXThrottle)
TOKA_PENDING_PROPERTY(handle_FCoEWWPN)
TOKA_PENDING_PROPERTY(handle_get_link_speed_properties)
TOKA_PENDING_PROPERTY(handle_FCoELinkSpeed)
TOKA_PENDING_ACTION(do_Beacon)
TOKA_PENDING_ACTION(do_SetPortSpeed)
TOKA_PENDING_ACTION(do_DumpTransceiverData)
TOKA_PENDING_ACTION(do_ErasePortandDiscoveryConfiguration)

TOKA_PENDING_REFRESH(group_Quilmar_PortDiscoveryAndConfiguration_ChannelManagement)
TOKA_PENDING_PROPERTY(handle_channel_vnic_name)
TOKA_PENDING_PROPERTY(handle_LogicalLinkState)
TOKA_PENDING_PROPERTY(handle_LPVID)
TOKA_PENDING_PROPERTY(handle_channel_outer_vlan)
TOKA_PENDING_PROPERTY(handle_MinBandWidth)
TOKA_PENDING_PROPERTY(handle_MaxBandWidth)
TOKA_PENDING_ACTION(do_ConfigureQoS)

TOKA_PENDING_PROPERTY(handle_10GbaseT_properties)
TOKA_PENDING_PROPERTY(handle_over_temperature)
TOKA_PENDING_PROPERTY(handle_10baseT_nvpvalue)
TOKA_PENDING_ACTION(do_SelfTest)
TOKA_PENDING_ACTION(do_RunTDR)
TOKA_PENDING_ACTION(do_ClearCounters)

TOKA_PENDING_PROPERTY(handle_LLDP_properties)
TOKA_PENDING_PROPERTY(handle_lldp_stats_props)

TOKA_PENDING_PROPERTY(handle_dcbx_port_vars)
TOKA_PENDING_PROPERTY(handle_DCBXState)
TOKA_PENDING_PROPERTY(handle_DCBXMode)
TOKA_PENDING_PROPERTY(handle_dcbx_stats_props)
TOKA_PENDING_PROPERTY(handle_pfc_feature_vars)
TOKA_PENDING_PROPERTY(handle_pg15_membership)
TOKA_PENDING_PROPERTY(handle_pg_feature_vars)
TOKA_PENDING_PROPERTY(handle_bwg_props)
TOKA_PENDING_ACTION(do_ConfigurePGSettings)
TOKA_PENDING_PROPERTY(handle_app_feature_vars)
TOKA_PENDING_REFRESH(group_AdministratorTLVSetting)
TOKA_PENDING_REFRESH(group_PeerTLVSetting)
TOKA_PENDING_REFRESH(group_OperationalTLVSettings)
TOKA_PENDING_ACTION(do_AddApplicationTLV)
TOKA_PENDING_ACTION(do_DeleteApplicationTLV)
TOKA_PENDING_PROPERTY(handle_apptlv_feature_vars)
TOKA_PENDING_PROPERTY(handle_update_qcn_props)

TOKA_PENDING_PROPERTY(handle_iscsi_vnic_name_props)
TOKA_PENDING_PROPERTY(handle_iscsi_vnic_stats)

TOKA_PENDING_PROPERTY(handle_nic_vnic_name_props)
TOKA_PENDING_PROPERTY(handle_nic_vnic_stats)

// The start-up fills: each fills nothing and reports success, so the port groups keep their template
// values.
extern "C" {

uint32_t TOKA_update_portname(uint32_t, toka_node *) {
    return 0;
}
uint32_t TOKA_update_interfacetype(uint32_t, toka_node *) {
    return 0;
}
uint32_t TOKA_update_speed_props(uint32_t, toka_node *) {
    return 0;
}
uint32_t TOKA_get_multi_channels_info(uint32_t, toka_node *) {
    return 0;
}

}  // extern "C"
