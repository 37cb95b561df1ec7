// Handlers of the adapter subsystem, grouped by the part of the tree that binds them: the adapter group
// and its subgroups (controller identity and versions, profiles, link reconfiguration, personality,
// NC-SI, VPD and the adapter's CIM identity), the iSCSI function's MAC addresses and bandwidth limit, a
// port's flow control, and the NIC function's MTU, MAC addresses, bandwidth, SR-IOV, VEPA, network boot,
// CIM identity, erase and virtual functions. Last, the start-up fills the back end runs on each physical
// function, adapter and port group.
#pragma once

#include <cstdint>

#include "engine/node.h"

// ---- Quilmar ----------------------------------------------------------------------------------------
uint32_t handle_AdvancedMode(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_ControllerStatus(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_qm_controller_properties(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_qm_controller_additional_properties(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_qm_temperature(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_PCIExpressLinkSpeed(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_PCIExpressBusWidth(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_FFVName(toka_node *property, char buffer[256], uint32_t op);
uint32_t do_ResetFactoryDefaults(toka_node *group, toka_node *action, char params[6][256]);

// ---- LinkReconfiguration ----------------------------------------------------------------------------
uint32_t handle_ConfiguredLinkConfigID(toka_node *property, char buffer[256], uint32_t op);
uint32_t do_SetLinkConfigFactoryDefaults(toka_node *group, toka_node *action, char params[6][256]);
uint32_t do_SetLinkConfigID(toka_node *group, toka_node *action, char params[6][256]);

// ---- FRUVPD -----------------------------------------------------------------------------------------
uint32_t handle_fru_vpd_data(toka_node *property, char buffer[256], uint32_t op);

// ---- ProfileManagement and its two profile views ----------------------------------------------------
uint32_t handle_RebootRequired(toka_node *property, char buffer[256], uint32_t op);
uint32_t do_SetProfileId(toka_node *group, toka_node *action, char params[6][256]);
uint32_t do_SaveProfile(toka_node *group, toka_node *action, char params[6][256]);
uint32_t do_SetFactoryDefaults(toka_node *group, toka_node *action, char params[6][256]);
uint32_t handle_IPLMaxFunctionNumber(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_SettableMaxFunctionNumber(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_MaxFunctionNumber(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_ConfiguredProfile_ProfileId(toka_node *property, char buffer[256], uint32_t op);
uint32_t do_SetMaxFunctionNumber(toka_node *group, toka_node *action, char params[6][256]);
uint32_t handle_AProf_SRIOVState(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_ConfiguredProfile_Port_MCType(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_ConfiguredProfile_Port_Function_Protocol(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_ProfileManagement_ConfiguredProfile_Port_Function_MACAddress(toka_node *property,
                                                                             char buffer[256], uint32_t op);
uint32_t handle_CProf_SRIOVState(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_AvailableProtocols(toka_node *property, char buffer[256], uint32_t op);

// ---- NICCIM -----------------------------------------------------------------------------------------
uint32_t handle_PortControllerName(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_ControllerType(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_ProtocolSupported(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_MaxSupportedController(toka_node *property, char buffer[256], uint32_t op);

// ---- Personality ------------------------------------------------------------------------------------
uint32_t handle_ConfiguredPersonality(toka_node *property, char buffer[256], uint32_t op);
uint32_t do_SetPersonality(toka_node *group, toka_node *action, char params[6][256]);

// ---- NCSI and its two configuration blocks ----------------------------------------------------------
uint32_t handle_get_ncsi_version(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_ncsi_static_configuration(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_ncsi_dynamic_configuration(toka_node *property, char buffer[256], uint32_t op);

// ---- iSCSIPhysicalHBA/Network/NICConfiguration ------------------------------------------------------
uint32_t handle_iSCSIPhysicalHBA_Network_NICConfiguration_MACAddress(toka_node *property, char buffer[256],
                                                                     uint32_t op);
uint32_t handle_iSCSIPhysicalHBA_Network_NICConfiguration_PermanentMACAddress(toka_node *property,
                                                                              char buffer[256], uint32_t op);

// ---- iSCSIPhysicalHBA/LogicalHBA/iSCSIQoS -----------------------------------------------------------
uint32_t handle_iscsi_bandwidth_softcap(toka_node *property, char buffer[256], uint32_t op);

// ---- PortDiscoveryAndConfiguration --------------------------------------------------------------------
uint32_t handle_flow_control_properties(toka_node *property, char buffer[256], uint32_t op);

// ---- NICPhysicalHBA -----------------------------------------------------------------------------------
uint32_t group_NICPhysicalHBA(toka_node *group);
uint32_t handle_IsRoCEEnabled(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_nic_MTUSize(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_NICPhysicalHBA_MACAddress(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_NICPhysicalHBA_PermanentMACAddress(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_nic_bandwidth_softcap(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_NICPhysicalHBA_SRIOVState(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_VEPAState(toka_node *property, char buffer[256], uint32_t op);
uint32_t do_EraseNICConfiguration(toka_node *group, toka_node *action, char params[6][256]);

// ---- NICPhysicalHBA/NetworkBootConfiguration ----------------------------------------------------------
uint32_t handle_VolatileMACAddress(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_vlan_properties(toka_node *property, char buffer[256], uint32_t op);
uint32_t do_SetNetworkBoot(toka_node *group, toka_node *action, char params[6][256]);
uint32_t do_NICPhysicalHBA_NetworkBootConfiguration_ConfigureVLAN(toka_node *group, toka_node *action,
                                                                  char params[6][256]);

// ---- NICPhysicalHBA/CIM -------------------------------------------------------------------------------
uint32_t handle_ProtocolIfType(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_LinkTechnology(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_Quilmar_NICPhysicalHBA_CIM_Capabilities(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_EnabledCapabilities(toka_node *property, char buffer[256], uint32_t op);

// ---- NICLogicalHBA ------------------------------------------------------------------------------------
uint32_t handle_niclogicalhba_macaddress(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_niclogicalhba_vlanid(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_LinkStatus(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_niclogicalhba_txrate(toka_node *property, char buffer[256], uint32_t op);

// ---- start-up fills -----------------------------------------------------------------------------------
// What enumeration publishes on each physical function beyond the controller attributes, the
// per-adapter steps of start-up (profiles, link configurations, NC-SI, OEM data, personalities,
// diagnostics, additional attributes) and the port groups' counters.
extern "C" {

// Per physical function, during enumeration.
uint32_t TOKA_update_vpd_data(toka_node *function, uint32_t qm_port_number, uint32_t transport);
uint32_t TOKA_update_fd_mac(uint32_t qm_port_number, toka_node *function, uint32_t protocol);

// Per adapter, in the order start-up runs them.
uint32_t TOKA_list_available_profiles(toka_node *adapter);
uint32_t TOKA_get_active_profiles(toka_node *adapter);
uint32_t TOKA_get_configured_profiles(toka_node *adapter);
uint32_t TOKA_get_link_reconfig_details(toka_node *adapter, uint32_t ids_only);
uint32_t TOKA_get_ncsi_attributes(uint32_t qm_port_number, uint32_t phba_port, toka_node *ncsi,
                                  toka_node *asking, uint32_t domain, uint32_t create);
uint32_t TOKA_update_oem_props(toka_node *adapter);
uint32_t TOKA_update_available_personalities(toka_node *adapter);
uint32_t TOKA_update_current_personality(toka_node *adapter);
uint32_t TOKA_update_diagnostics_prop(toka_node *adapter);
uint32_t TOKA_update_cntr_additional_attribs(toka_node *adapter);

// Per port group, while the port groups are built.
uint32_t TOKA_update_is_clear_counter(uint32_t qm_port_number, toka_node *port_group);

}  // extern "C"
