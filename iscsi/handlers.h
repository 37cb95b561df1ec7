// The handlers of the iSCSI subsystem that the templates bind, one section per group of the tree: the
// adapter-wide erase; the iSCSI function with its network, iSNS and boot settings; the logical HBA with
// its name, login options, QoS, statistics and SendTargets discovery, and the targets, portals, sessions,
// connections and LUNs below it; the NIC function's logical link, port speed and network boot methods.
// What start-up calls outside the tree is in iscsi/startup.h, what other subsystems call in
// iscsi/exports.h.
#pragma once

#include <cstdint>

#include "engine/node.h"
#include "toka/toka.h"

// ---- Quilmar ----------------------------------------------------------------------------------------
uint32_t do_EraseAllConfiguration(toka_node *group, toka_node *action,
                                  char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);

// ---- iSCSIPhysicalHBA -------------------------------------------------------------------------------
uint32_t handle_iSCSIBIOSEnable(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
// The params argument decays to a pointer to rows of TOKA_VALUE_LEN characters. The compiler
// therefore checks the width of a row but not the number of rows, and sizeof params in a
// definition gives the size of a pointer.
uint32_t do_EraseConfiguration(toka_node *group, toka_node *action,
                               char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);

// ---- iSCSIPhysicalHBA/iSNS --------------------------------------------------------------------------
uint32_t group_iSNS(toka_node *group);
// Despite its written bound, buffer is a plain char pointer, so an array of another length
// compiles as well. A definition has to limit its writes by TOKA_VALUE_LEN, since sizeof buffer
// would give the size of a pointer.
uint32_t handle_discoveryparams(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
// Both nodes have the same type, so the compiler cannot notice them swapped: the group comes first
// and the action second.
uint32_t do_DiscoveryiSNSThruDHCP(toka_node *group, toka_node *action,
                                  char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);
// Arguments arrive as character rows and not as typed values, so a definition that needs a number
// or a binary address has to convert the text and deal with text that does not convert.
uint32_t do_ConfigureiSNSServer(toka_node *group, toka_node *action,
                                char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);
uint32_t do_DeleteiSNSServer(toka_node *group, toka_node *action,
                             char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);

// ---- Network/TCPIPConfiguration with its route and ARP tables ---------------------------------------
uint32_t handle_tcpip_properties(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
// The gateway has a handler of its own beside handle_tcpip_properties. Both have the same type, so
// binding a property to the wrong one of the two still compiles.
uint32_t handle_DefaultGateway(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
uint32_t do_DeleteDefaultGateway(toka_node *group, toka_node *action,
                                 char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);
// Switching on and switching off are separate actions here, with no flag among the arguments to
// tell them apart. The automatic IPv6 assignment below is split in the same way.
uint32_t do_DHCPEnable(toka_node *group, toka_node *action, char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);
uint32_t do_DHCPDisable(toka_node *group, toka_node *action, char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);
uint32_t do_ConfigureIPAddress(toka_node *group, toka_node *action,
                               char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);
uint32_t do_ConfigureVLAN(toka_node *group, toka_node *action, char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);
uint32_t do_VLANDisable(toka_node *group, toka_node *action, char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);
// The rows are not const, so an action may write to them as well as read them. A caller should not
// count on their content being unchanged after the call.
uint32_t do_Ping(toka_node *group, toka_node *action, char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);
// The route and ARP tables have an add, a delete and a refresh action each. All six share one
// signature, so only the name at the place of binding keeps the two tables apart.
uint32_t do_AddRouteTableEntry(toka_node *group, toka_node *action,
                               char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);
uint32_t do_DeleteRouteTableEntry(toka_node *group, toka_node *action,
                                  char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);
uint32_t do_RefreshRouteTableEntry(toka_node *group, toka_node *action,
                                   char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);
uint32_t do_AddARPTableEntry(toka_node *group, toka_node *action,
                             char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);
uint32_t do_DeleteARPTableEntry(toka_node *group, toka_node *action,
                                char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);
uint32_t do_RefreshARPTableEntry(toka_node *group, toka_node *action,
                                 char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);

// ---- Network/TCPIPConfiguration/IPv6Configuration ---------------------------------------------------
uint32_t handle_IPv6State(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
uint32_t handle_InitiatorLinkLocalAddress(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
uint32_t handle_InitiatorRoutableAddress(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
// The IPv6 gateway is kept apart from handle_DefaultGateway, and each of the two has its own
// delete action. A change to how gateways are treated has to be considered in both places.
uint32_t handle_DefaultIPv6Gateway(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
uint32_t do_DeleteDefaultIPv6Gateway(toka_node *group, toka_node *action,
                                     char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);
uint32_t do_AutoAssignEnable(toka_node *group, toka_node *action,
                             char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);
uint32_t do_AutoAssignDisable(toka_node *group, toka_node *action,
                              char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);
uint32_t do_ConfigureIPv6Address(toka_node *group, toka_node *action,
                                 char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);

// ---- Network/NICConfiguration (its PortSpeed handler serves NICPhysicalHBA too) ---------------------
uint32_t handle_portspeed(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
uint32_t handle_NICprop(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
uint32_t handle_logical_link_status(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
// These declarations stand outside any extern "C" block, so the parameter types are part of the
// linked name. Changing them in a definition alone creates another overload and leaves the
// declared function undefined for whoever binds it.
uint32_t handle_activeport(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
uint32_t do_RefreshNICConfig(toka_node *group, toka_node *action,
                             char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);

// ---- LogicalHBA -------------------------------------------------------------------------------------
uint32_t handle_iSCSIPhysicalHBA_LogicalHBA_Enabled(toka_node *property, char buffer[TOKA_VALUE_LEN],
                                                    uint32_t op);
uint32_t handle_name_params(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
// Login options appear at three levels: the initiator here, the SendTargets portals and the
// targets further down. Each level has its own handler, so a change to an option common to them
// has to be followed through all three.
uint32_t handle_initiator_loginoptions(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
// The authentication properties are split off from the other login options, and the same split is
// repeated for the portals and the targets.
uint32_t handle_authentication_initiator_loginoptions(toka_node *property, char buffer[TOKA_VALUE_LEN],
                                                      uint32_t op);
uint32_t handle_MaxBytesPerSecond(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
uint32_t handle_MaxIosPerSecond(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
uint32_t handle_NodeAttr_properties(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
uint32_t handle_intrInstStat_properties(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
uint32_t handle_intrLoginStat_properties(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
// Adding and deleting a target belong to the logical HBA's section, one level above the targets
// themselves, whereas login, logout and the portal actions are listed with the target.
uint32_t do_AddTarget(toka_node *group, toka_node *action, char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);
uint32_t do_DeleteTarget(toka_node *group, toka_node *action, char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);

// ---- CHAP, in the Authentication group of every login-options group ---------------------------------
uint32_t do_ConfigureCHAP(toka_node *group, toka_node *action, char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);
// One pair of CHAP actions serves several levels, and the signature has no argument that names the
// level. Apart from the text rows, the two nodes are all that a call passes in to tell whose
// credentials are meant.
uint32_t do_DeleteCHAP(toka_node *group, toka_node *action, char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);

// ---- LogicalHBA/Discovery and its SendTargets portals -----------------------------------------------
uint32_t group_Discovery(toka_node *group);
uint32_t do_AddSendTargetPortal(toka_node *group, toka_node *action,
                                char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);
uint32_t do_DeleteSendTargetPortal(toka_node *group, toka_node *action,
                                   char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);
uint32_t do_RefreshAvailableTargets(toka_node *group, toka_node *action,
                                    char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);
uint32_t handle_stploginoptions(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
// The portal's counterpart of handle_authentication_initiator_loginoptions. The types are
// identical, so a template that mixes up the levels is not caught at compile time.
uint32_t handle_authentication_stploginoptions(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
uint32_t do_DiscoverTargets(toka_node *group, toka_node *action,
                            char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);

// ---- Target -----------------------------------------------------------------------------------------
uint32_t group_Target(toka_node *group);
uint32_t handle_target_loginoptions(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
uint32_t handle_authentication_target_loginopts(toka_node *property, char buffer[TOKA_VALUE_LEN],
                                                uint32_t op);
uint32_t handle_TargetAlias(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
uint32_t handle_Target_ETO(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
uint32_t handle_target_type(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
uint32_t do_Login(toka_node *group, toka_node *action, char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);
uint32_t do_DeleteTargetPortal(toka_node *group, toka_node *action,
                               char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);
uint32_t do_AddTargetPortal(toka_node *group, toka_node *action,
                            char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);
uint32_t do_Logout(toka_node *group, toka_node *action, char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);
uint32_t do_ReScanLUNS(toka_node *group, toka_node *action, char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);

// ---- Session and Connection -------------------------------------------------------------------------
uint32_t group_Session(toka_node *group);
// Property handlers get a buffer and an op besides their node, while group_Session above gets the
// node alone. The two kinds have different function types and cannot stand in for each other in a
// binding.
uint32_t handle_session_properties(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
uint32_t handle_boot_session(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
uint32_t handle_SsnAttr_properties(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
uint32_t handle_connection_properties(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);

// ---- LUN --------------------------------------------------------------------------------------------
uint32_t group_LUN(toka_node *group);
uint32_t handle_LUNNumber(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
uint32_t handle_lun_block_size(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
uint32_t handle_StdInquiry_properties(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
// The inquiry is reached in two ways: this action takes a set of argument rows, while
// handle_StdInquiry_properties takes one property and one buffer.
uint32_t do_StdInquiry(toka_node *group, toka_node *action, char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);
uint32_t do_SCSIWrite(toka_node *group, toka_node *action, char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);
// Although it follows the LUN actions, this is a property handler; the type of the second
// parameter decides that, a character buffer here and a node for an action.
uint32_t handle_LUNName(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);

// ---- NICPhysicalHBA ---------------------------------------------------------------------------------
uint32_t handle_nic_logical_link_status(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);

// ---- NICPhysicalHBA/NetworkBootConfiguration --------------------------------------------------------
uint32_t handle_AvailableNetworkBootMethods(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
// The uint32_t result has no room for text, so a property's value can pass between this handler
// and its caller only through buffer or the node.
uint32_t handle_networkboot_config(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
