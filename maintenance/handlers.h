// Handlers of the maintenance subsystem, grouped by the part of the tree that binds them: firmware
// update, core dumps, firmware traces, the event log, failure-analysis data and the host-to-DDR DMA test
// of the adapter, and the PCI configuration dumps of the iSCSI and NIC functions. Last, the adapter's
// start-up loads.
#pragma once

#include <cstdint>

#include "engine/node.h"

// ---- Quilmar ----------------------------------------------------------------------------------------
uint32_t do_RetrieveTrivantaCoreDump(toka_node *group, toka_node *action, char params[6][256]);
uint32_t do_RetrieveFwCliData(toka_node *group, toka_node *action, char params[6][256]);
uint32_t do_UpgradeFlashROM(toka_node *group, toka_node *action, char params[6][256]);

// ---- ExtFATData and its trace modules ---------------------------------------------------------------
uint32_t do_RetrieveARMLog(toka_node *group, toka_node *action, char params[6][256]);
uint32_t do_EnableLoggingOnAllModules(toka_node *group, toka_node *action, char params[6][256]);
uint32_t do_DisableLoggingOnAllModules(toka_node *group, toka_node *action, char params[6][256]);
uint32_t do_SetDefaultLoggingConfiguration(toka_node *group, toka_node *action, char params[6][256]);
uint32_t handle_current_mode_properties(toka_node *property, char buffer[256], uint32_t op);

// ---- EventLog ---------------------------------------------------------------------------------------
uint32_t do_RefreshEventLog(toka_node *group, toka_node *action, char params[6][256]);
uint32_t do_ClearEventLog(toka_node *group, toka_node *action, char params[6][256]);

// ---- FATData ----------------------------------------------------------------------------------------
uint32_t handle_FATDataValid(toka_node *property, char buffer[256], uint32_t op);
uint32_t do_RetrieveFATData(toka_node *group, toka_node *action, char params[6][256]);
uint32_t do_ClearFATData(toka_node *group, toka_node *action, char params[6][256]);

// ---- Diagnostics ------------------------------------------------------------------------------------
uint32_t do_HostToDDRDMATest(toka_node *group, toka_node *action, char params[6][256]);

// ---- iSCSIPhysicalHBA/PCI ---------------------------------------------------------------------------
uint32_t do_DumpiSCSIPCIConfigRegion(toka_node *group, toka_node *action, char params[6][256]);

// ---- NICPhysicalHBA/PCI -----------------------------------------------------------------------------
uint32_t do_DumpNICPCIConfigRegion(toka_node *group, toka_node *action, char params[6][256]);

// ---- start-up loads: the adapter's firmware event log and its trace modules -------------------------
extern "C" {
// Replaces the adapter's EventLog entries with the firmware's; addressed through the given function.
uint32_t get_eventlog_entries(uint32_t qm_port_number, uint32_t domain, uint32_t port, toka_node *adapter);
uint32_t TOKA_extfat_modules(toka_node *adapter);
}
