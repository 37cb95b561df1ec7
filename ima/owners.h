// The groups an id leads to: its logical HBA, its own login-options group and that group's
// Authentication, the Network group of a function, and a function's LogicalHBA0.
#pragma once

#include <cstdint>
#include <vector>

namespace ima {

// The LogicalHBA an LHBA, TARGET, STATIC_DISCOVERY_TARGET or DISCOVERY_ADDRESS id belongs to.
uint32_t logical_hba_of(uint32_t type, uint32_t tag, uint32_t *out);
// The id's own login-options group: InitiatorLoginOptions of a logical HBA, TargetLoginOptions of a
// target, SendTargetPortalLoginOptions of a discovery address.
uint32_t login_options_of(uint32_t type, uint32_t tag, uint32_t *out);
// The LogicalHBA a PHBA, LNP or PNP id stands for, or the LHBA id's own.
uint32_t lhba_for(uint32_t type, uint32_t tag, uint32_t *out);
// The Network group of a PHBA, LNP, PNP, NETWORK_PORTAL or LHBA id.
uint32_t network_of(uint32_t type, uint32_t tag, uint32_t *out);
// The Targets an LHBA id (every one of its own) or a TARGET id (the portal's own) covers.
uint32_t targets_covered(uint32_t type, uint32_t tag, std::vector<uint32_t> &out);
// The TargetPortals of every Target of a logical HBA, in target and portal order; with first_only, only
// the first of each target (a target whose last portal went has none).
uint32_t target_portals(uint32_t lhba, bool first_only, std::vector<uint32_t> &out);

}  // namespace ima
