// Handlers of the port subsystem, one section per schema group that binds them: the adapter-wide
// multi-channel view, the function limit per port and the loopback tests of the adapter's diagnostics;
// the port groups with port identity, state and PHY, link speed, 10GBASE-T data, LLDP, DCBX with its
// priority flow control, priority groups, application TLVs and QCN, and the port's channels; and the
// vNIC view of an iSCSI or NIC function. The start-up fills of each port group are in port/startup.h.
#pragma once

#include <cstdint>

#include "engine/node.h"
#include "toka/toka.h"

// ---- Quilmar/ChannelManagement ------------------------------------------------------------------------
uint32_t handle_SupportedMCTypes(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
// The array bound on buffer decays to a plain char pointer, so the compiler does not check it: a
// caller has to hand over TOKA_VALUE_LEN bytes in full. port/handlers_schema_adapter.h repeats
// this declaration with a literal 256, and for these property handlers the compiler would not
// notice if the two sizes drifted apart.
uint32_t handle_ChannelManagement_details(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
// Here the row width is part of the function's type, because params becomes a pointer to rows of
// TOKA_VALUE_LEN bytes. port/handlers_schema_adapter.h declares the same action with rows of 256,
// so TOKA_VALUE_LEN has to stay 256: with another width the two headers would declare two
// different overloads, and a call through the wrong one would not link. The first bound,
// TOKA_PARAM_COUNT here and 6 there, is dropped and goes unchecked.
uint32_t do_ConfigureChannelManagement(toka_node *group, toka_node *action,
                                       char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);

// ---- Quilmar/ProfileManagement ------------------------------------------------------------------------
uint32_t handle_MaxFunctionsPerPort(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);

// ---- Quilmar/Diagnostics ------------------------------------------------------------------------------
uint32_t do_EnterLoopBackMode(toka_node *group, toka_node *action,
                              char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);
// Takes the source port in params[0] and the destination port in params[1]. The mode to leave is
// not a parameter: it is read from the source port, and the action fails when no mode is set. The
// ports must fit that mode, two different ones for TwoPortLoopBack and the same one twice for the
// other three types. do_EnterLoopBackMode uses the same first two slots and takes the type's name
// in params[2].
uint32_t do_ExitLoopBackMode(toka_node *group, toka_node *action,
                             char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);
// The slots differ from the other two loopback actions: params[0] is the 64-bit pattern in
// hexadecimal, params[1] the byte count, params[2] the loop count, params[3] and params[4] the
// source and destination ports and params[5] the type's name. The counts go into properties of the
// adapter's Diagnostics group, so the caller reads the outcome from the tree and gets only a
// status back.
uint32_t do_NetworkLoopBackTest(toka_node *group, toka_node *action,
                                char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);

// ---- PortDiscoveryAndConfiguration --------------------------------------------------------------------
uint32_t handle_PortState(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
uint32_t handle_PhysicalLinkStatus(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
uint32_t handle_PHYType(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
uint32_t handle_BeaconState(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
uint32_t handle_TXThrottle(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
uint32_t handle_FCoEWWPN(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
uint32_t handle_get_link_speed_properties(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
uint32_t handle_FCoELinkSpeed(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
uint32_t do_Beacon(toka_node *group, toka_node *action, char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);
uint32_t do_SetPortSpeed(toka_node *group, toka_node *action, char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);
uint32_t do_DumpTransceiverData(toka_node *group, toka_node *action,
                                char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);
// Also what the iSCSI erase runs on each port group, without an action node.
uint32_t do_ErasePortandDiscoveryConfiguration(toka_node *group, toka_node *action,
                                               char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);

// ---- PortDiscoveryAndConfiguration/ChannelManagement --------------------------------------------------
uint32_t group_Quilmar_PortDiscoveryAndConfiguration_ChannelManagement(toka_node *group);

// ---- ChannelManagement/Channel ------------------------------------------------------------------------
uint32_t handle_channel_vnic_name(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
uint32_t handle_LogicalLinkState(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
uint32_t handle_LPVID(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
uint32_t handle_channel_outer_vlan(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
uint32_t handle_MinBandWidth(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
uint32_t handle_MaxBandWidth(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
uint32_t do_ConfigureQoS(toka_node *group, toka_node *action, char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);

// ---- BaseT10G -----------------------------------------------------------------------------------------
uint32_t handle_10GbaseT_properties(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
uint32_t handle_over_temperature(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
uint32_t handle_10baseT_nvpvalue(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
uint32_t do_SelfTest(toka_node *group, toka_node *action, char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);
uint32_t do_RunTDR(toka_node *group, toka_node *action, char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);
uint32_t do_ClearCounters(toka_node *group, toka_node *action, char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);

// ---- LLDP ---------------------------------------------------------------------------------------------
uint32_t handle_LLDP_properties(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
// Ignores op: each call fetches the counters from the firmware again, stores five of them in the
// group and returns the one asked for. handle_LLDP_properties does tell a get from a set, and
// answers 0 to other operations without touching the buffer. port/lldp.h declares both handlers
// too, with a literal 256 as the buffer size.
uint32_t handle_lldp_stats_props(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);

// ---- DCBX ---------------------------------------------------------------------------------------------
uint32_t handle_dcbx_port_vars(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
uint32_t handle_DCBXState(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
uint32_t handle_DCBXMode(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
uint32_t handle_dcbx_stats_props(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
uint32_t handle_pfc_feature_vars(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
uint32_t handle_update_qcn_props(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);

// ---- DCBX priority group and application TLV settings ------------------------------------------------
uint32_t handle_pg_feature_vars(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
uint32_t handle_pg15_membership(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
uint32_t handle_app_feature_vars(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
// A group function receives the group node alone: there is no value buffer to answer in and no op
// to tell a read from a write.
uint32_t group_AdministratorTLVSetting(toka_node *group);
uint32_t group_PeerTLVSetting(toka_node *group);
uint32_t group_OperationalTLVSettings(toka_node *group);
uint32_t do_AddApplicationTLV(toka_node *group, toka_node *action,
                              char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);
uint32_t do_DeleteApplicationTLV(toka_node *group, toka_node *action,
                                 char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);

// ---- PG -----------------------------------------------------------------------------------------------
uint32_t handle_bwg_props(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
uint32_t do_ConfigurePGSettings(toka_node *group, toka_node *action,
                                char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);

// ---- ApplicationTLV -----------------------------------------------------------------------------------
uint32_t handle_apptlv_feature_vars(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);

// ---- iSCSIPhysicalHBA/Network/NICConfiguration/vNIC ---------------------------------------------------
uint32_t handle_iscsi_vnic_name_props(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
// Also declared in port/handlers_schema_iscsi.h with a literal 256, so a change of parameters or
// return type has to be made in both headers.
uint32_t handle_iscsi_vnic_stats(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);

// ---- NICPhysicalHBA/vNIC ------------------------------------------------------------------------------
uint32_t handle_nic_vnic_name_props(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
uint32_t handle_nic_vnic_stats(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
