/*
 * Chooses the register template table for the component-1 segments of a core dump: a test request
 * overrides the ASIC type, and a type without a table gives null, which the caller must check.
 */
#include "maintenance/coredump_templates.h"

#include "firmware/pci_ids.h"
#include "maintenance/coredump_templates_data.h"

namespace toka::maintenance {

const TemplateTable *template_table(uint32_t asic_type, bool test) {
    if (test) return &templates::test_template;
    switch (asic_type) {
        case pci::kQmTypeQM2:
            return &templates::qm2_template;
        case pci::kQmTypeQM3:
            return &templates::qm3_template;
        case pci::kQmTypeFerrox:
            return &templates::frx_template;
        case pci::kQmTypePyx:
            return &templates::pyx_template;
        default:
            return nullptr;
    }
}

}  // namespace toka::maintenance
