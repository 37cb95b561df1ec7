// The adapter's PCI Express link, its FFV name, and the two capability flags start-up sets: whether the
// loopback test is supported and whether a port's 10GBASE-T counters can be cleared.
#include <cstring>

#include "adapter/handlers.h"
#include "adapter/startup.h"
#include "backend/addressing.h"
#include "backend/nic_services.h"
#include "backend/toolkit.h"
#include "backend/tree_helpers.h"
#include "engine/log.h"
#include "engine/status.h"
#include "firmware/baset_stats.h"
#include "firmware/codec.h"
#include "firmware/loopback_records.h"
#include "firmware/pci_ids.h"
#include "firmware/state.h"
#include "firmware/wrappers.h"

namespace {

using namespace toka;

// ffv_params: 1 in byte 0 writes the name; the name's length, then the name.
constexpr size_t kFfvWrite = 0, kFfvNameLength = 1, kFfvName = 4;
// handle_FFVName uses this limit in both directions: for the bytes it sends and for the length it
// accepts back.
constexpr size_t kFfvNameWidth = 32;

// The function whose link the adapter reports: its first iSCSI function, else the NIC function numbered
// 0x0, else its first NIC function. NULL (the read fails) when a NIC function met has no PCI group.
toka_node *pci_express_function(toka_node *adapter) {
    // An iSCSI function wins outright, without a look at its PCI group.
    toka_node *iscsi = get_first_instance(adapter, "iSCSIPhysicalHBA");
    if (iscsi != nullptr) return iscsi;
    toka_node *first = get_first_instance(adapter, "NICPhysicalHBA");
    if (first == nullptr) return nullptr;
    toka_node *found = nullptr;
    bool broken = false;
    // The walk stops at the first function numbered "0x0" or at the first without a PCI group,
    // whichever comes first. A missing group behind the "0x0" function therefore does no harm.
    backend::for_each_instance(adapter, "NICPhysicalHBA", [&](toka_node *f) {
        toka_node *pci = backend::child_group(f, "PCI");
        if (pci == nullptr) {
            broken = true;
            return false;
        }
        char text[TOKA_VALUE_LEN];
        if (backend::read_property(pci, "FunctionNumber", text) && backend::same_text(text, "0x0")) {
            found = f;
            return false;
        }
        return true;
    });
    // broken is kept apart from found because a null found alone is no error: it means no function
    // is numbered "0x0", and the first one is used.
    if (broken) return nullptr;
    return found != nullptr ? found : first;
}

// Serves both the width and the speed: property->name is handed to the query and tells it which
// one is wanted. On a failed query the property keeps its old value, since the store comes last.
uint32_t pci_express(toka_node *property, char buffer[TOKA_VALUE_LEN]) {
    toka_node *adapter = backend::ancestor(property, 1);
    if (adapter == nullptr) return 1;
    const uint32_t type = get_qm_type(adapter);
    if (type == pci::kQmTypeUnknown) return 1;
    toka_node *function = pci_express_function(adapter);
    const backend::Address a = backend::address_of(function);
    if (!a.has_device) return 1;
    char text[TOKA_VALUE_LEN] = {};
    // The port number and physical port come from the chosen function, while the domain is looked
    // up from the property.
    if (TOKA_get_pci_express_data(a.qm_port_number, static_cast<uint32_t>(get_domain_id(property)),
                                  a.phba_port, type, function, property->name, text) != 0)
        return 1;
    return backend::store_and_answer(property, buffer, text);
}

}  // namespace

uint32_t handle_PCIExpressBusWidth(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t) {
    return pci_express(property, buffer);
}

uint32_t handle_PCIExpressLinkSpeed(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t) {
    return pci_express(property, buffer);
}

