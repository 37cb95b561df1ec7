/*
 * Compares an adapter generation with two constants; any other value gives false.
 */
#include "iscsi/net_support.h"

#include "firmware/pci_ids.h"

namespace toka::iscsi {

bool is_qm2_or_qm3(uint32_t generation) {
    return generation == pci::kQmTypeQM2 || generation == pci::kQmTypeQM3;
}

}  // namespace toka::iscsi
