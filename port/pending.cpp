// Stand-ins for the port handlers and start-up fills until the port subsystem is built.
#include "engine/stand_ins.h"
#include "port/handlers.h"
#include "port/startup.h"

TOKA_PENDING_ACTION(do_ConfigureChannelManagement)

TOKA_PENDING_PROPERTY(handle_channel_vnic_name)
TOKA_PENDING_PROPERTY(handle_LogicalLinkState)
TOKA_PENDING_PROPERTY(handle_LPVID)
TOKA_PENDING_PROPERTY(handle_channel_outer_vlan)
TOKA_PENDING_ACTION(do_ConfigureQoS)