// Reads or writes the name through one firmware record. The checks run from the general to the
// particular: adapter type, virtual function, operation, then types without the feature, so no
// request is built for a call that can't be served.
uint32_t handle_FFVName(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op) {
    toka_node *adapter = backend::ancestor(property, 1);
    if (adapter == nullptr) return 1;
    const uint32_t type = get_qm_type(adapter);
    if (type == pci::kQmTypeUnknown) return 1;
    if (vm_flag != 0) {
        // A set ends here, before any request reaches the firmware.
        if (op == TOKA_OP_SET) return backend::refuse_on_virtual_function();
        if (op == TOKA_OP_GET) backend::copy_value(buffer, "N/A");
    }
    // Other operations succeed with nothing done. Past this line, anything that is not a get is a
    // set, which the next block relies on.
    if (op != TOKA_OP_GET && op != TOKA_OP_SET) return 0;
    // These types have no such name: a get stores and answers "N/A", and a set fails with its own
    // status.
    if (type == pci::kQmTypeQM2 || type == pci::kQmTypeQM3) {
        if (op == TOKA_OP_GET) return backend::store_and_answer(property, buffer, "N/A");
        return toka::backend::fail(status::FfvNameUnsupported);
    }
    backend::Address a;
    if (!backend::adapter_address(adapter, property, &a)) return 1;
    // The port from the adapter's address is replaced by that of its first function, which the
    // request is then sent for.
    a.phba_port = static_cast<uint8_t>(get_phba_port_number(backend::first_function(adapter)));
    // The record starts zeroed, so byte 0 stays 0 for a read and just a set has to fill anything
    // in.
    fw::ffv_params request{};
    codec::View r = request.view();
    if (op == TOKA_OP_SET) {
        r.put_u8(kFfvWrite, 1);
        // The length sent is the full 32 even for a shorter name. For "abc" three bytes are copied
        // and the other 29 stay zero from the initialisation. strnlen cuts longer names at 32.
        r.put_u8(kFfvNameLength, static_cast<uint8_t>(kFfvNameWidth));
        r.put_bytes(kFfvName, buffer, strnlen(buffer, kFfvNameWidth));
    }
    // The same call serves both directions; after a get the answer is in request itself.
    const uint32_t status =
        ioctl_ffv_params(a.qm_port_number, request, a.domain, a.phba_port, get_qm_instance(adapter));
    // The property and the buffer become "N/A", but the result is still 1, so the caller sees a
    // failure with a readable text.
    if (status == fw::result::kNotSupported) {
        backend::store_and_answer(property, buffer, "N/A");
        return 1;
    }
    if (status != 0) return 1;
    // The written name is what the property holds from now on.
    if (op == TOKA_OP_SET) return set_prop_val(adapter, property->name, "%s", buffer) != 0 ? 1 : 0;
    // The length byte names the name's bytes; the field holds no more than 32.
    char name[kFfvNameWidth + 1] = {};
    // The length comes from the device and is capped before the copy: a reply of 40 is treated as
    // 32, which with the terminator just fills the 33 bytes of name.
    size_t n = r.u8(kFfvNameLength);
    if (n > kFfvNameWidth) n = kFfvNameWidth;
    r.get_bytes(kFfvName, name, n);
    name[n] = '\0';
    return backend::store_and_answer(property, buffer, name);
}

// Asks for the loopback mode of the adapter's first port and stores the outcome for the whole
// adapter. If a group is missing or the request fails, the property keeps its former value.
extern "C" uint32_t TOKA_update_diagnostics_prop(toka_node *adapter) {
    toka_node *diagnostics = backend::child_group(adapter, "Diagnostics");
    toka_node *port = get_first_instance(adapter, "PortDiscoveryAndConfiguration");
    if (diagnostics == nullptr || port == nullptr || backend::instance_number(port) < 0) return 1;
    const backend::Address a = backend::address_of(port);
    if (!a.has_device) return 1;
    fw::getloopbackmodeparams request{};
    // The port goes into the record as well as into the call's arguments, and both come from the
    // same address.
    request.view().put_u8(getloopbackmodeparams::kPortNum, a.phba_port);
    const uint32_t status = ioctl_get_loopbackmode(a.qm_port_number, request, a.domain, a.phba_port,
                                                   get_port_bitmap(get_qm_instance(adapter), a.phba_port));
    if (status != 0) {
        pdebug(LOG_BACKEND, 3, "%s:ioctl_get_loopbackmode failed with status = %u\n", __func__, status);
        return 1;
    }
    // Just the one mode value kNotSupported gives "False"; any other mode the firmware reports
    // counts as supported.
    set_prop_val(
        diagnostics, "IsLoopbackSupported", "%s",
        request.view().u8(getloopbackmodeparams::kLoopbackMode) == getloopbackmodeparams::kNotSupported
            ? "False"
            : "True");
    return 0;
}

// Finds out by trying: it reads the port's statistics and takes success as proof of support.
// Nothing is cleared and the counters read are thrown away. Adapter types other than the one
// tested get "N/A" without a request.
extern "C" uint32_t TOKA_update_is_clear_counter(uint32_t qm_port_number, toka_node *port_group) {
    toka_node *adapter = port_group != nullptr ? port_group->parent : nullptr;
    toka_node *baset = backend::child_group(port_group, "BaseT10G");
    if (adapter == nullptr || baset == nullptr) return 1;
    if (get_qm_type(adapter) != pci::kQmTypeFerrox)
        return set_prop_val(baset, "IsClearCountersSupported", "N/A") != 0 ? 1 : 0;
    // One port number feeds the record, the call and the port bitmap, so all three speak of the
    // same port.
    const int32_t phba_port = get_phba_port_number(port_group);
    fw::baseT_stats_v1 request{};
    request.view().put_u32(baseT_stats::kPort, static_cast<uint32_t>(phba_port));
    const uint32_t status = ioctl_get_baseT_stats_v1(
        qm_port_number, request, static_cast<uint8_t>(get_domain_id(port_group)),
        static_cast<uint8_t>(phba_port), get_port_bitmap(get_qm_instance(adapter), phba_port));
    // A refused request is an answer here, not an error: it stores "False". The result is 1 just
    // when the store itself fails.
    return set_prop_val(baset, "IsClearCountersSupported", "%s", status == 0 ? "True" : "False") != 0 ? 1 : 0;
}
