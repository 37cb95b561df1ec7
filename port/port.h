// Handlers of this subsystem bound in this part of the tree.
#pragma once

#include <cstdint>

#include "engine/node.h"

// ---- PortDiscoveryAndConfiguration ------------------------------------------------------------------
uint32_t handle_PortState(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_PhysicalLinkStatus(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_PHYType(toka_node *property, char buffer[256], uint32_t op);
// Queries the firmware and stores the text that do_Beacon tests before it acts.
uint32_t handle_BeaconState(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_TXThrottle(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_FCoEWWPN(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_get_link_speed_properties(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_FCoELinkSpeed(toka_node *property, char buffer[256], uint32_t op);
// params[0] and params[1] hold the beacon and status durations, 0 to 255 seconds, both required to
// enable. params[2] enables on "Enabled" and disables on any other text.
uint32_t do_Beacon(toka_node *group, toka_node *action, char params[6][256]);
uint32_t do_SetPortSpeed(toka_node *group, toka_node *action, char params[6][256]);
// params[0] picks the page: "A2", or A0 for any other text. The dump is returned in the status
// message.
uint32_t do_DumpTransceiverData(toka_node *group, toka_node *action, char params[6][256]);
// Takes no parameters.
uint32_t do_ErasePortandDiscoveryConfiguration(toka_node *group, toka_node *action, char params[6][256]);
