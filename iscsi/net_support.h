// The adapter generations the iSCSI subsystem treats apart.
#pragma once

#include <cstdint>

namespace toka::iscsi {

// QM2 and QM3 have no IPv6 and no flash regions.
bool is_qm2_or_qm3(uint32_t generation);

}  // namespace toka::iscsi
