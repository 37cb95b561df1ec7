// The adapter's OEM parameters (oem_params), each function's factory-default MAC address, the NIC
// functions' interface names, and the lookups that name an adapter by its serial number or bus number.
#include "adapter/oem.h"

#include <cstdio>

#include "adapter/startup.h"
#include "backend/addressing.h"
#include "backend/toolkit.h"
#include "backend/tree_helpers.h"
#include "engine/log.h"
#include "engine/status.h"
#include "engine/tree.h"
#include "firmware/codec.h"
#include "firmware/mac_records.h"
#include "firmware/oem_params.h"
#include "firmware/pci_ids.h"
#include "firmware/state.h"
#include "firmware/wrappers.h"

using toka::backend::fail;

namespace {

using toka::codec::View;

using toka::oem_params::kMakerSerial;
using toka::oem_params::kMakerSerialWidth;
using toka::oem_params::kOemSerial;
using toka::oem_params::kOemSerialWidth;
using toka::oem_params::kPersonalityWord;

// The OEM serial: up to the first 0 or 0xFF byte, at most the field's 24 characters.
void oem_serial(View r, char out[25]) {
    // n stops at 24 at the latest, so the terminator fits the 25 bytes of out. A field that begins
    // with 0 or 0xFF gives an empty string.
    size_t n = 0;
    for (; n < kOemSerialWidth; ++n) {
        const uint8_t c = r.u8(kOemSerial + n);
        if (c == 0 || c == 0xFF) break;
        out[n] = static_cast<char>(c);
    }
    out[n] = '\0';
}

// Both texts count as having no serial number, which sends the lookups below to the PCI bus number
// instead.
bool unusable_serial(const char *text) {
    return text[0] == '\0' || toka::backend::same_text(text, "N/A");
}

}  // namespace

