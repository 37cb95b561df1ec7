/*
 * Builds the adapter part of the tree from the functions the drivers list. For each device index
 * the loops read the controller attributes, find or create the adapter group, add the physical
 * function beneath it and let the publishers fill it in. Matching compares the function's
 * identity, as text, with one reference function per adapter, by serial when both sides have a
 * usable one and by device number otherwise. The settled serials are remembered in serial_known by
 * instance number, so it must be cleared before a tree is built again. A function that cannot be
 * placed or created is skipped.
 */
#include "startup/enumeration.h"

#include <cstdio>
#include <cstring>

#include "adapter/startup.h"
#include "backend/addressing.h"
#include "backend/nic_services.h"
#include "backend/toolkit.h"
#include "backend/tree_helpers.h"
#include "engine/log.h"
#include "engine/status.h"
#include "engine/tree.h"
#include "firmware/cntr_attribs.h"
#include "firmware/devices.h"
#include "firmware/oem_params.h"
#include "firmware/pci_config.h"
#include "firmware/pci_ids.h"
#include "firmware/results.h"
#include "firmware/state.h"
#include "firmware/wrappers.h"
#include "maintenance/startup.h"
#include "schema/constructors_adapter.h"
#include "schema/constructors_iscsi.h"
#include "schema/constructors_port.h"

using toka::backend::child_group;
using toka::backend::for_each_instance;
using toka::backend::instance_number;
using toka::backend::read_property;
using toka::backend::same_text;

