// Stand-ins for the port handlers and start-up fills until the port subsystem is built.
#include "engine/stand_ins.h"
#include "port/handlers.h"
#include "port/startup.h"

TOKA_PENDING_ACTION(do_ConfigureChannelManagement)

TOKA_PENDING_REFRESH(group_Quilmar_PortDiscoveryAndConfiguration_ChannelManagement)
TOKA_PENDING_PROPERTY(handle_channel_vnic_name)
TOKA_PENDING_PROPERTY(handle_LogicalLinkState)
TOKA_PENDING_PROPERTY(handle_LPVID)
TOKA_PENDING_PROPERTY(handle_channel_outer_vlan)
TOKA_PENDING_PROPERTY(handle_MinBandWidth)
TOKA_PENDING_PROPERTY(handle_MaxBandWidth)
TOKA_PENDING_ACTION(do_ConfigureQoS)

// The channel fill: builds no channels and reports success.
extern "C" {

uint32_t TOKA_get_multi_channels_info(uint32_t, toka_node *) {
    return 0;
}

}  // extern "C"
