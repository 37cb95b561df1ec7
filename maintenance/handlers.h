// Handlers of the maintenance subsystem, grouped by the part of the tree that binds them: firmware
// update, core dumps and the firmware's command line on the adapter, its trace modules and ARM log, its
// event log, failure-analysis data and the host-to-DDR DMA test, and the PCI configuration dumps of the
// iSCSI and NIC functions. The adapter's start-up loads are in maintenance/startup.h.
#pragma once

#include <cstdint>

#include "engine/node.h"
#include "toka/toka.h"

// ---- Quilmar --------------------------------------------------------------------------------------
uint32_t do_RetrieveTrivantaCoreDump(toka_node *group, toka_node *action,
                                     char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);
uint32_t do_RetrieveFwCliData(toka_node *group, toka_node *action,
                              char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);
uint32_t do_UpgradeFlashROM(toka_node *group, toka_node *action,
                            char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);

// ---- ExtFATData ------------------------------------------------------------------------------------
uint32_t do_RetrieveARMLog(toka_node *group, toka_node *action,
                           char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);
uint32_t do_EnableLoggingOnAllModules(toka_node *group, toka_node *action,
                                      char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);
uint32_t do_DisableLoggingOnAllModules(toka_node *group, toka_node *action,
                                       char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);
uint32_t do_SetDefaultLoggingConfiguration(toka_node *group, toka_node *action,
                                           char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);

// ---- ExtFATModule/ExtFATMode -----------------------------------------------------------------------
// PortMask, PCIFunctionMask and TraceLevel of one mode of a trace module.
uint32_t handle_current_mode_properties(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);

// ---- EventLog --------------------------------------------------------------------------------------
uint32_t do_RefreshEventLog(toka_node *group, toka_node *action,
                            char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);
uint32_t do_ClearEventLog(toka_node *group, toka_node *action, char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);

// ---- FATData ---------------------------------------------------------------------------------------
uint32_t handle_FATDataValid(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
uint32_t do_RetrieveFATData(toka_node *group, toka_node *action,
                            char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);
uint32_t do_ClearFATData(toka_node *group, toka_node *action, char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);

// ---- Diagnostics -----------------------------------------------------------------------------------
uint32_t do_HostToDDRDMATest(toka_node *group, toka_node *action,
                             char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);

// ---- iSCSIPhysicalHBA/PCI --------------------------------------------------------------------------
uint32_t do_DumpiSCSIPCIConfigRegion(toka_node *group, toka_node *action,
                                     char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);

// ---- NICPhysicalHBA/PCI ----------------------------------------------------------------------------
uint32_t do_DumpNICPCIConfigRegion(toka_node *group, toka_node *action,
                                   char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]);