namespace {

// Adapters whose identity is settled: published from a function's controller attributes (or its serial
// found invalid). The SerialNumber of any other adapter is its template default and identifies nothing,
// so functions are matched to it by their PCI location, as they are to an adapter whose serial reads
// "N/A".
bool serial_known[TOKA_MAX_ADAPTERS] = {};

bool adapter_serial_known(const toka_node *adapter) {
    const int32_t n = instance_number(adapter);
    return n >= 0 && n < TOKA_MAX_ADAPTERS && serial_known[n];
}

// The flag is set only after the update reports success. After a failure it stays clear, so
// adapter_for tries again with the next function that has attributes.
void publish_identity(toka_node *adapter, const uint8_t *attributes) {
    const int32_t n = instance_number(adapter);
    if (TOKA_update_cntr_attribs(adapter, attributes, 0) == 0 && n >= 0 && n < TOKA_MAX_ADAPTERS)
        serial_known[n] = true;
}

struct Identity {
    char bus[TOKA_VALUE_LEN] = {};
    char device[TOKA_VALUE_LEN] = {};
    char function[TOKA_VALUE_LEN] = {};
    char serial[TOKA_VALUE_LEN] = {};
};

enum class Reading { Failed, OtherBus, Read };

// The PCI text and serial of an adapter's reference function. Every match asks for the function's bus,
// so an adapter on another bus is told apart by its bus alone.
Reading adapter_identity(toka_node *function, const char *bus, Identity &id, bool with_function,
                         toka_node *adapter, char serial[TOKA_VALUE_LEN]) {
    toka_node *pci = child_group(function, "PCI");
    if (pci == nullptr || !read_property(pci, "BusNumber", id.bus)) return Reading::Failed;
    // Comparing the bus before reading further means that a missing device number or serial on
    // another bus is not reported as a failure.
    if (!same_text(bus, id.bus)) return Reading::OtherBus;
    bool ok = read_property(pci, "DeviceNumber", id.device);
    // FunctionNumber takes no part in the comparison, but for an iSCSI function it must be
    // readable or the adapter is passed over.
    if (ok && with_function) ok = read_property(pci, "FunctionNumber", id.function);
    if (ok) ok = read_property(adapter, "SerialNumber", serial);
    return ok ? Reading::Read : Reading::Failed;
}

// Looks for the adapter the function belongs to. An adapter whose data cannot be read is passed over
// (the function may still belong to a later one) rather than ending the search.
uint32_t match_adapter(const char *caller, const Identity &fn, bool iscsi, char instance[TOKA_VALUE_LEN]) {
    // Stays the answer when no adapter matches, even if every candidate was unreadable, and the
    // caller then creates a new adapter.
    uint32_t result = NODE_INFO_NEW_ADAPTER;
    for_each_instance(get_node(0), "Quilmar", [&](toka_node *adapter) {
        // An iSCSI function is compared only with an adapter's iSCSI reference, so an adapter
        // holding just NIC functions is passed over. A NIC function prefers the iSCSI reference
        // too and falls back on the NIC one.
        toka_node *reference = get_first_instance(adapter, "iSCSIPhysicalHBA");
        if (reference == nullptr && !iscsi) reference = get_first_instance(adapter, "NICPhysicalHBA");
        if (reference == nullptr) {
            pdebug(LOG_BACKEND, 3,
                   iscsi ? "%s:Failed to get iSCSI PHBA first instance.\n" : "%s:Failed to get PCI node.\n",
                   caller);
            return true;
        }
        Identity known;
        char serial[TOKA_VALUE_LEN] = {};
        const Reading read = adapter_identity(reference, fn.bus, known, iscsi, adapter, serial);
        if (read == Reading::Failed) {
            pdebug(LOG_BACKEND, 3,
                   iscsi ? "%s:Failed to get PCI information from iSCSI PHBA group.\n"
                         : "%s:Failed to get PCI information from NIC PHBA group.\n",
                   caller);
            return true;
        }
        if (read == Reading::OtherBus) return true;
        // Serials decide only when the function has one and the adapter's is settled and valid.
        // Otherwise the device number decides, the bus being equal already: a function with serial
        // "0" at bus 0x3, device 0x0 joins an adapter whose reference is at bus 0x3, device 0x0,
        // whatever that adapter's serial is.
        const bool by_serial =
            !same_text(fn.serial, "0") && !same_text(serial, "N/A") && adapter_serial_known(adapter);
        const bool match = by_serial ? same_text(fn.serial, serial) : same_text(fn.device, known.device);
        if (!match) return true;
        snprintf(instance, TOKA_VALUE_LEN, "%d", instance_number(adapter));
        pdebug(LOG_BACKEND, 6, "%s:%s:%s belongs to adapter Quilmar%d.\n", caller, fn.bus, fn.device,
               instance_number(adapter));
        result = NODE_INFO_EXISTING;
        // Returning false ends the walk, so the first matching adapter wins; the true returns
        // above move on to the next one.
        return false;
    });
    return result;
}

// The adapter group a matched function belongs to, or a new one; NULL to leave the function out.
toka_node *adapter_for(uint32_t index, uint32_t protocol, const uint8_t *attributes, uint32_t failed) {
    char instance[TOKA_VALUE_LEN] = {};
    const uint32_t info = protocol == TRANSPORT_ISCSI
                              ? TOKA_get_iscsi_node_info(index, instance, attributes, failed)
                              : TOKA_get_nic_node_info(index, instance, attributes, failed);
    if (info == NODE_INFO_SKIP) return nullptr;
    if (info == NODE_INFO_EXISTING) {
        char name[64];
        // The instance number match_adapter wrote.
        uint32_t number = 0;
        if (!toka::backend::read_number(instance, &number)) number = 0;
        snprintf(name, sizeof name, "Quilmar%u", number);
        toka_node *adapter = final_target(internal_get_node(get_node(0), name, NODE_GROUP));
        if (adapter == nullptr) {
            pdebug(LOG_BACKEND, 6, "%s:Adapter node not found.\n", __func__);
            return nullptr;
        }
        // An adapter made by a function whose attributes failed takes its identity from the first of
        // its functions that has them.
        if (failed == 0 && !adapter_serial_known(adapter)) publish_identity(adapter, attributes);
        return adapter;
    }
    toka_node *adapter = initialize_Quilmar(get_node(0), nullptr, nullptr, nullptr);
    if (adapter == nullptr) {
        pdebug(LOG_BACKEND, 3, "%s:Failed to initialize adapter node.\n", __func__);
        return nullptr;
    }
    pdebug(LOG_BACKEND, 6, "%s:initialized controller %d\n", __func__, instance_number(adapter));
    // The protocol is recorded when the group is made, so it is that of the function that caused
    // it; a function of the other kind that joins later does not change it here.
    set_protocol(instance_number(adapter), protocol);
    toka::fw::no_payload none;
    ioctl_start_management_service(index, none, 0, 0, protocol);
    // With failed attributes the new adapter keeps its template serial and an unset flag, so later
    // functions find it by bus and device until its identity is settled.
    if (failed == 0) publish_identity(adapter, attributes);
    return adapter;
}

// Creates the physical function under the adapter and hangs its record on it; NULL when either fails.
toka_node *add_function(const char *caller, toka_node *adapter, uint32_t index, bool iscsi) {
    toka_node *function = iscsi ? initialize_iSCSIPhysicalHBA(adapter, nullptr, nullptr, nullptr)
                                : initialize_NICPhysicalHBA(adapter, nullptr, nullptr, nullptr);
    if (function == nullptr) {
        pdebug(LOG_BACKEND, 2,
               iscsi ? "%s:Failed to initialize iscsi phba.\n" : "%s:Failed to initialize NIC phba.\n",
               caller);
        return nullptr;
    }
    pdebug(LOG_BACKEND, 6, iscsi ? "%s:initialized iSCSI PHBA %d\n" : "%s:initialized NIC PHBA %d\n", caller,
           instance_number(function));
    // The publishers depend on this having succeeded: on a null result both enumeration loops go
    // on to the next function without calling them.
    if (toka_attach_nhandle(function, index) == nullptr) {
        pdebug(LOG_BACKEND, 2, "%s:Failed to allocate memory of nhandle.\n", caller);
        return nullptr;
    }
    return function;
}

// On Vondrel an OEM serial that was never programmed means the adapter has no valid serial number.
void check_vondrel_serial(toka_node *adapter) {
    // An adapter-wide read goes through the adapter's first function, on the device its protocol names:
    // once the adapter also has iSCSI functions, a NIC function's own index names another device.
    toka_node *first = toka::backend::first_function(adapter);
    const int32_t index = get_port_number(first);
    if (first == nullptr || index < 0) return;
    toka::fw::oem_params oem{};
    // An unanswered read proves nothing about the serial, so the published one is kept.
    if (ioctl_get_oem_params(static_cast<uint32_t>(index), oem, 0, 0, instance_number(adapter)) != 0) return;
    toka::codec::View r = oem.view();
    const uint8_t maker = r.u8(toka::oem_params::kMakerSerial);
    const uint8_t serial = r.u8(toka::oem_params::kOemSerial),
                  second = r.u8(toka::oem_params::kOemSerial + 1);
    pdebug(LOG_BACKEND, 6, "%s: %d %d %d %d \n", __func__, maker, maker, serial, second);
    // One bad byte is enough. Maker 0x12 with serial bytes 0x41 and 0x42 keeps the published
    // serial, while the same maker with a second byte of 0 turns it into N/A, after which matching
    // goes by device number.
    if (maker == 0 || maker == 0xFF || serial == 0xFF || second == 0) {
        set_prop_val(adapter, "SerialNumber", "N/A");
        // Decided: no later function's attributes bring the serial back.
        const int32_t n = instance_number(adapter);
        if (n >= 0 && n < TOKA_MAX_ADAPTERS) serial_known[n] = true;
    }
}

}  // namespace

