// The port subsystem's start-up fills, run once for every port group start-up creates: the port's name,
// interface type and speeds, and on the generations that have them its channels.
#pragma once

#include <cstdint>

#include "engine/node.h"

extern "C" {
uint32_t TOKA_update_portname(uint32_t qm_port_number, toka_node *port_group);
uint32_t TOKA_update_interfacetype(uint32_t qm_port_number, toka_node *port_group);
uint32_t TOKA_update_speed_props(uint32_t qm_port_number, toka_node *port_group);
uint32_t TOKA_get_multi_channels_info(uint32_t port, toka_node *port_group);
}
