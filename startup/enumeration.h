// Adapter and function enumeration: the drivers list PCI functions (the iSCSI port devices and the NIC
// functions behind the NIC device); the tree is organised by adapter. Enumeration reads each function's
// controller attributes, places it under the adapter group it belongs to (or a new one), creates its
// physical-function group with its back-end record and has the attribute publishers fill it. The NIC
// enumeration also creates the virtual-function groups and runs the virtual-function probe.
#pragma once

#include <cstdint>

#include "engine/node.h"

// What adapter matching answers.
enum node_info_result : uint32_t {
    NODE_INFO_NEW_ADAPTER = 0,  // no existing adapter matches
    NODE_INFO_EXISTING = 1,     // the function belongs to the adapter whose number is in the text
    NODE_INFO_SKIP = 2,         // the function's identity cannot be formed (iSCSI functions)
};

extern "C" {

// Enumerate iSCSI functions 1..iscsi_valid_hba, then NIC functions 1..nic_valid_hba. Always 0.
uint32_t TOKA_enumerate_iscsi_functions(void);
uint32_t TOKA_enumerate_nic_functions(void);

// Adapter matching of function `index`: its identity (from the attributes, or for a NIC function whose
// attributes failed from the host's PCI location) compared with each adapter's. On a match the adapter's
// instance number goes into the text as "%d".
uint32_t TOKA_get_iscsi_node_info(uint32_t index, char instance[TOKA_VALUE_LEN], const uint8_t *attributes,
                                  uint32_t failed);
uint32_t TOKA_get_nic_node_info(uint32_t index, char instance[TOKA_VALUE_LEN], const uint8_t *attributes,
                                uint32_t failed);

// Reads the NIC function's number of SR-IOV virtual functions and, with create 1, makes that many
// NICLogicalHBA instances under the group. 0, or 1 when the query fails.
uint32_t TOKA_Get_VF_Info(uint32_t nic_index, int32_t *count, uint32_t create, toka_node *group);

// The NIC function's virtual functions: their count and, with create 1, their NICLogicalHBA groups. 0.
uint32_t TOKA_get_nic_logicalhba(toka_node *function, uint32_t index, int32_t *count, uint32_t create);

// Loads the adapter's event log through its first physical function. 0; 1 when the group is missing,
// its generation cannot be determined or it has no physical function.
uint32_t TOKA_get_all_eventlog(toka_node *adapter);

// The virtual-function probe for NIC function `index`: a command that an SR-IOV virtual function is
// refused. A refusal sets vm_flag. 0 when nothing was probed or the probe was accepted; 1 when a group
// is missing or a QM3 or Ferrox probe failed.
uint32_t TOKA_check_for_vm(uint32_t index, toka_node *function, toka_node *adapter);

}  // extern "C"

namespace toka::backend {
// Forgets which adapters' identities were read; start-up calls it before enumerating.
void reset_adapter_identities();
}  // namespace toka::backend
