// The extended timeout of a target's sessions: read from the first session, written to each, and the
// adapter's default for targets without sessions.
#pragma once

#include <cstdint>

#include "engine/node.h"

extern "C" {

// Stores the first Session's extended timeout as the Target's ETO: 0 or a status (31, 86).
uint32_t get_eto_prop(uint32_t port, uint32_t domain, uint32_t phba, toka_node *target);
// Writes the timeout to one session, then refreshes ETO from the first: 0 or a status (31, 86, 87).
uint32_t set_eto_prop(uint32_t port, uint32_t domain, uint32_t phba, toka_node *target, const char *timeout,
                      uint32_t session_handle);
// The adapter's default extended timeout as the ETO of every Target of the logical HBA without
// sessions: 0 or 1.
uint32_t refresh_eto(toka_node *lhba, uint32_t domain, uint32_t phba);

}  // extern "C"
