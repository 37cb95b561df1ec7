// The adapter properties read again when a client asks: the firmware versions and state (on Vondrel,
// and the version on flash on every generation, since a flash update changes it without a restart),
// the on-die temperature and whether the controller is alive.
#include "adapter/controller_attributes.h"
#include "adapter/handlers.h"
#include "adapter/startup.h"
#include "backend/addressing.h"
#include "backend/toolkit.h"
#include "backend/tree_helpers.h"
#include "engine/log.h"
#include "engine/status.h"
#include "firmware/cntr_additional_attribs.h"
#include "firmware/cntr_attribs.h"
#include "firmware/codec.h"
#include "firmware/coredump_props.h"
#include "firmware/pci_ids.h"
#include "firmware/state.h"
#include "firmware/wrappers.h"

using toka::backend::fail;

namespace {

using namespace toka;

toka_node *adapter_of(toka_node *property) {
    return backend::ancestor(property, 1);
}

// The adapter's first function carries the command, with the domain and physical port of the property
// itself (0 for the adapter's own properties); false when the adapter has no function to carry it.
bool address_through_first_function(toka_node *property, backend::Address *out) {
    return backend::adapter_address(adapter_of(property), property, out);
}

}  // namespace

uint32_t handle_qm_controller_properties(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t) {
    toka_node *adapter = adapter_of(property);
    const uint32_t type = get_qm_type(adapter);
    if (type == pci::kQmTypeUnknown) return 1;
    if (type != pci::kQmTypeVondrel && !backend::same_text(property->name, "FirmwareVersionOnFlash"))
        return backend::copy_stored(property, buffer);

    backend::Address a;
    if (!address_through_first_function(property, &a)) return fail(status::ControllerAttributesFailed);
    fw::cntr_attribs attributes;
    if (TOKA_get_cntr_attribs(a.qm_port_number, a.phba_port, a.domain, a.transport, &attributes) != 0)
        return 1;
    if (!adapter::store_firmware_state(adapter, attributes.data())) return 1;
    return backend::copy_stored(property, buffer);
}

uint32_t handle_qm_temperature(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t) {
    backend::Address a;
    if (!address_through_first_function(property, &a)) return fail(status::AdditionalAttributesFailed);
    fw::cntr_additional_attribs attributes{};
    const uint32_t status =
        ioctl_get_cnt_additional_attribs(a.qm_port_number, attributes, a.domain, a.phba_port, a.transport);
    if (status != 0) {
        pdebug(LOG_BACKEND, 3, "%s: ioctl_get_cnt_additional_attribs failed with status = %d\n", __func__,
               static_cast<int>(status));
        return fail(status::AdditionalAttributesFailed, status);
    }
    // The firmware reports degrees as they are; 0 means it has no reading.
    const int32_t temperature =
        static_cast<int32_t>(attributes.view().u32(cntr_additional_attribs::kTemperature));
    const uint32_t stored = temperature != 0
                                ? set_prop_val(adapter_of(property), property->name, "%d", temperature)
                                : set_prop_val(adapter_of(property), property->name, "N/A");
    if (stored != 0) return 1;
    return backend::copy_stored(property, buffer);
}

uint32_t handle_ControllerStatus(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t) {
    if (vm_flag != 0) return backend::refuse_on_virtual_function();
    toka_node *adapter = adapter_of(property);
    // Without any function the generation cannot be known.
    if (backend::first_function(adapter) == nullptr) return fail(status::ControllerTypeUnknown);
    const char *state = "N/A";
    if (get_qm_type(adapter) != pci::kQmTypeVondrel) {
        // The chip state is the NIC function's view of the controller, whatever else the adapter has.
        toka_node *nic = get_first_instance(adapter, "NICPhysicalHBA");
        const backend::Address a = backend::address_of(nic);
        if (nic == nullptr) return fail(status::NoNicFunction);
        if (!a.has_device) return fail(status::CoreDumpPropertiesFailed);
        fw::coredump_props properties{};
        const uint32_t status =
            ioctl_get_coredump_props(a.qm_port_number, properties, a.domain, a.phba_port, TRANSPORT_NIC);
        if (status != 0) {
            pdebug(LOG_BACKEND, 3, "%s: ioctl_get_coredump_props failed with status = %d\n", __func__,
                   static_cast<int>(status));
            return fail(status::CoreDumpPropertiesFailed);
        }
        switch (properties.view().u8(coredump_props::kChipState)) {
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
    return backend::copy_stored(property, buffer);
}
