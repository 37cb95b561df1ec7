// The extended timeout of a target's sessions: read from the first session, written to each, and the
// adapter's default for targets without sessions.
#pragma once

#include <cstddef>
#include <cstdint>

#include "backend/toolkit.h"
#include "engine/node.h"
#include "engine/status.h"

extern "C" {

// Stores the first Session's extended timeout as the Target's ETO: 0, 86 for a configuration shorter than
// its probe, or 1 (status 31, 16 or 86).
uint32_t get_eto_prop(uint32_t port, uint32_t domain, uint32_t phba, toka_node *target);
// Writes the timeout to one session, then refreshes ETO from the first: 0, the configuration read's
// failure as for get_eto_prop, or the write's status (87).
uint32_t set_eto_prop(uint32_t port, uint32_t domain, uint32_t phba, toka_node *target, const char *timeout,
                      uint32_t session_handle);
// The adapter's default extended timeout as the ETO of every Target of the logical HBA without
// sessions: 0 or 1.
uint32_t refresh_eto(toka_node *lhba, uint32_t domain, uint32_t phba);

}  // extern "C"

namespace toka::iscsi {
// The configuration of one session, read in its two steps into `config`: 0, or 1 with status 31 (the size
// cannot be read or is below min_size), 16, or 86 (the read). With `short_status` given, a size below
// min_size fails with that status and its code instead, as a failed read does for the extended timeout.
uint32_t read_session_config(uint32_t port, uint8_t domain, uint8_t phba, uint32_t handle, size_t min_size,
                             backend::FwBuffer &config, const status::Entry *short_status = nullptr);
}  // namespace toka::iscsi
