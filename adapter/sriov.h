// SR-IOV state of a NIC function: read from the configured profile (QM3 and later), from the legacy
// list get_qm_conf_V1 (QM3 firmware without profile commands) or from the older profile list
// (Vondrel); written as a one-descriptor edit (QM3), a whole-profile rewrite (Ferrox and later) or a
// legacy list edit.
#pragma once

#include <cstdint>

#include "engine/node.h"

extern "C" {
uint32_t TOKA_get_SRIOVState(uint32_t qm_type, toka_node *function, uint32_t, uint32_t, uint32_t,
                             toka_node *adapter, const char *number, uint32_t config_type, toka_node *target);
uint32_t TOKA_set_SRIOVState(uint32_t qm_type, toka_node *function, uint32_t qm_port_number, uint32_t domain,
                             uint32_t phba_port, const char *value, toka_node *adapter);
uint32_t TOKA_set_zhi_sriov_state(toka_node *adapter, uint32_t pf_number, const char *value,
                                  uint32_t qm_port_number, uint32_t domain, uint32_t phba_port,
                                  uint32_t transport);
uint32_t TOKA_conf_sriov_state(toka_node *adapter, uint32_t pf_number, const char *value);
uint32_t TOKA_get_legacy_sriov_state(uint32_t qm_type, toka_node *function, uint32_t qm_port_number,
                                     uint32_t domain, uint32_t phba_port, toka_node *adapter);
uint32_t TOKA_set_legacy_sriov_state(uint32_t qm_type, toka_node *function, uint32_t qm_port_number,
                                     uint32_t domain, uint32_t phba_port, const char *value,
                                     toka_node *adapter);
}

namespace toka::adapter {
// Status 288: an operation sends its caller to the legacy records; it never reaches a client.
constexpr uint32_t kUseLegacy = 288;
}  // namespace toka::adapter
