// Stand-ins for the port handlers and start-up fills until the port subsystem is built.
#include "engine/stand_ins.h"
#include "port/channel_settings.h"
#include "port/handlers.h"
#include "port/startup.h"

TOKA_PENDING_ACTION(do_ConfigureChannelManagement)

TOKA_PENDING_PROPERTY(handle_channel_vnic_name)
TOKA_PENDING_PROPERTY(handle_LogicalLinkState)
TOKA_PENDING_PROPERTY(handle_LPVID)
TOKA_PENDING_PROPERTY(handle_channel_outer_vlan)
TOKA_PENDING_ACTION(do_ConfigureQoS)

// The channel settings a profile save keeps across the channel rebuild: until they are built a port
// reports no channels to save, and there is nothing to send back.
extern "C" {
uint32_t TOKA_save_mc_props(toka_node *, mc_prop (*)[kSavedChannels], uint32_t, uint32_t *count) {
    if (count != nullptr) *count = 0;
    return 317;
}
uint32_t TOKA_reset_mc_props(toka_node *, mc_prop (*)[kSavedChannels], uint32_t, const p_protocol *,
                             uint32_t) {
    return 0;
}
}
