// The core-dump register templates of every ASIC type and the test table, as the build made them from
// the data files in maintenance/coredump_templates/.
#pragma once

#include <cstdint>

#include "maintenance/coredump_template_row.h"

namespace toka::maintenance {

// The table of an ASIC type (2 QM2, 3 QM3, 5 Ferrox, 6 pyx), or the test table; NULL for another type.
const TemplateTable *template_table(uint32_t asic_type, bool test);

}  // namespace toka::maintenance