namespace toka::backend {
// The flags outlive the tree, while a new tree can use the same instance numbers again. A flag
// left set would make match_adapter rely on a new adapter's template serial.
void reset_adapter_identities() {
    std::memset(serial_known, 0, sizeof serial_known);
}
}  // namespace toka::backend

extern "C" {

uint32_t TOKA_get_iscsi_node_info(uint32_t index, char instance[TOKA_VALUE_LEN], const uint8_t *attributes,
                                  uint32_t failed) {
    // Without attributes an iSCSI function has no identity to match, so it is left out instead of
    // getting an adapter of its own.
    if (attributes == nullptr || instance == nullptr) return NODE_INFO_SKIP;
    Identity fn;
    if (TOKA_get_pci_bdf(index, fn.bus, fn.device, fn.function, fn.serial, TRANSPORT_ISCSI, attributes,
                         failed) != 0) {
        pdebug(LOG_BACKEND, 3, "%s:Failed to get PCI information.\n", __func__);
        return NODE_INFO_SKIP;
    }
    return match_adapter(__func__, fn, true, instance);
}

uint32_t TOKA_get_nic_node_info(uint32_t index, char instance[TOKA_VALUE_LEN], const uint8_t *attributes,
                                uint32_t failed) {
    if (instance == nullptr) return NODE_INFO_NEW_ADAPTER;
    // With no adapter in the tree there is nothing to compare, so the function's PCI identity is
    // not read at all.
    if (get_first_instance(get_node(0), "Quilmar") == nullptr) {
        pdebug(LOG_BACKEND, 6, "%s:Adapter node not found.\n", __func__);
        return NODE_INFO_NEW_ADAPTER;
    }
    Identity fn;
    // Failure here yields a new adapter where the iSCSI matcher would skip, so a NIC function is
    // not dropped just because its location is unknown.
    if (TOKA_get_pci_bdf(index, fn.bus, fn.device, fn.function, fn.serial, TRANSPORT_NIC, attributes,
                         failed) != 0)
        return NODE_INFO_NEW_ADAPTER;
    pdebug(LOG_BACKEND, 6, "%s:qm_port_number = %d,bus = %s,device = %s,function = %s,asn = %s\n", __func__,
           static_cast<int>(index), fn.bus, fn.device, fn.function, fn.serial);
    return match_adapter(__func__, fn, false, instance);
}

uint32_t TOKA_enumerate_iscsi_functions(void) {
    for (int32_t i = 1; i <= toka_glob.iscsi_valid_hba; ++i) {
        const uint32_t index = static_cast<uint32_t>(i);
        toka::fw::cntr_attribs record{};
        if (TOKA_get_cntr_attribs(index, 0, 0, TRANSPORT_ISCSI, &record) != 0) {
            pdebug(LOG_BACKEND, 3, "%s:TOKA_get_cntr_attribs failed for i = %d.\n", __func__, i - 1);
            continue;
        }
        const uint8_t *attributes = record.data();
        toka_node *adapter = adapter_for(index, TRANSPORT_ISCSI, attributes, 0);
        if (adapter == nullptr) continue;
        toka_node *function = add_function(__func__, adapter, index, true);
        if (function == nullptr) continue;
        TOKA_update_driver_attribs(index, function, TRANSPORT_ISCSI, attributes, 0);
        TOKA_update_vpd_data(function, index, TRANSPORT_ISCSI);
        TOKA_update_fd_mac(index, function, TRANSPORT_ISCSI);
    }
    return 0;
}

uint32_t TOKA_enumerate_nic_functions(void) {
    for (int32_t i = 1; i <= toka_glob.nic_valid_hba; ++i) {
        const uint32_t index = static_cast<uint32_t>(i);
        TOKA_enumerate_nic_domain();
        toka::fw::cntr_attribs record{};
        // A failed read does not drop the function as it does for iSCSI. The flag goes along to
        // the matching and to the driver attributes, so they can tell that the record was not
        // read.
        const uint32_t failed = TOKA_get_cntr_attribs(index, 0, 0, TRANSPORT_NIC, &record) != 0 ? 1 : 0;
        const uint8_t *attributes = record.data();
        toka_node *adapter = adapter_for(index, TRANSPORT_NIC, attributes, failed);
        if (adapter == nullptr) continue;
        toka_node *function = add_function(__func__, adapter, index, false);
        if (function == nullptr) continue;
        TOKA_update_driver_attribs(index, function, TRANSPORT_NIC, attributes, failed);
        TOKA_update_vpd_data(function, index, TRANSPORT_NIC);
        TOKA_update_fd_mac(index, function, TRANSPORT_NIC);
        // Done at the adapter's first NIC function only, and after adapter_for, so that an N/A set
        // here replaces the serial published there.
        if (instance_number(function) == 0) {
            const uint32_t type = get_qm_type(adapter);
            pdebug(LOG_BACKEND, 6, "%s:qm_type = %d.\n", __func__, static_cast<int>(type));
            if (type == toka::pci::kQmTypeVondrel) check_vondrel_serial(adapter);
        }
        int32_t vfs = 0;
        TOKA_get_nic_logicalhba(function, index, &vfs, 1);
        // Must come before IsVF is set, because the probe is what raises vm_flag.
        TOKA_check_for_vm(index, function, adapter);
        set_prop_val(function, "IsVF", "%s", vm_flag == 1 ? "True" : "False");
    }
    return 0;
}

uint32_t TOKA_Get_VF_Info(uint32_t nic_index, int32_t *count, uint32_t create, toka_node *group) {
    uint8_t dinfo[976] = {};
    uint32_t vfs = 0;
    const uint32_t status = ioctl_get_virt_f_info(nic_index, dinfo, &vfs);
    if (status != 0) {
        pdebug(LOG_BACKEND, 3, "%s:ioctl_get_virt_f_info failed with status = %d\n", __func__,
               static_cast<int>(status));
        return 1;
    }
    if (count != nullptr) *count = static_cast<int32_t>(vfs);
    pdebug(LOG_BACKEND, 6, "%s:*nic_lhba_count = %d\n", __func__, static_cast<int>(vfs));
    if (create != 1) return 0;
    for (uint32_t v = 0; v < vfs; ++v) {
        // A group that cannot be made is logged and the loop goes on, so the result can be 0 with
        // fewer groups than the count says.
        if (initialize_NICLogicalHBA(group, nullptr, nullptr, nullptr) == nullptr)
            pdebug(LOG_BACKEND, 3, "Failed to initialize NICLogicalHBA.\n");
    }
    return 0;
}

uint32_t TOKA_get_nic_logicalhba(toka_node *function, uint32_t index, int32_t *count, uint32_t create) {
    // The status is dropped, so a failed query shows only as an unchanged count; a caller that
    // reads the count has to set it beforehand.
    TOKA_Get_VF_Info(index, count, create, function);
    return 0;
}

uint32_t TOKA_get_all_eventlog(toka_node *adapter) {
    if (adapter == nullptr) return 1;
    const uint32_t type = get_qm_type(adapter);
    if (type == toka::pci::kQmTypeUnknown) return 1;
    if (type == toka::pci::kQmTypeVondrel) return 0;
    toka_node *function = toka::backend::first_function(adapter);
    const int32_t index = get_port_number(function);
    if (function == nullptr || index < 0) return 1;
    // A failed read is only logged and the result stays 0; 1 is kept for an adapter that could not
    // be addressed.
    if (get_eventlog_entries(static_cast<uint32_t>(index), 0, 0, adapter) != 0)
        pdebug(LOG_BACKEND, 2, "Eventlog failure\n");
    return 0;
}

uint32_t TOKA_check_for_vm(uint32_t index, toka_node *function, toka_node *adapter) {
    if (function == nullptr || adapter == nullptr) return 1;
    // Used by the Ferrox and Vondrel probes; the QM3 request passes zeros in their place.
    const uint8_t domain = static_cast<uint8_t>(get_domain_id(function));
    const uint8_t port = static_cast<uint8_t>(get_phba_port_number(function));
    const uint32_t type = get_qm_type(adapter);
    uint32_t status = 0;
    // The adapter type picks the command. Only its status matters, and the data it returns is
    // discarded.
    if (type == toka::pci::kQmTypeQM3) {
        toka::fw::pci_config request{};
        request.view().put_u32(toka::pci_config::kCount, 64);
        status = ioctl_read_pci_conf(index, request, 0, 0, TRANSPORT_NIC);
    } else if (type == toka::pci::kQmTypeFerrox) {
        toka::fw::coredump_props properties{};
        status = ioctl_get_coredump_props(index, properties, domain, port, TRANSPORT_NIC);
    } else if (type == toka::pci::kQmTypeVondrel) {
        // The PCI function mapping belongs to the physical function; a virtual function is refused it.
        toka::fw::pci_func_mapping mapping{};
        status = ioctl_get_pci_func_mapping(index, mapping, domain, port, TRANSPORT_NIC);
    } else {
        return 0;
    }
    if (status == 0) return 0;
    // Only these two codes count as a refusal. Any other error leaves vm_flag as it was, since it
    // says nothing about virtual functions.
    if (status == toka::fw::result::kPrivilege || status == toka::fw::result::kVirtualFunctionUnsupported) {
        pdebug(LOG_BACKEND, 3, "%s:TOKA is running on VM\n", __func__);
        vm_flag = 1;
    }
    // A failed Vondrel probe still answers 0: on kPrivilege, Vondrel sets vm_flag and returns 0,
    // while QM3 sets it and returns 1. The NIC enumeration ignores this result and reads vm_flag.
    return type == toka::pci::kQmTypeVondrel ? 0 : 1;
}

}  // extern "C"