extern "C" {

// Fills three properties of the OEM group from a single firmware read. The type of the adapter
// decides how the maker's serial is laid out, and types other or unknown are turned away before
// the firmware is asked.
uint32_t TOKA_update_oem_props(toka_node *adapter) {
    using namespace toka;
    toka_node *oem = backend::child_group(adapter, "OEM");
    if (adapter == nullptr || oem == nullptr) return 1;
    // The firmware is not read in this case. The properties are set to "N/A", yet the result is
    // still 1, so a caller can't take 1 to mean that nothing was stored.
    if (vm_flag != 0) {
        set_prop_val(oem, "OEMSerialNumber", "N/A");
        set_prop_val(oem, "PersonalityManagementWord", "N/A");
        set_prop_val(oem, "TarvekSerialNumber", "N/A");
        return 1;
    }
    const uint32_t type = get_qm_type(adapter);
    if (type == pci::kQmTypeOther || type == pci::kQmTypeUnknown) return 1;
    backend::Address a;
    if (!backend::first_function_address(adapter, &a)) return 1;
    fw::oem_params record{};
    if (ioctl_get_oem_params(a.qm_port_number, record, 0, 0, get_qm_instance(adapter)) != 0)
        return fail(status::OemReadFailed);
    View r = record.view();
    char maker[64], serial[25];
    oem_serial(r, serial);
    uint32_t failed = 0;
    if (type == pci::kQmTypeVondrel) {
        // Two characters and four bytes.
        const uint8_t first = r.u8(kMakerSerial);
        // A first byte of 0 or 255 marks the field as blank. Otherwise the bytes 'A', 'B', 0x12,
        // 0x34, 0x56, 0x78 give "AB12345678".
        if (first >= 1 && first <= 254) {
            snprintf(maker, sizeof maker, "%c%c%02x%02x%02x%02x", first, r.u8(kMakerSerial + 1),
                     r.u8(kMakerSerial + 2), r.u8(kMakerSerial + 3), r.u8(kMakerSerial + 4),
                     r.u8(kMakerSerial + 5));
        } else {
            snprintf(maker, sizeof maker, "N/A");
        }
        // A field that starts with 0xFF left serial empty above and becomes "N/A" here. The other
        // branch has no such step and stores the empty string.
        if (r.u8(kOemSerial) == 0xFF || r.u8(kOemSerial + 1) == 0) snprintf(serial, sizeof serial, "N/A");
    } else {
        // Two characters and ten bytes.
        int n = snprintf(maker, sizeof maker, "%c%c", r.u8(kMakerSerial), r.u8(kMakerSerial + 1));
        // n is the offset of the next hex pair, and the room left shrinks with it. Ten bytes add
        // 20 characters to the first two, well within the 64 of maker.
        for (size_t i = 2; i < kMakerSerialWidth; ++i)
            n += snprintf(maker + n, sizeof maker - static_cast<size_t>(n), "%02x", r.u8(kMakerSerial + i));
    }
    // The results are gathered with OR so that one failed store does not keep the other properties
    // from being written.
    failed |= set_prop_val(oem, "TarvekSerialNumber", "%s", maker);
    failed |= set_prop_val(oem, "OEMSerialNumber", "%s", serial);
    failed |= set_prop_val(oem, "PersonalityManagementWord", "0x%08x", r.u32(kPersonalityWord));
    if (failed != 0) pdebug(LOG_BACKEND, 3, "%s:failed to store the OEM properties\n", __func__);
    return failed != 0 ? 1 : 0;
}

// Asks the firmware for the function's permanent MAC address and stores it as
// FactoryDefaultMACAddress. Two groups of adapter types use two different requests; both leave six
// bytes in mac for the shared store at the end.
uint32_t TOKA_update_fd_mac(uint32_t qm_port_number, toka_node *function, uint32_t protocol) {
    using namespace toka;
    if (function == nullptr || function->parent == nullptr) {
        pdebug(LOG_BACKEND, 3, "%s:no function group\n", __func__);
        return 1;
    }
    const uint32_t type = get_qm_type(function->parent);
    if (type == pci::kQmTypeUnknown) return 1;
    toka_node *target = function;
    // For iSCSI the property sits two groups down, in Network/NICConfiguration; for other
    // protocols it is on the function itself.
    if (protocol == TRANSPORT_ISCSI) {
        target = backend::child_group(backend::child_group(function, "Network"), "NICConfiguration");
        if (target == nullptr) return 1;
    }
    char text[TOKA_VALUE_LEN];
    uint32_t number = 0;
    // The number has to parse because it becomes an index into the factory list below.
    if (!backend::function_number_text(function, text) || !backend::read_number(text, &number)) {
        pdebug(LOG_BACKEND, 3, "%s: pf_num is invalid\n", __func__);
        return 1;
    }
    const uint8_t domain = static_cast<uint8_t>(get_domain_id(function));
    const uint8_t port = static_cast<uint8_t>(get_phba_port_number(function));
    uint8_t mac[6];
    if (type == pci::kQmTypeQM2 || type == pci::kQmTypeQM3) {
        // The factory list holds the addresses of PCI functions 0 to 7 only.
        if (number >= mac_query::kListedFunctions) return fail(status::PermanentMacFailed);
        fw::mac_query query{};
        query.view().put_u8(mac_query::kAddressType, mac_query::kFunctionList);
        if (ioctl_get_mac_query(qm_port_number, query, domain, port, protocol) != 0) goto failed;
        // Each function's address lies one stride after the previous one, so function 3 starts
        // three strides past kFunctionAddresses. The check on number above keeps this offset
        // inside the list.
        query.view().get_bytes(mac_query::kFunctionAddresses + mac_query::kFunctionStride * number, mac,
                               sizeof mac);
    } else if (type == pci::kQmTypeVondrel || type == pci::kQmTypeFerrox) {
        fw::mac_list list{};
        View l = list.view();
        l.put_u8(mac_list::kAddressType, mac_query::kFunctionList);
        // This request returns the address wanted at a fixed offset, so number plays no part. The
        // flag asks for the permanent address.
        l.put_u8(mac_list::kPermanent, 1);
        if (ioctl_get_mac_list(qm_port_number, list, domain, port, protocol) != 0) goto failed;
        l.get_bytes(mac_list::kAddress, mac, sizeof mac);
    } else {
        // Other known types have no request here: the property stays as it is and the call counts
        // as a success.
        return 0;
    }
    return set_prop_val(target, "FactoryDefaultMACAddress", "%02x-%02x-%02x-%02x-%02x-%02x", mac[0], mac[1],
                        mac[2], mac[3], mac[4], mac[5]) != 0
               ? 1
               : 0;
failed:
    return fail(status::PermanentMacFailed);
}

// Copies the interface names held in toka_glob to the IfName property of each NIC function of each
// adapter. It reports 0 even if some functions were passed over.
uint32_t update_nic_ifname(void) {
    using namespace toka;
    toka_node *root = get_node(0);
    backend::for_each_instance(root, "Quilmar", [](toka_node *adapter) {
        backend::for_each_instance(adapter, "NICPhysicalHBA", [](toka_node *function) {
            // Port numbers start at 1 and the table at 0, so port 1 reads nic_ifname[0]. A
            // function with no record, or with a number outside the table, keeps its present
            // IfName.
            const nhandle *record = toka_nhandle_of(function);
            if (record != nullptr && record->qm_port_number >= 1 &&
                record->qm_port_number <= static_cast<uint32_t>(TOKA_MAX_DEVICES))
                set_prop_val(function, "IfName", "%s", toka_glob.nic_ifname[record->qm_port_number - 1]);
            return true;
        });
        return true;
    });
    return 0;
}

// Uses the adapter's first physical function of whatever kind. The two serial number lookups below
// fall back on it.
uint32_t TOKA_get_pci_bus_number(toka_node *adapter, char out[TOKA_VALUE_LEN]) {
    using namespace toka;
    toka_node *function = backend::first_function(adapter);
    if (function == nullptr) {
        pdebug(LOG_BACKEND, 3, "%s:no physical function\n", __func__);
        return 1;
    }
    toka_node *pci = backend::child_group(function, "PCI");
    return pci != nullptr && backend::read_property(pci, "BusNumber", out) ? 0 : 1;
}

// count is read as well as written: rows are added from the index it holds on entry. The caller
// must set it beforehand and give table a row for each adapter.
uint32_t TOKA_enumerate_serial_numbers(uint32_t *count, char (*table)[TOKA_VALUE_LEN]) {
    using namespace toka;
    if (count == nullptr || table == nullptr) return 1;
    toka_node *root = get_node(0);
    toka_node *first = get_first_instance(root, "Quilmar");
    if (first == nullptr || backend::instance_number(first) < 0) return 1;
    uint32_t result = 0;
    backend::for_each_instance(root, "Quilmar", [&](toka_node *adapter) {
        // The fallback writes over the same row, so a rejected serial such as "N/A" does not stay
        // in the table.
        char *row = table[*count];
        if (!backend::read_property(adapter, "SerialNumber", row) || unusable_serial(row)) {
            if (TOKA_get_pci_bus_number(adapter, row) != 0) {
                // The name is spelled out because __func__ inside a lambda would name the lambda's
                // own call operator.
                pdebug(LOG_BACKEND, 3, "%s:no bus number for the adapter\n", "TOKA_enumerate_serial_numbers");
                result = 1;
                // Returning false ends the walk. Rows already filled stay, and count covers just
                // those.
                return false;
            }
        }
        ++*count;
        return true;
    });
    return result;
}

// Accepts a node below the adapter and climbs to it. The order of serial number first, bus number
// second matches TOKA_enumerate_serial_numbers, so both name an adapter by the same text.
uint32_t TOKA_get_asic_serial_number(toka_node *node, char out[TOKA_VALUE_LEN]) {
    using namespace toka;
    toka_node *adapter = backend::adapter_of(node);
    if (adapter == nullptr || out == nullptr) return 1;
    if (backend::read_property(adapter, "SerialNumber", out) && !unusable_serial(out)) return 0;
    if (TOKA_get_pci_bus_number(adapter, out) != 0) {
        pdebug(LOG_BACKEND, 3, "%s:no bus number for the adapter\n", __func__);
        return 1;
    }
    return 0;
}

}  // extern "C"
