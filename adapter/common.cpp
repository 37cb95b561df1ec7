#include "adapter/common.h"

#include "backend/addressing.h"
#include "backend/toolkit.h"
#include "firmware/pci_ids.h"

namespace toka::adapter {

bool has_profiles(uint32_t qm_type) {
    return qm_type != pci::kQmTypeQM2 && qm_type != pci::kQmTypeQM3 && qm_type != pci::kQmTypeVondrel &&
           qm_type != pci::kQmTypeUnknown;
}

bool function_property(toka_node *property, FunctionProperty *out) {
    out->function = backend::ancestor(property, 1);
    out->adapter = backend::ancestor(property, 2);
    if (out->adapter == nullptr) return false;
    out->qm_type = get_qm_type(out->adapter);
    return out->qm_type != pci::kQmTypeUnknown;
}

}  // namespace toka::adapter
