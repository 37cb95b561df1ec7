/*
 * Reads the controller attributes record from the firmware and spreads its fields over the
 * adapter's and the functions' properties. TOKA_get_cntr_attribs fetches the record; the update
 * functions take its bytes together with the outcome of that read, so one record can serve several
 * nodes. The adapter update refuses a failed read, while the driver update carries on with what
 * can be learned elsewhere. The switch type step stands apart: it uses its own firmware commands
 * and does not touch the record.
 */
#include "adapter/controller_attributes.h"

#include <cstdio>
#include <cstring>

#include "adapter/startup.h"
#include "backend/addressing.h"
#include "backend/host_services.h"
#include "backend/nic_services.h"
#include "backend/toolkit.h"
#include "backend/tree_helpers.h"
#include "engine/log.h"
#include "engine/status.h"
#include "firmware/cntr_attribs.h"
#include "firmware/codec.h"
#include "firmware/fw_config.h"
#include "firmware/state.h"
#include "firmware/wrappers.h"

using toka::codec::View;
namespace ca = toka::cntr_attribs;

namespace {

// The record as a read-only view; the codec's accessors do not write.
View record_of(const uint8_t *attributes) {
    // The view spans the full record size, so `attributes` must point to at least kSize bytes.
    return View(const_cast<uint8_t *>(attributes), toka::fw::cntr_attribs::kSize);
}

void text_of(const uint8_t *attributes, size_t offset, size_t field, char *out, size_t size) {
    record_of(attributes).get_text(offset, field, out, size);
}

// Stores a text field of the record into the named property; false when the property is missing.
bool store_text(toka_node *group, const char *property, const uint8_t *attributes, size_t offset,
                size_t field = ca::kTextField) {
    // Sized for the description, the widest field, plus the terminator; a caller passing a wider
    // field needs a larger buffer here.
    char text[ca::kDescriptionField + 1];
    text_of(attributes, offset, field, text, sizeof text);
    // The text goes through "%s" because a percent sign in firmware text would otherwise be read
    // as a format.
    return set_prop_val(group, property, "%s", text) == 0;
}

}  // namespace

namespace toka::adapter {

// Only codes 0 to 3 have a name; 4 and above give "Unknown".
const char *firmware_status_text(uint8_t status) {
    switch (status) {
        case 0:
            return "Working";
        case 1:
            return "Degraded";
        case 2:
            return "Critical";
        case 3:
            return "Failed";
        default:
            return "Unknown";
    }
}

// Joins the names of the set bits with commas in table order: 0x41 gives "TCP offload,FCoE
// Initiator". Bits without a table row are ignored.
void capabilities_text(uint32_t bits, char out[TOKA_VALUE_LEN]) {
    struct Capability {
        uint32_t bit;
        const char *name;
    };
    static constexpr Capability kCapabilities[] = {
        {0x1, "TCP offload"},
        {0x2, "Raw Ethernet"},
        {0x4, "RDMA Protocol"},
        {0x8, "Virtual Machines"},
        {0x10, "iSCSI Initiator"},
        {0x20, "iSCSI target plus initiator"},
        {0x40, "FCoE Initiator"},
        {0x80, "FCoE Target"},
        {0x100, "DAL"},
        {0x200, "LRO"},
    };
    // Keeps the result a valid, empty string when no known bit is set.
    out[0] = '\0';
    // Bit 0x8000 overrides all the others, so no capability is listed beside "Invalid".
    if (bits & 0x8000) {
        toka::backend::copy_value(out, "Invalid");
        return;
    }
    size_t used = 0;
    for (const Capability &c : kCapabilities) {
        if ((bits & c.bit) == 0) continue;
        const int n = snprintf(out + used, TOKA_VALUE_LEN - used, "%s%s", used == 0 ? "" : ",", c.name);
        // snprintf returns the length it needed, not the length it wrote. Stopping when the name
        // did not fit keeps `used` below TOKA_VALUE_LEN; otherwise the remaining size in the next
        // round would wrap to a huge number.
        if (n < 0 || used + static_cast<size_t>(n) >= TOKA_VALUE_LEN) break;
        used += static_cast<size_t>(n);
    }
}

// The &= does not short-circuit, so a missing property makes the result false but does not keep
// the later ones from being stored.
bool store_firmware_state(toka_node *adapter, const uint8_t *attributes) {
    bool stored = true;
    stored &= store_text(adapter, "ActiveFirmwareVersion", attributes, ca::kActiveFirmware);
    stored &= store_text(adapter, "BIOSVersion", attributes, ca::kBiosVersion);
    stored &= store_text(adapter, "BootCodeVersion", attributes, ca::kBootCodeVersion);
    stored &= store_text(adapter, "FirmwareVersionOnFlash", attributes, ca::kFlashFirmware);
    stored &= set_prop_val(adapter, "FirmwareStatus", "%s",
                           firmware_status_text(record_of(attributes).u8(ca::kFirmwareStatus))) == 0;
    return stored;
}

}  // namespace toka::adapter

