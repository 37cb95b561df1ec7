#include "adapter/common.h"

#include "firmware/pci_ids.h"

namespace toka::adapter {

bool has_profiles(uint32_t qm_type) {
    return qm_type != pci::kQmTypeQM2 && qm_type != pci::kQmTypeQM3 && qm_type != pci::kQmTypeVondrel &&
           qm_type != pci::kQmTypeUnknown;
}

}  // namespace toka::adapter
