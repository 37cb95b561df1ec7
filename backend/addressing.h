// Node addressing and the back-end records of groups.
//
// Every handler addresses its firmware command by four values it derives from the node it runs on: the
// device index (qm_port_number), the logical HBA (domainid), the physical port (phba_port) and the
// transport. Groups that stand for firmware objects carry a back-end record, the nhandle, which the back
// end allocates, hangs on the group and releases before the group goes.
#pragma once

#include <cstdint>

#include "engine/node.h"
#include "toka/services.h"
#include "toka/toka.h"

// A group that holds a record, with the tag and serial it had then: whether it still stands is told
// from its hierarchy's table without reading a record that may be gone.
struct nhandle_holder {
    toka_node *group;
    int32_t tag;
    uint32_t serial;
};

// The back-end record of a group. The four words are what handlers read; the owner is the group that
// releases the record. A port group hangs its physical function's record on itself without owning it.
struct nhandle {
    uint32_t qm_port_number;  // 1-based device index; 0 in records that carry none
    uint32_t fw_handle;       // interface id, session handle or connection id; 0 on a physical function
    uint32_t spare;
    uint32_t isid;  // the ISID number of a session
    toka_node *owner;
    uint32_t sharers;  // groups other than the owner that hold the record
    // Kept by the functions below: every record stands on one list, so that the records of a whole
    // tree are released without walking it. `sharer` is the one sharing group while `sharer_known`.
    bool sharer_known;
    nhandle_holder owned_by;
    nhandle_holder sharer;
    nhandle *prev;
    nhandle *next;
};

// Set once the virtual-function probe was refused: the library runs on an SR-IOV virtual function.
// Never cleared, not even by a rebuild of the tree.
extern "C" uint8_t vm_flag;

// ---- records ------------------------------------------------------------------------------------
// The group's record, or NULL for a node that is not a group or carries none.
nhandle *toka_nhandle_of(const toka_node *group);
// Allocates a record with the four words, owned by the group, and hangs it on the group. NULL (nothing
// changed) when the node is not a group, already carries a record or the allocation fails.
nhandle *toka_attach_nhandle(toka_node *group, uint32_t qm_port_number, uint32_t fw_handle = 0,
                             uint32_t spare = 0, uint32_t isid = 0);
// Hangs another group's record on this group too, without handing over its ownership.
bool toka_share_nhandle(toka_node *group, nhandle *record);
// Releases every record owned by a group of the subtree (the group itself included) and takes every
// record off the subtree's groups, so that no group is left pointing at a released record. Records the
// subtree only shares stay with their owners. Returns the number of records released.
uint32_t toka_release_nhandles(toka_node *subtree);

extern "C" {

// ---- addressing -----------------------------------------------------------------------------------
// The device index of the nearest enclosing group (the node itself first) whose record carries one;
// -1 when ROOT is reached.
int32_t get_port_number(toka_node *node);
// The instance number of the enclosing adapter group; 0 when ROOT is reached.
int32_t get_qm_instance(toka_node *node);
// The PortNumber of the enclosing physical function or port group, read through its handler; 0 when
// ROOT is reached. A text that is not a decimal number gives its leading digits.
int32_t get_phba_port_number(toka_node *node);
// The instance number of the enclosing LogicalHBA; 0 when ROOT is reached.
int32_t get_domain_id(toka_node *node);

// ---- transport map and protocol masks ----------------------------------------------------------------
// 1 (iSCSI port device) when the port has an iSCSI function, else 2 (NIC device) when it has a NIC
// function, else 4. An adapter or port outside the map has no function: 4.
uint32_t get_port_bitmap(int32_t adapter, int32_t port);
// Builds the map from the tree after enumeration.
void set_port_bitmap(void);
// ORs bit 0 (protocol 1, iSCSI), bit 1 (2, NIC) or bit 2 (3) into the adapter's protocol mask.
void set_protocol(int32_t adapter, uint32_t protocol);
// The adapter's physical function on the port named by the text: its lowest iSCSI function with that
// PortNumber, else its lowest NIC function; NULL when none (or a PortNumber cannot be read).
toka_node *get_valid_phba(toka_node *adapter, const char *port);
// The ASIC generation (qm_type) of the adapter from the DeviceID of its first physical function; 1 with
// status 163 when it cannot be determined.
uint32_t get_qm_type(toka_node *adapter);

// ---- adapter queries ----------------------------------------------------------------------------------
// Marks the adapter as configured by the library (signature word 3).
uint32_t TOKA_set_config_signature(uint32_t qm_port_number, int32_t adapter);
// 1 when the adapter's active firmware is newer than 3.102.148.0 or its version cannot be read, else 0.
uint32_t is_ncsi_required(toka_node *adapter);

}  // extern "C"

namespace toka::backend {
// The ASIC generation of a PCI device id text ("0x0b40" or "b40"): false when the text is no complete
// non-negative hexadecimal number.
bool device_id_generation(const char *text, uint32_t *qm_type);
// Whether a node is a group of this name (compared without regard to case).
bool is_group_named(const toka_node *node, const char *name);
}  // namespace toka::backend
