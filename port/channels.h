// Handlers of this subsystem bound in this part of the tree.
#pragma once

#include <cstdint>

#include "engine/node.h"

// ---- Quilmar/ChannelManagement ----------------------------------------------------------------------
uint32_t handle_SupportedMCTypes(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_ChannelManagement_details(toka_node *property, char buffer[256], uint32_t op);
uint32_t do_ConfigureChannelManagement(toka_node *group, toka_node *action, char params[6][256]);

// ---- ChannelManagement of a port and its channels ---------------------------------------------------
uint32_t group_Quilmar_PortDiscoveryAndConfiguration_ChannelManagement(toka_node *group);
uint32_t handle_channel_vnic_name(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_LogicalLinkState(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_LPVID(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_channel_outer_vlan(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_MinBandWidth(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_MaxBandWidth(toka_node *property, char buffer[256], uint32_t op);
uint32_t do_ConfigureQoS(toka_node *group, toka_node *action, char params[6][256]);

// The Ferrox type state of a port from the profile trees: its current type (left as passed when its
// InterfaceType is "Unknown"), its configured type and the adapter's RebootRequired. 0, or 1 when a
// node or property is missing or a read fails.
extern "C" uint32_t TOKA_get_frx_mc_type(toka_node *adapter, toka_node *port_group, char current[256],
                                         char configured[256], char reboot[256]);

// Creates one Channel instance under the port's ChannelManagement group from a NIC, iSCSI or FCoE
// descriptor, or marks the NIC channel of the same function "NIC+RoCE" for a RoCE descriptor. 0, or 1
// when an argument is missing or no instance can be made (a port holds at most 16).
extern "C" uint32_t TOKA_initialize_channels(uint8_t type, const char *pf_text, toka_node *cm,
                                             const uint8_t *descriptor, uint32_t length);
// Sets the one asked property of a channel from its descriptor in a profile reply. 0 (also when the
// reply holds no descriptor of the channel), or 1 when an argument is missing or Type or FunctionNumber
// cannot be read.
extern "C" uint32_t TOKA_get_mchannel_params(toka_node *channel, toka_node *property, uint8_t *reply);

// Sends the one-descriptor edit of a channel's LogicalLinkState or LPVID with the value given, under the
// port's current type and reboot state: the current profile's descriptor is edited under Zfab1, the
// configured one otherwise. Stored values are left to the caller. 0, or 1 (286 for an LPVID of a storage
// channel; no status when the profile holds no descriptor of the channel, and nothing is sent then).
extern "C" uint32_t TOKA_set_mchannel_params(toka_node *adapter, toka_node *channel, toka_node *property,
                                             const char *value, const char *current_type,
                                             const char *reboot_state);
