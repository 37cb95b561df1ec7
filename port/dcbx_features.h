// The DCBX record codec as the handlers and actions call it: the group decoder and the one-property
// encoder, the operating-parameter query, the version-0 TLV update, and the application TLV instances.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/node.h"
#include "firmware/codec.h"
#include "toka/toka.h"

extern "C" {
// Reads the version-0 record of the group's kind and stores the texts of the group's properties.
// 0, the read's status (last status 101), or 1 when a property it must fill is missing.
uint32_t TOKA_get_feature_vars(uint32_t qm_port_number, uint32_t phba_port, uint32_t domainid,
                               toka_node *group, int32_t adapter);
// Applies one administrator property to a fresh copy of the version-0 administrator record and writes
// it: 0, 1 with status 6 for a malformed number, or the failing read's (101) or write's (102) status.
uint32_t TOKA_set_feature_vars(uint32_t qm_port_number, uint32_t phba_port, uint32_t domainid,
                               toka_node *property, const char *value, int32_t adapter);
// The operating-parameter query of the operational priority groups: stores "N/A" in the group's
// OperationalMode and sets op_flag for a descriptor in mode 0 or 2. 0, or 1 when the query fails.
uint32_t TOKA_get_operating_value(uint32_t qm_port_number, uint32_t domainid, uint32_t phba_port,
                                  toka_node *group, uint32_t *op_flag);
// Version-0 add (operation 1) or delete (0) of one administrator application TLV.
uint32_t TOKA_get_dcbx_cfg_v0(toka_node *group, toka_node *action,
                              char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN], toka_node *tlv_node,
                              uint32_t priority_bitmap, uint32_t oui, uint32_t transport, uint32_t operation);
}

namespace toka::port {

// The ApplicationTLV instances under a TLV setting group.
size_t tlv_instance_count(toka_node *setting);
// Fills entry `entry` of a write from AddApplicationTLV's parameters (selector #0, protocol id #1); false
// with status 6, the entry untouched, when they are no numbers the entry holds.
bool put_tlv(codec::View write, size_t entry, char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN], uint32_t oui,
             uint32_t priority_bitmap);
// Creates the administrator instance a successful add made, recording the action and its parameters as
// its creator, and stores its four texts. 0, or 1 when it cannot be made.
uint32_t add_tlv_instance(toka_node *setting, toka_node *action,
                          char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN], size_t entry, uint32_t oui,
                          uint32_t priority_bitmap);
// Deletes the setting's instances and makes one per valid entry of the record (no creator), each
// remembering its entry. 0, or 1 when an instance cannot be made.
uint32_t rebuild_tlv_instances(toka_node *setting, const uint8_t *record);

}  // namespace toka::port
