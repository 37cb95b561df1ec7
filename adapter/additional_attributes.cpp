// The additional controller attributes (cntr_additional_attribs): boot and option ROM versions, the PHY
// firmware, and the IPL file name, read for every adapter at the end of start-up and again on every
// read on Vondrel, whose firmware may change them without a restart.
#include <cstdio>

#include "adapter/handlers.h"
#include "adapter/ipl_prefixes.h"
#include "adapter/startup.h"
#include "backend/addressing.h"
#include "backend/toolkit.h"
#include "backend/tree_helpers.h"
#include "engine/log.h"
#include "firmware/cntr_additional_attribs.h"
#include "firmware/codec.h"
#include "firmware/pci_ids.h"
#include "firmware/wrappers.h"

namespace {

using toka::codec::View;

using namespace toka::cntr_additional_attribs;

constexpr const char *kVersionProperties[] = {"FCoEUniversalVersion", "FCoEx86BIOSVersion", "FCoEEFIVersion",
                                              "FCoEFCODEVersion",     "UEFIBIOSVersion",    "UEFINICVersion",
                                              "UEFIFCODEVersion",     "UEFISCSIVersion"};

// The IPL file name built from the number: the prefix row of the generation's range and the suffix in
// upper-case hexadecimal; "N/A" for a number outside the range.
void ipl_name_from_number(uint32_t qm_type, uint16_t number, uint8_t suffix, char out[TOKA_VALUE_LEN]) {
    size_t row = 0;
    if (qm_type == toka::pci::kQmTypeQM3 && number >= 1 && number <= 113) row = number;
    if (qm_type == toka::pci::kQmTypeFerrox && number >= 256 && number <= 293) row = number - 142u;
    if (row == 0 || row >= toka::adapter::kIplPrefixRows) {
        toka::backend::copy_value(out, "N/A");
        return;
    }
    snprintf(out, TOKA_VALUE_LEN, "%s%X", toka::adapter::kIplPrefixes[row], suffix);
}

}  // namespace

extern "C" uint32_t TOKA_update_cntr_additional_attribs(toka_node *adapter) {
    using namespace toka;
    if (adapter == nullptr) return 1;
    const uint32_t type = get_qm_type(adapter);
    if (type == pci::kQmTypeUnknown) {
        pdebug(LOG_BACKEND, 3, "%s:failed to get the controller type\n", __func__);
        return 1;
    }
    backend::Address a;
    if (!backend::first_function_address(adapter, &a)) return 1;
    fw::cntr_additional_attribs record{};
    // The adapter's own record: domain and physical port 0 whatever the first function's.
    const uint32_t status = ioctl_get_cnt_additional_attribs(a.qm_port_number, record, 0, 0, a.transport);
    if (status != 0) {
        pdebug(LOG_BACKEND, 3, "%s:ioctl_get_cnt_additional_attribs failed with status = %u\n", __func__,
               status);
        return status;
    }
    View r = record.view();
    uint32_t failed = 0;
    char text[TOKA_VALUE_LEN];
    for (size_t i = 0; i < 8; ++i) {
        r.get_text(kVersions + kVersionWidth * i, kVersionWidth, text, sizeof text);
        failed |= set_prop_val(adapter, kVersionProperties[i], "%s", text);
    }
    char phy[TOKA_VALUE_LEN], configuration[TOKA_VALUE_LEN];
    r.get_text(kPhyVersion, kPhyConfigurationId - kPhyVersion, phy, sizeof phy);
    r.get_text(kPhyConfigurationId, kPhyConfigurationWidth, configuration, sizeof configuration);
    if (type == pci::kQmTypeVondrel || phy[0] == '\0') {
        failed |= set_prop_val(adapter, "PHYFirmwareVersion", "N/A");
        failed |= set_prop_val(adapter, "PHYConfigurationId", "N/A");
    } else {
        failed |= set_prop_val(adapter, "PHYFirmwareVersion", "%s", phy);
        failed |= set_prop_val(adapter, "PHYConfigurationId", "0x%s", configuration);
    }
    r.get_text(kIplName, kIplNameWidth, text, sizeof text);
    if (text[0] == '\0') ipl_name_from_number(type, r.u16(kIplNumber), r.u8(kIplSuffix), text);
    failed |= set_prop_val(adapter, "IPLFileName", "%s", text);
    return failed != 0 ? 1 : 0;
}

uint32_t handle_qm_controller_additional_properties(toka_node *property, char buffer[TOKA_VALUE_LEN],
                                                    uint32_t) {
    using namespace toka;
    if (property == nullptr || property->parent == nullptr) return 1;
    toka_node *adapter = property->parent;
    const uint32_t type = get_qm_type(adapter);
    if (type == pci::kQmTypeUnknown) return 1;
    if (type == pci::kQmTypeVondrel && TOKA_update_cntr_additional_attribs(adapter) != 0) return 1;
    return backend::copy_stored(property, buffer);
}
