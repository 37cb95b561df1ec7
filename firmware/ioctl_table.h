// The firmware commands of the library: one row per command wrapper.
//
// Columns: wrapper name, opcode, firmware subsystem, shape, payload length in bytes, record, copy-back
// flag, transport, header version.
//   shape      FIXED    payload of the listed length, generated entry point
//              SIZED    payload length given by the caller, generated entry point
//              SIZEQ    size query with a probe of the listed length, generated entry point
//              SPECIAL  entry point written by hand around the row (arguments differ from the pattern)
//              DIRECT   issued on a buffer that holds the request header, written by hand
//   record     the type (toka::fw, firmware/records.h) of the fixed record the command carries, of the
//              listed length: the wrapper takes nothing else, so a record of another size does not
//              compile. Commands that share a record name the same type; none: the record is sized by
//              the caller or laid out by the hand-written entry point
//   copy-back  0 none, 1 read, 2 write, 3 request and reply in one record: any non-zero value copies the
//              firmware's reply over the caller's record, whatever the firmware status
//   transport  CALLER the caller passes it; ADAPTER the caller passes the adapter index and the adapter's
//              protocol mask decides; ISCSI always the iSCSI port device; NIC always the NIC device
//   version    1: the request header carries version 1 for this command
#pragma once

// clang-format off
#define TOKA_IOCTL_COMMANDS(X) \
    X(ioctl_qos_get, 0x1B, 1, FIXED, 32, qos_query, 2, CALLER, 0) \
    X(ioctl_qos_set, 0x1C, 1, FIXED, 36, qos_settings, 2, CALLER, 0) \
    X(ioctl_common_write_object_v1, 0xAC, 1, SIZED, 0, none, 2, CALLER, 1) \
    X(ioctl_common_read_object_v1, 0xAB, 1, SIZED, 0, none, 1, CALLER, 1) \
    X(ioctl_common_read_object_version1, 0xAB, 1, SIZED, 0, none, 1, CALLER, 1) \
    X(ioctl_common_write_object_version1, 0xAC, 1, SIZED, 0, none, 2, CALLER, 1) \
    X(ioctl_get_config_sign, 0x4E, 1, SPECIAL, 132, config_signature, 1, ISCSI, 0) \
    X(ioctl_set_config_sign, 0x4F, 1, SPECIAL, 132, config_signature, 2, ISCSI, 0) \
    X(ioctl_get_node_params, 0x1E, 2, FIXED, 760, node_params, 1, ISCSI, 0) \
    X(ioctl_get_SsnAttr_params, 0x30, 6, SIZED, 0, none, 1, ISCSI, 0) \
    X(ioctl_get_NIC_params, 0x07, 2, SIZED, 0, none, 1, ISCSI, 0) \
    X(ioctl_get_link_status_v1, 0x05, 1, FIXED, 12, link_status, 1, CALLER, 1) \
    X(ioctl_get_NIC_link_params, 0x05, 1, FIXED, 12, link_status, 1, CALLER, 0) \
    X(ioctl_get_link_speed, 0x86, 1, FIXED, 4, link_speed, 1, CALLER, 0) \
    X(ioctl_get_default_gateway, 0x16, 2, FIXED, 24, default_gateway_query, 1, ISCSI, 0) \
    X(ioctl_get_phy_details, 0x66, 1, FIXED, 24, phy_details, 1, CALLER, 0) \
    X(ioctl_set_default_gateway, 0x17, 2, FIXED, 28, default_gateway_params, 2, ISCSI, 0) \
    X(ioctl_config_dhcp, 0x11, 2, FIXED, 16, dhcp_params, 2, ISCSI, 0) \
    X(ioctl_release_dhcp, 0x12, 2, FIXED, 8, dhcp_release, 2, ISCSI, 0) \
    X(ioctl_modify_ip_entry, 0x15, 2, SIZED, 0, none, 3, ISCSI, 0) \
    X(ioctl_get_if_info_params_v1, 0x19, 2, SIZED, 0, none, 1, ISCSI, 1) \
    X(ioctl_get_if_info_params, 0x19, 2, SIZED, 0, none, 1, ISCSI, 0) \
    X(ioctl_get_all_if_id, 0x18, 2, SIZED, 0, none, 1, ISCSI, 0) \
    X(ioctl_set_vlan_params, 0x0E, 2, FIXED, 8, vlan_params, 2, ISCSI, 0) \
    X(ioctl_set_factory_profile_config, 0xA9, 1, FIXED, 4, factory_profile, 2, CALLER, 0) \
    X(ioctl_set_factory_profile_config_v1, 0xA9, 1, FIXED, 4, factory_profile, 2, CALLER, 1) \
    X(ioctl_erase_ROM, 0x07, 1, FIXED, 20, erase_request, 2, CALLER, 0) \
    X(ioctl_get_login_params, 0x2F, 6, FIXED, 520, login_stats, 1, ISCSI, 0) \
    X(ioctl_get_intr_inst_params, 0x2E, 6, FIXED, 264, initiator_stats, 1, ISCSI, 0) \
    X(ioctl_logout_target, 0x18, 6, FIXED, 4, session_handle, 3, ISCSI, 0) \
    X(ioctl_login_target, 0x17, 6, FIXED, 1420, target_params, 3, ISCSI, 0) \
    X(ioctl_Fetch_ARP_Table, 0x08, 2, SIZED, 0, none, 1, ISCSI, 0) \
    X(ioctl_set_extfat_capabilites, 0x7E, 1, SIZED, 0, none, 2, ADAPTER, 0) \
    X(ioctl_get_extfat_capabilites, 0x7D, 1, SIZED, 0, none, 1, ADAPTER, 0) \
    X(ioctl_configure_extfat_snapshot, 0x7F, 1, FIXED, 4, extfat_snapshot, 2, ADAPTER, 0) \
    X(ioctl_retrieve_extfat_snapshot, 0x80, 1, SIZED, 0, none, 1, ADAPTER, 0) \
    X(ioctl_read_extfat_string_table, 0x82, 1, SIZED, 0, none, 1, ADAPTER, 0) \
    X(ioctl_Fetch_Route_Table, 0x0A, 2, SIZED, 0, none, 1, ISCSI, 0) \
    X(ioctl_Save_Arp_Table, 0x09, 2, FIXED, 48, arp_entry, 2, ISCSI, 0) \
    X(ioctl_Save_Route_Table, 0x0B, 2, FIXED, 72, route_entry, 2, ISCSI, 0) \
    X(ioctl_get_a_session, 0x0E, 6, SIZED, 0, none, 1, ISCSI, 0) \
    X(ioctl_get_session_conf, 0x10, 6, SIZED, 0, none, 1, ISCSI, 0) \
    X(ioctl_set_session_conf, 0x11, 6, FIXED, 280, session_config, 2, ISCSI, 0) \
    X(ioctl_save_initiator_name_params, 0x07, 6, FIXED, 260, initiator_name_params, 2, ISCSI, 0) \
    X(ioctl_fetch_initiator_name_params, 0x06, 6, FIXED, 260, initiator_name_params, 1, ISCSI, 0) \
    X(ioctl_fetch_controller_attribs, 0x20, 1, FIXED, 540, cntr_attribs, 1, CALLER, 0) \
    X(ioctl_start_management_service, 0x58, 1, FIXED, 0, no_payload, 1, CALLER, 0) \
    X(ioctl_retrieve_fat, 0x44, 1, SPECIAL, 20, none, 1, ADAPTER, 0) \
    X(ioctl_clear_fat, 0x44, 1, FIXED, 20, fat_request, 2, ADAPTER, 0) \
    X(ioctl_get_reset_needed, 0x54, 1, FIXED, 4, reset_needed, 1, ADAPTER, 0) \
    X(ioctl_read_pci_conf, 0x48, 1, FIXED, 264, pci_config, 1, CALLER, 0) \
    X(ioctl_set_boot_config, 0x43, 1, FIXED, 8, set_boot_config, 2, CALLER, 0) \
    X(ioctl_get_pci_func_mapping, 0x53, 1, FIXED, 68, pci_func_mapping, 1, CALLER, 0) \
    X(ioctl_get_boot_config, 0x42, 1, FIXED, 8, get_boot_config, 1, CALLER, 0) \
    X(ioctl_get_mac_query, 0x01, 1, FIXED, 72, mac_query, 1, CALLER, 0) \
    X(ioctl_get_macaddress_list, 0x93, 1, SPECIAL, 532, mac_list, 1, CALLER, 0) \
    X(ioctl_get_mac_list, 0x93, 1, FIXED, 532, mac_list, 1, CALLER, 0) \
    X(ioctl_get_vnic_function_stats, 0x40, 1, FIXED, 24, vnic_stats, 1, CALLER, 0) \
    X(ioctl_get_vnic_function_name, 0x78, 1, FIXED, 92, vnic_name, 1, CALLER, 0) \
    X(ioctl_read_fruvpd_data, 0x03, 19, SIZED, 0, none, 1, CALLER, 0) \
    X(ioctl_get_vpd_data, 0x5B, 1, SIZED, 0, none, 1, CALLER, 0) \
    X(ioctl_get_vondrel_vpd_data, 0x5B, 1, SIZED, 0, none, 1, CALLER, 1) \
    X(ioctl_get_qm_conf, 0x51, 1, SIZED, 0, none, 1, ADAPTER, 0) \
    X(ioctl_get_common_profile_config, 0xA4, 1, SIZED, 0, none, 1, ADAPTER, 0) \
    X(ioctl_get_qm_conf_V1, 0x51, 1, SIZED, 0, none, 1, CALLER, 1) \
    X(ioctl_set_qm_conf_V1, 0x52, 1, SIZED, 0, none, 2, CALLER, 1) \
    X(ioctl_set_qm_conf, 0x52, 1, SIZED, 0, none, 2, ADAPTER, 0) \
    X(ioctl_get_ncsi_attributes, 0x56, 1, FIXED, 72, ncsi_attributes, 1, ADAPTER, 0) \
    X(ioctl_set_ncsi_attributes, 0x57, 1, FIXED, 32, ncsi_settings, 2, ADAPTER, 0) \
    X(ioctl_get_beacon_state, 0x46, 1, FIXED, 4, beacon_state, 1, CALLER, 0) \
    X(ioctl_set_port_speed, 0x39, 1, FIXED, 8, port_speed, 2, CALLER, 1) \
    X(ioctl_set_beacon_state, 0x45, 1, FIXED, 4, beacon_settings, 2, CALLER, 0) \
    X(ioctl_get_tx_throttel, 0x85, 1, FIXED, 4, tx_throttle, 1, CALLER, 0) \
    X(ioctl_set_tx_throttel, 0x84, 1, FIXED, 4, tx_throttle, 2, CALLER, 0) \
    X(ioctl_get_nvp_value, 0x0C, 18, FIXED, 4, nvp_query, 1, CALLER, 0) \
    X(ioctl_set_nvp_value, 0x0A, 18, FIXED, 8, nvp_value, 2, CALLER, 0) \
    X(ioctl_get_port_state, 0x47, 1, FIXED, 4, port_state, 1, CALLER, 0) \
    X(ioctl_vondrel_get_port_state, 0x47, 1, FIXED, 4, port_state, 1, CALLER, 1) \
    X(ioctl_vondrel_set_port_state, 0x3E, 1, FIXED, 4, port_state, 2, CALLER, 1) \
    X(ioctl_set_port_state, 0x3E, 1, FIXED, 4, port_state, 2, CALLER, 0) \
    X(ioctl_get_oem_params, 0x4C, 1, FIXED, 44, oem_params, 1, ADAPTER, 0) \
    X(ioctl_get_baseT_stats, 0x08, 18, FIXED, 84, baseT_stats, 1, CALLER, 0) \
    X(ioctl_get_baseT_stats_v1, 0x08, 18, FIXED, 112, baseT_stats_v1, 1, CALLER, 1) \
    X(ioctl_run_tdr_test, 0x0B, 18, FIXED, 24, tdr_params, 2, CALLER, 0) \
    X(ioctl_run_selftest, 0x09, 18, FIXED, 555, selftest_params, 2, CALLER, 0) \
    X(ioctl_get_port_name, 0x4D, 1, FIXED, 4, port_name, 1, CALLER, 0) \
    X(ioctl_get_port_name_v1, 0x4D, 1, FIXED, 4, port_name, 1, CALLER, 1) \
    X(ioctl_vondrel_read_trans_recv, 0x49, 1, FIXED, 264, trans_recv_params, 1, CALLER, 0) \
    X(ioctl_get_loopbackmode, 0x14, 11, FIXED, 4, getloopbackmodeparams, 1, CALLER, 0) \
    X(ioctl_set_loopbackmode, 0x13, 11, FIXED, 4, getloopbackmodeparams, 2, CALLER, 0) \
    X(ioctl_loop_back_test, 0x12, 11, FIXED, 28, loop_back_params, 3, CALLER, 0) \
    X(ioctl_ddr_dma_test, 0x11, 11, FIXED, 8208, dma_test, 3, ADAPTER, 0) \
    X(ioctl_get_lldp_params, 0x01, 15, FIXED, 1576, LLDP_GET_LLDP_CFG_PARAMS, 1, CALLER, 0) \
    X(ioctl_set_lldp_params, 0x02, 15, FIXED, 8, LLDP_SET_LLDP_CFG_PARAMS, 2, CALLER, 0) \
    X(ioctl_get_lldp_stats, 0x03, 15, FIXED, 48, lldp_stats, 1, CALLER, 0) \
    X(ioctl_get_dcbx_mib_params, 0x03, 16, FIXED, 108, dcbx_mib_params, 1, CALLER, 0) \
    X(ioctl_vondrel_get_dcbx_mib_params, 0x03, 16, FIXED, 60, vondrel_dcbx_mib_params, 1, CALLER, 0) \
    X(ioctl_get_dcbx_cfg_params, 0x01, 16, FIXED, 312, get_dcbx_cfg_params, 1, CALLER, 0) \
    X(ioctl_get_opg_params, 0x6C, 1, SIZED, 0, none, 1, CALLER, 0) \
    X(ioctl_set_dcbx_cfg_params, 0x02, 16, FIXED, 312, set_dcbx_cfg_params, 2, CALLER, 0) \
    X(ioctl_get_dcbx_cfg_params_v1, 0x01, 16, FIXED, 368, get_dcbx_cfg_params_v1, 1, CALLER, 1) \
    X(ioctl_set_dcbx_cfg_params_v1, 0x02, 16, FIXED, 368, set_dcbx_cfg_params_v1, 2, CALLER, 1) \
    X(ioctl_set_dcbx_mode, 0x05, 16, FIXED, 4, dcbx_mode_params, 2, CALLER, 0) \
    X(ioctl_get_dcbx_mode, 0x04, 16, FIXED, 4, dcbx_mode_params, 1, CALLER, 0) \
    X(ioctl_ping, 0x06, 2, FIXED, 24, ping_params, 1, ISCSI, 0) \
    X(ioctl_get_all_tgt_id, 0x1E, 6, SIZED, 0, none, 3, ISCSI, 0) \
    X(ioctl_get_a_target, 0x20, 6, SIZED, 0, none, 1, ISCSI, 0) \
    X(ioctl_get_activesessionid, 0x1D, 6, SIZED, 0, none, 3, ISCSI, 0) \
    X(ioctl_sendtargets, 0x21, 6, SIZED, 0, none, 3, ISCSI, 0) \
    X(ioctl_sendtargets_info, 0x22, 6, SIZED, 0, none, 3, ISCSI, 0) \
    X(ioctl_add_persistent_target, 0x1B, 6, FIXED, 1420, target_params, 3, ISCSI, 0) \
    X(ioctl_del_persistent_target, 0x1C, 6, FIXED, 480, persistent_target_delete, 3, ISCSI, 0) \
    X(ioctl_set_discoveryparams, 0x1D, 2, FIXED, 888, discovery_params, 3, ISCSI, 0) \
    X(ioctl_get_discoveryparams, 0x1C, 2, FIXED, 888, discovery_params, 3, ISCSI, 0) \
    X(ioctl_scsi_passthru, 0x3B, 6, SIZED, 0, none, 1, ISCSI, 0) \
    X(ioctl_get_eventlog_entries, 0x3F, 2, SIZED, 0, none, 1, ADAPTER, 0) \
    X(ioctl_clear_event_log, 0x3E, 2, SPECIAL, 16, none, 2, ADAPTER, 0) \
    X(ioctl_get_cnt_additional_attribs, 0x79, 1, FIXED, 612, cntr_additional_attribs, 1, CALLER, 0) \
    X(ioctl_get_coredump_props, 0x15, 11, FIXED, 20, coredump_props, 1, CALLER, 0) \
    X(ioctl_get_coredump_comp_props, 0x16, 11, FIXED, 8, coredump_comp_props, 1, CALLER, 0) \
    X(ioctl_get_coredump_seg_props, 0x17, 11, FIXED, 16, coredump_seg_props, 1, CALLER, 0) \
    X(ioctl_get_coredump_seg, 0x18, 11, SIZED, 0, none, 1, CALLER, 0) \
    X(ioctl_set_boot_target_params, 0x35, 6, FIXED, 528, boot_target_params, 2, ISCSI, 0) \
    X(ioctl_get_profile_list, 0xA6, 1, SIZED, 0, none, 1, ADAPTER, 0) \
    X(ioctl_get_profile_cap, 0xA1, 1, SIZED, 0, none, 1, ADAPTER, 1) \
    X(ioctl_get_active_profile, 0xA7, 1, FIXED, 4, active_profile, 1, ADAPTER, 0) \
    X(ioctl_set_active_profile, 0xA8, 1, FIXED, 4, active_profile, 2, ADAPTER, 0) \
    X(ioctl_get_profile_config, 0xA4, 1, SIZED, 0, none, 1, CALLER, 1) \
    X(ioctl_set_profile_config, 0xA5, 1, SIZED, 0, none, 2, CALLER, 1) \
    X(ioctl_get_hsw_config, 0x98, 1, FIXED, 16, hsw_config, 1, NIC, 0) \
    X(ioctl_set_hsw_config, 0x99, 1, FIXED, 20, hsw_config_set, 2, NIC, 0) \
    X(ioctl_get_fw_config, 0x3A, 1, FIXED, 156, fw_config, 1, CALLER, 0) \
    X(ioctl_ffv_params, 0x02, 19, FIXED, 36, ffv_params, 1, ADAPTER, 0) \
    X(ioctl_get_capabilities, 0x7B, 1, FIXED, 12, capabilities, 1, ADAPTER, 0) \
    X(ioctl_set_switch_type, 0x7C, 1, FIXED, 8, switch_type, 2, ADAPTER, 0) \
    X(ioctl_get_ari_settings, 0x5E, 1, FIXED, 4, ari_settings, 1, CALLER, 0) \
    X(ioctl_set_ari_settings, 0x5F, 1, FIXED, 4, ari_settings, 2, CALLER, 0) \
    X(ioctl_common_get_flow_control, 0x25, 1, SPECIAL, 4, none, 1, CALLER, 0) \
    X(ioctl_mgmt_flow_control, 0xCD, 1, SPECIAL, 8, none, 1, NIC, 0) \
    X(ioctl_get_oem_exec_cfg, 0x04, 21, FIXED, 48, oem_exec_cfg, 1, NIC, 0) \
    X(ioctl_set_oem_exec_cfg, 0x04, 21, FIXED, 48, oem_exec_cfg, 2, NIC, 0) \
    X(ioctl_get_link_reconfig, 0xC9, 1, SIZED, 0, none, 1, ADAPTER, 0) \
    X(ioctl_set_link_reconfig, 0xCA, 1, FIXED, 4, link_reconfig_request, 2, ADAPTER, 0) \
    X(ioctl_get_sessionconfig_size, 0x10, 6, SIZEQ, 276, session_config_probe, 0, ISCSI, 0) \
    X(ioctl_get_a_target_size, 0x20, 6, SIZEQ, 816, target_probe, 0, ISCSI, 0) \
    X(ioctl_get_activesessionidbuffersize, 0x1D, 6, SIZEQ, 12, active_session_probe, 0, ISCSI, 0) \
    X(ioctl_get_plogintgtidbuffersize, 0x3C, 6, SPECIAL, 40, none, 0, ISCSI, 0) \
    X(ioctl_get_eventlogbuffersize, 0x3F, 2, SIZEQ, 72, event_log_probe, 0, ADAPTER, 0) \
    X(ioctl_get_available_personalities, 0x71, 1, DIRECT, 512, none, 0, CALLER, 0) \
    X(ioctl_get_configured_personality, 0x72, 1, DIRECT, 0, none, 0, CALLER, 0) \
    X(ioctl_get_flash_component_details, 0x06, 1, DIRECT, 24, flash_component, 0, CALLER, 0) \
    X(ioctl_upgrade_flash, 0x07, 1, DIRECT, 32788, none, 0, CALLER, 0)
// clang-format on