extern "C" {

uint32_t TOKA_get_cntr_attribs(uint32_t qm_port_number, uint32_t phba_port, uint32_t domain,
                               uint32_t transport, toka::fw::cntr_attribs *attributes) {
    if (attributes == nullptr) return 1;
    *attributes = {};
    const uint32_t status =
        ioctl_fetch_controller_attribs(qm_port_number, *attributes, static_cast<uint8_t>(domain),
                                       static_cast<uint8_t>(phba_port), transport);
    if (status == 0) return 0;
    // The firmware's own status appears only in the log; the caller sees the general
    // ControllerAttributesFailed.
    pdebug(LOG_BACKEND, 3, "%s: ioctl_fetch_controller_attribs failed with status = %d\n", __func__,
           static_cast<int>(status));
    return toka::backend::fail(toka::status::ControllerAttributesFailed);
}

// `failed` is the outcome of the read that filled `attributes`. A failed read is refused before
// anything is stored, so the adapter keeps its earlier values.
uint32_t TOKA_update_cntr_attribs(toka_node *adapter, const uint8_t *attributes, int32_t failed) {
    if (adapter == nullptr || attributes == nullptr || failed != 0) return 1;
    bool stored = true;
    stored &= store_text(adapter, "Manufacturer", attributes, ca::kManufacturer);
    stored &= store_text(adapter, "ModelNumber", attributes, ca::kModel);
    stored &= store_text(adapter, "SerialNumber", attributes, ca::kSerialNumber);
    // The description is wider than the other text fields, so its width is passed instead of the
    // default.
    stored &= store_text(adapter, "Description", attributes, ca::kDescription, ca::kDescriptionField);
    stored &= toka::adapter::store_firmware_state(adapter, attributes);
    char capabilities[TOKA_VALUE_LEN];
    toka::adapter::capabilities_text(record_of(attributes).u32(ca::kCapabilities), capabilities);
    stored &= set_prop_val(adapter, "Capabilities", "%s", capabilities) == 0;
    return stored ? 0 : 1;
}

// Fills a function's PCI group and its protocol's own properties, then the driver name and
// version. A failed attributes read does not end it: the record's fields are skipped, and a NIC
// function gets its PCI address another way.
uint32_t TOKA_update_driver_attribs(uint32_t qm_port_number, toka_node *function, uint32_t protocol,
                                    const uint8_t *attributes, uint32_t failed) {
    toka_node *pci = toka::backend::child_group(function, "PCI");
    if (function == nullptr || attributes == nullptr || pci == nullptr) return 1;
    View a = record_of(attributes);
    // After a failed read the record holds nothing usable, so the identifiers and the port number
    // are left as they were.
    if (failed == 0) {
        set_prop_val(pci, "VendorID", "0x%04x", a.u16(ca::kVendorId));
        set_prop_val(pci, "DeviceID", "0x%04x", a.u16(ca::kDeviceId));
        set_prop_val(pci, "SubsysDeviceID", "0x%04x", a.u16(ca::kSubsysDeviceId));
        set_prop_val(pci, "SubsysVendorID", "0x%04x", a.u16(ca::kSubsysVendorId));
        set_prop_val(pci, "BusNumber", "0x%x", a.u8(ca::kPciBus));
        set_prop_val(pci, "DeviceNumber", "0x%x", a.u8(ca::kPciDevice));
        set_prop_val(pci, "FunctionNumber", "0x%x", a.u8(ca::kPciFunction));
        set_prop_val(function, "PortNumber", "%d", a.u8(ca::kPort));
    }
    if (protocol == TRANSPORT_ISCSI && failed == 0) {
        // One byte holds both versions, the minimum in the low four bits and the maximum in the
        // high four: 0x21 gives minimum 1 and maximum 2.
        const uint8_t versions = a.u8(ca::kIscsiVersions);
        set_prop_val(function, "iSCSIVersionMin", "%d", versions & 0x0F);
        set_prop_val(function, "iSCSIVersionMax", "%d", versions >> 4);
        // With the open-iscsi driver loaded these three values are not taken from the record: two
        // are "N/A" and the CDB length is a fixed 16.
        if (OPEN_ISCSI_DRIVER_LOADED == 0) {
            set_prop_val(function, "LDTO", "%d", a.u16(ca::kLdto));
            set_prop_val(function, "DefaultETO", "%d", static_cast<int>(a.u32(ca::kDefaultEto)));
            set_prop_val(function, "MaxCDBLength", "%d", a.u16(ca::kMaxCdbLength));
        } else {
            set_prop_val(function, "LDTO", "N/A");
            set_prop_val(function, "DefaultETO", "N/A");
            set_prop_val(function, "MaxCDBLength", "16");
        }
    } else if (protocol == TRANSPORT_NIC) {
        if (failed != 0) {
            char bus[TOKA_VALUE_LEN], device[TOKA_VALUE_LEN], pci_function[TOKA_VALUE_LEN],
                serial[TOKA_VALUE_LEN];
            // Only bus, device and function come from this call. If it fails too, the function
            // returns before any interface or driver names are updated.
            if (TOKA_get_pci_bdf(qm_port_number, bus, device, pci_function, serial, TRANSPORT_NIC, attributes,
                                 failed) != 0)
                return 1;
            set_prop_val(pci, "BusNumber", "%s", bus);
            set_prop_val(pci, "DeviceNumber", "%s", device);
            set_prop_val(pci, "FunctionNumber", "%s", pci_function);
        }
        // These two run whether or not the attributes were read, since neither takes the record.
        TOKA_update_nic_port_number();
        TOKA_update_nic_ifname(function, qm_port_number);
    }
    TOKA_get_driver_name(function, qm_port_number, protocol);
    // Only the driver version decides the result; the name lookup and the property writes above do
    // not affect it.
    return TOKA_get_driver_version(function, qm_port_number, protocol, attributes, failed) != 0 ? 1 : 0;
}

// A best-effort step: a failed command is only logged and the result is 0 on every path, so
// callers cannot learn from it whether a switch type was set.
uint32_t TOKA_update_switch_type(toka_node *adapter, uint32_t qm_port_number, uint32_t domain,
                                 uint32_t phba_port) {
    const int32_t instance = get_qm_instance(adapter);
    toka::fw::fw_config config{};
    // The read takes the protocol derived from the adapter's instance, while the set command below
    // takes the instance itself.
    const uint32_t read = ioctl_get_fw_config(qm_port_number, config, static_cast<uint8_t>(domain),
                                              static_cast<uint8_t>(phba_port), get_the_protocol(instance));
    pdebug(LOG_BACKEND, 6, "%s:ioctl_get_fw_config returned %d\n", __func__, static_cast<int>(read));
    // The command is sent only when the function mode was read and has a kModeNeedsSwitchType bit;
    // otherwise the adapter is left alone.
    if (read != 0 ||
        (config.view().u32(toka::fw_config::kFunctionMode) & toka::fw_config::kModeNeedsSwitchType) == 0)
        return 0;
    toka::fw::switch_type switch_type{};
    const uint32_t set = ioctl_set_switch_type(qm_port_number, switch_type, static_cast<uint8_t>(domain),
                                               static_cast<uint8_t>(phba_port), instance);
    pdebug(LOG_BACKEND, 6, "%s:ioctl_set_switch_type returned %d\n", __func__, static_cast<int>(set));
    return 0;
}

}  // extern "C"
