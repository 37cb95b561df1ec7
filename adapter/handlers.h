// The handlers of the adapter subsystem that the templates bind, a section per group of the tree: the
// adapter group and its subgroups (profiles and their two views, link reconfiguration, personality,
// FRU VPD, the NIC controller's CIM identity, NC-SI), the iSCSI function's MAC addresses and bandwidth
// limit, a port's flow control, and the NIC function with its network boot, CIM identity and virtual
// functions. The start-up fills are in adapter/startup.h.
#pragma once

#include <cstdint>

#include "engine/node.h"
#include "toka/adapter.h"
#include "toka/toka.h"

// ---- Quilmar ------------------------------------------------------------------------------------------
uint32_t handle_AdvancedMode(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
// A property handler gets its node, a text buffer and an operation code. The bound in brackets is
// a promise by the caller, not a check: an array parameter decays to a pointer, so passing fewer
// than TOKA_VALUE_LEN bytes still compiles and the handler may write past the end.
uint32_t handle_ControllerStatus(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
uint32_t handle_qm_controller_properties(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
uint32_t handle_qm_controller_additional_properties(toka_node *property, char buffer[TOKA_VALUE_LEN],
                                                    uint32_t op);
uint32_t handle_qm_temperature(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
uint32_t handle_PCIExpressLinkSpeed(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
uint32_t handle_PCIExpressBusWidth(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
uint32_t handle_FFVName(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
// An action handler gets its group, the action node and rows of text parameters. The row count
// decays away, but the row length TOKA_VALUE_LEN is part of the parameter type, so a definition
// with another row length would be a separate overload and show up only as a missing symbol at
// link time.
uint32_t do_ResetFactoryDefaults(toka_node *group, toka_node *action,
                                 char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);

// ---- Quilmar/LinkReconfiguration --------------------------------------------------------------------
uint32_t handle_ConfiguredLinkConfigID(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
// The text parameters are not read. The request carries id 0 with the factory flag, and once the
// adapter accepts it the configured profile tree is rebuilt. Adapters whose type has no profiles
// get LinkFactoryUnsupported instead. adapter/link_reconfiguration.h declares the same function,
// so a signature change has to be made in both headers.
uint32_t do_SetLinkConfigFactoryDefaults(toka_node *group, toka_node *action,
                                         char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);
// Only params[0] is read, as the number of the link configuration to run after the next reset.
// Text that is not a number ends with ValueNotValid before anything is sent to the adapter. It
// shares its request code with do_SetLinkConfigFactoryDefaults, including the refusal on a virtual
// function.
uint32_t do_SetLinkConfigID(toka_node *group, toka_node *action,
                            char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);

// ---- Quilmar/FRUVPD -----------------------------------------------------------------------------------
uint32_t handle_fru_vpd_data(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);

// ---- Quilmar/ProfileManagement ------------------------------------------------------------------------
uint32_t handle_RebootRequired(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
uint32_t do_SetProfileId(toka_node *group, toka_node *action, char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);
uint32_t do_SaveProfile(toka_node *group, toka_node *action, char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);
uint32_t do_SetFactoryDefaults(toka_node *group, toka_node *action,
                               char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);

// ---- Quilmar/ProfileManagement/ConfiguredProfile ------------------------------------------------------
uint32_t handle_IPLMaxFunctionNumber(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
uint32_t handle_SettableMaxFunctionNumber(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
uint32_t handle_MaxFunctionNumber(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
uint32_t handle_ConfiguredProfile_ProfileId(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
uint32_t do_SetMaxFunctionNumber(toka_node *group, toka_node *action,
                                 char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);

// ---- Quilmar/ProfileManagement/ConfiguredProfile/Port -------------------------------------------------
uint32_t handle_ConfiguredProfile_Port_MCType(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);

// ---- Quilmar/ProfileManagement/ConfiguredProfile/Port/Function ----------------------------------------
uint32_t handle_ConfiguredProfile_Port_Function_Protocol(toka_node *property, char buffer[TOKA_VALUE_LEN],
                                                         uint32_t op);
// The node must sit four levels below its adapter, because the handler climbs that far to find it.
// It also needs a readable FunctionNumber beside it in the same group, which selects the entry
// asked of the firmware. The operation code is not looked at, so each call queries the adapter
// again.
uint32_t handle_ProfileManagement_ConfiguredProfile_Port_Function_MACAddress(toka_node *property,
                                                                             char buffer[TOKA_VALUE_LEN],
                                                                             uint32_t op);
// Handlers are global functions with one signature, so a property name that occurs in several
// groups needs a separate function name for each. SRIOVState has three: this one for the
// configured profile, handle_AProf_SRIOVState for the active one and
// handle_NICPhysicalHBA_SRIOVState for the NIC function. A binding to the wrong one would still
// compile.
uint32_t handle_CProf_SRIOVState(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
uint32_t handle_AvailableProtocols(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);

// ---- Quilmar/ProfileManagement/ActiveProfile/Port/Function --------------------------------------------
uint32_t handle_AProf_SRIOVState(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);

// ---- Quilmar/Personality ------------------------------------------------------------------------------
uint32_t handle_ConfiguredPersonality(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
uint32_t do_SetPersonality(toka_node *group, toka_node *action,
                           char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);

// ---- Quilmar/NICCIM -----------------------------------------------------------------------------------
uint32_t handle_PortControllerName(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
uint32_t handle_ControllerType(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
uint32_t handle_ProtocolSupported(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
uint32_t handle_MaxSupportedController(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);

// ---- Quilmar/NCSI (maintenance) and its two configuration blocks --------------------------------------
uint32_t handle_get_ncsi_version(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
uint32_t handle_ncsi_static_configuration(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
uint32_t handle_ncsi_dynamic_configuration(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);

// ---- iSCSIPhysicalHBA/Network/NICConfiguration --------------------------------------------------------
uint32_t handle_iSCSIPhysicalHBA_Network_NICConfiguration_MACAddress(toka_node *property,
                                                                     char buffer[TOKA_VALUE_LEN],
                                                                     uint32_t op);
// It runs the same code as the NIC function's permanent address: a read answers with the
// FactoryDefaultMACAddress of the property's own group and does not ask the adapter, and a set is
// refused with SettingUnsupportedInOs. Besides this header, handlers_schema_iscsi.h and
// iscsi_nic_configuration.h declare it, so the three have to change together.
uint32_t handle_iSCSIPhysicalHBA_Network_NICConfiguration_PermanentMACAddress(toka_node *property,
                                                                              char buffer[TOKA_VALUE_LEN],
                                                                              uint32_t op);

// ---- iSCSIPhysicalHBA/LogicalHBA/iSCSIQoS -------------------------------------------------------------
uint32_t handle_iscsi_bandwidth_softcap(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);

// ---- PortDiscoveryAndConfiguration --------------------------------------------------------------------
uint32_t handle_flow_control_properties(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);

// ---- NICPhysicalHBA -----------------------------------------------------------------------------------
uint32_t group_NICPhysicalHBA(toka_node *group);
// The NICPhysicalHBA handlers from here to the virtual functions are declared again in
// handlers_schema_port.h with the literal sizes 256 and 6. The action declarations name the same
// functions only while TOKA_VALUE_LEN is 256, so a change of that constant has to reach the other
// header too.
uint32_t handle_IsRoCEEnabled(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
// The group must yield a port number of 0 or more, otherwise the handler returns 1 and leaves the
// buffer alone. The value is refreshed on each call whatever the operation code is.
uint32_t handle_nic_MTUSize(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
// Reading refreshes the stored address before copying it out. A set is passed to
// TOKA_set_nic_macaddress(), which receives neither the node nor the buffer, so its return value
// is the whole answer. Other operations return 0 with the buffer untouched.
uint32_t handle_NICPhysicalHBA_MACAddress(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
// This depends on FactoryDefaultMACAddress being stored in the same group beforehand. Without it a
// read returns 1, since there is no fallback query to the adapter.
uint32_t handle_NICPhysicalHBA_PermanentMACAddress(toka_node *property, char buffer[TOKA_VALUE_LEN],
                                                   uint32_t op);
uint32_t handle_nic_bandwidth_softcap(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
uint32_t handle_NICPhysicalHBA_SRIOVState(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
uint32_t handle_VEPAState(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
uint32_t do_EraseNICConfiguration(toka_node *group, toka_node *action,
                                  char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);

// ---- NICPhysicalHBA/NetworkBootConfiguration ----------------------------------------------------------
uint32_t handle_VolatileMACAddress(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
uint32_t handle_vlan_properties(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
uint32_t do_SetNetworkBoot(toka_node *group, toka_node *action,
                           char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);
uint32_t do_NICPhysicalHBA_NetworkBootConfiguration_ConfigureVLAN(
    toka_node *group, toka_node *action, char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);

// ---- NICPhysicalHBA/CIM -------------------------------------------------------------------------------
uint32_t handle_ProtocolIfType(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
uint32_t handle_LinkTechnology(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
uint32_t handle_Quilmar_NICPhysicalHBA_CIM_Capabilities(toka_node *property, char buffer[TOKA_VALUE_LEN],
                                                        uint32_t op);
uint32_t handle_EnabledCapabilities(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);

// ---- NICPhysicalHBA/NICLogicalHBA (virtual functions) -------------------------------------------------
uint32_t handle_niclogicalhba_macaddress(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
uint32_t handle_niclogicalhba_vlanid(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
uint32_t handle_LinkStatus(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
uint32_t handle_niclogicalhba_txrate(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
