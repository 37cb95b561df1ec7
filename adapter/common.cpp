/*
 * Sorts adapters by whether they have profiles and resolves a property to its function and
 * adapter, treating an unknown generation as a failure throughout.
 */
#include "adapter/common.h"

#include "backend/addressing.h"
#include "backend/toolkit.h"
#include "engine/status.h"
#include "firmware/pci_ids.h"

namespace toka::adapter {

bool has_profiles(uint32_t qm_type) {
    return qm_type != pci::kQmTypeQM2 && qm_type != pci::kQmTypeQM3 && qm_type != pci::kQmTypeVondrel &&
           qm_type != pci::kQmTypeUnknown;
}

uint32_t refuse_without_profiles(uint32_t qm_type) {
    // Tested first because has_profiles is false for an unknown generation too, and status 259
    // would then replace the one get_qm_type set.
    if (qm_type == pci::kQmTypeUnknown) return 1;
    return has_profiles(qm_type) ? 0 : backend::fail(status::NotOnThisController);
}

bool function_property(toka_node *property, FunctionProperty *out) {
    out->function = backend::ancestor(property, 1);
    out->adapter = backend::ancestor(property, 2);
    if (out->adapter == nullptr) return false;
    out->qm_type = get_qm_type(out->adapter);
    return out->qm_type != pci::kQmTypeUnknown;
}

}  // namespace toka::adapter
