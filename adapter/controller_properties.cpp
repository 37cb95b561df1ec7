// The adapter properties read again when a client asks: the firmware versions and state (on Vondrel,
// and the version on flash on every generation, since a flash update changes it without a restart),
// the on-die temperature and whether the controller is alive.
#include <strings.h>

#include "adapter/controller_attributes.h"
#include "adapter/handlers.h"
#include "adapter/startup.h"
#include "backend/addressing.h"
#include "backend/tree_helpers.h"
#include "engine/log.h"
#include "engine/status.h"
#include "engine/tree.h"
#include "firmware/cntr_attribs.h"
#include "firmware/codec.h"
#include "firmware/pci_ids.h"
#include "firmware/state.h"
#include "firmware/wrappers.h"

namespace {

constexpr size_t kAdditionalAttributesSize = 612;
constexpr size_t kTemperature = 4;  // i32 in the additional attributes
constexpr size_t kCoredumpPropsSize = 20;
constexpr size_t kChipState = 2;  // u8 in the core-dump properties

toka_node *adapter_of(toka_node *property) {
    return property != nullptr ? property->parent : nullptr;
}

// The function adapter-wide commands go through: the lowest iSCSI function, else the lowest NIC one.
toka_node *first_function(toka_node *adapter) {
    toka_node *function = get_first_instance(adapter, "iSCSIPhysicalHBA");
    return function != nullptr ? function : get_first_instance(adapter, "NICPhysicalHBA");
}

struct Address {
    uint32_t port;
    uint8_t domain;
    uint8_t phba_port;
    uint32_t transport;
};

// The device index of the adapter's first function, the domain and physical port of the property
// itself (0 for the adapter's own properties) and the transport of the adapter's protocol mask; false
// when the adapter has no function to carry the command.
bool address_through_first_function(toka_node *property, Address *out) {
    toka_node *function = first_function(adapter_of(property));
    const int32_t port = get_port_number(function);
    if (function == nullptr || port < 0) return false;
    *out = {static_cast<uint32_t>(port), static_cast<uint8_t>(get_domain_id(property)),
            static_cast<uint8_t>(get_phba_port_number(property)),
            get_the_protocol(get_qm_instance(property))};
    return true;
}

uint32_t copy_stored(toka_node *property, char buffer[256]) {
    handle_internal_property(property, buffer, 0);
    return 0;
}

}  // namespace

uint32_t handle_qm_controller_properties(toka_node *property, char buffer[256], uint32_t) {
    toka_node *adapter = adapter_of(property);
    const uint32_t type = get_qm_type(adapter);
    if (type == toka::pci::kQmTypeUnknown) return 1;
    if (type != toka::pci::kQmTypeVondrel && strcasecmp(property->name, "FirmwareVersionOnFlash") != 0)
        return copy_stored(property, buffer);

    Address a;
    if (!address_through_first_function(property, &a)) return 1;
    uint8_t attributes[toka::cntr_attribs::kSize];
    if (TOKA_get_cntr_attribs(a.port, a.phba_port, a.domain, a.transport, attributes) != 0) return 1;
    if (!toka::adapter::store_firmware_state(adapter, attributes)) return 1;
    return copy_stored(property, buffer);
}

uint32_t handle_qm_temperature(toka_node *property, char buffer[256], uint32_t) {
    Address a;
    if (!address_through_first_function(property, &a)) return 1;
    uint8_t attributes[kAdditionalAttributesSize] = {};
    const uint32_t status =
        ioctl_get_cnt_additional_attribs(a.port, attributes, a.domain, a.phba_port, a.transport);
    if (status != 0) {
        pdebug(LOG_BACKEND, 3, "%s: ioctl_get_cnt_additional_attribs failed with status = %d\n", __func__,
               static_cast<int>(status));
        toka_set_last_status(
            192,
            "Failed to obtain additional controller attributes. Application internal error occurred. Please check toka2d.log file for more information.");
        return status;
    }
    // The firmware reports degrees as they are; 0 means it has no reading.
    const int32_t temperature =
        static_cast<int32_t>(toka::codec::View(attributes, sizeof attributes).u32(kTemperature));
    const uint32_t stored = temperature != 0
                                ? set_prop_val(adapter_of(property), property->name, "%d", temperature)
                                : set_prop_val(adapter_of(property), property->name, "N/A");
    if (stored != 0) return 1;
    return copy_stored(property, buffer);
}

uint32_t handle_ControllerStatus(toka_node *property, char buffer[256], uint32_t) {
    if (vm_flag != 0) {
        toka_set_last_status(256, "Performed operation is not supported on a SR-IOV virtual function.");
        return 1;
    }
    toka_node *adapter = adapter_of(property);
    // Without any function the generation cannot be known, and the read fails without a status.
    if (first_function(adapter) == nullptr) return 1;
    const char *state = "N/A";
    if (get_qm_type(adapter) != toka::pci::kQmTypeVondrel) {
        // The chip state is the NIC function's view of the controller, whatever else the adapter has.
        toka_node *nic = get_first_instance(adapter, "NICPhysicalHBA");
        const int32_t port = get_port_number(nic);
        if (nic == nullptr || port < 0) return 1;
        uint8_t properties[kCoredumpPropsSize] = {};
        const uint32_t status = ioctl_get_coredump_props(
            static_cast<uint32_t>(port), properties, static_cast<uint8_t>(get_domain_id(nic)),
            static_cast<uint8_t>(get_phba_port_number(nic)), TRANSPORT_NIC);
        if (status != 0) {
            pdebug(LOG_BACKEND, 3, "%s: ioctl_get_coredump_props failed with status = %d\n", __func__,
                   static_cast<int>(status));
            toka_set_last_status(
                265,
                "Failed to get core dump properties. Please check toka2d.log file for more information.");
            return 1;
        }
        switch (properties[kChipState]) {
            case 0:
                state = "Alive";
                break;
            case 1:
                state = "Dead";
                break;
            default:
                break;
        }
    }
    if (set_prop_val(adapter, property->name, "%s", state) != 0) return 1;
    return copy_stored(property, buffer);
}
