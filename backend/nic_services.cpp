/*
 * Answers property queries about NIC and iSCSI functions by reading the adapter through driver
 * calls, or from tables and attribute blocks already held in memory, and formatting the result as
 * text. Most functions write straight into the group they are given or into its Driver child,
 * while the PCI location and PCI Express queries fill the caller's buffers. Values this host does
 * not supply are shown as N/A and count as success, so a nonzero return is kept for failed reads,
 * failed writes, unusable arguments and refused settings. The only shared state used directly is
 * toka_glob, which is read here and not changed.
 */
#include "backend/nic_services.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "backend/addressing.h"
#include "backend/toolkit.h"
#include "backend/tree_helpers.h"
#include "engine/log.h"
#include "engine/status.h"
#include "firmware/cntr_attribs.h"
#include "firmware/codec.h"
#include "firmware/devices.h"
#include "firmware/mac_records.h"
#include "firmware/pci_config.h"
#include "firmware/pci_ids.h"
#include "firmware/state.h"
#include "firmware/wrappers.h"

using toka::backend::child_group;
using toka::backend::fail;
using toka::backend::is_group_named;
using toka::codec::View;
namespace ca = toka::cntr_attribs;

namespace {

constexpr char kNotAvailable[] = "N/A";

// NIC indexes are 1-based, so 0 is refused. The upper bound is the smaller of the discovered NIC
// count and TOKA_MAX_DEVICES, which keeps nic_index - 1 inside a table of that many devices.
bool valid_nic_index(uint32_t nic_index) {
    return nic_index >= 1 && nic_index <= static_cast<uint32_t>(toka_glob.nic_valid_hba) &&
           nic_index <= static_cast<uint32_t>(TOKA_MAX_DEVICES);
}

// The PCI Express link status word of the function: Vondrel reads it through the NIC driver, the other
// generations through the firmware's view of the configuration space. False when no function applies.
enum class LinkRead { Value, NotApplicable, Failed };

// Only a Value result means that *value may be used. The caller turns NotApplicable into N/A and
// Failed into an error status, so the two must stay distinct.
LinkRead read_link_status(uint32_t qm_port_number, uint32_t domainid, uint32_t phba_port, uint32_t qm_type,
                          toka_node *group, uint32_t *value) {
    const bool nic = is_group_named(group, "NICPhysicalHBA");
    const bool iscsi = is_group_named(group, "iSCSIPhysicalHBA");
    if (qm_type == toka::pci::kQmTypeVondrel) {
        // The driver serves NIC functions only. The link belongs to the adapter, so an iSCSI function
        // reads it through a NIC function of the same adapter.
        uint32_t nic_index = qm_port_number;
        if (!nic) {
            const int32_t index =
                get_port_number(get_first_instance(toka::backend::adapter_of(group), "NICPhysicalHBA"));
            // An adapter without a usable NIC function, like a group that is neither NIC nor
            // iSCSI, ends here as not applicable rather than as a read error. The test for zero or
            // below also keeps a negative number from being cast to a huge index.
            if (!iscsi || index <= 0) return LinkRead::NotApplicable;
            nic_index = static_cast<uint32_t>(index);
        }
        // The PCI Express link status dword of the Vondrel function's configuration space.
        constexpr uint32_t kVondrelLinkStatus = 164;
        if (ioctl_vondrel_read_pci_conf(nic_index, kVondrelLinkStatus, 4, value) != 0)
            return LinkRead::Failed;
        return LinkRead::Value;
    }
    if (!nic && !iscsi) return LinkRead::NotApplicable;
    // The reply holds the image of configuration space indexed by configuration offset.
    constexpr uint32_t kLinkStatus = 208;
    toka::fw::pci_config request{};
    View r = request.view();
    // Request and reply share one buffer: the offset and count go in through this view, and after
    // the call the same view reads the dword at kData + 208.
    r.put_u32(toka::pci_config::kOffset, kLinkStatus);
    r.put_u32(toka::pci_config::kCount, 4);
    if (ioctl_read_pci_conf(qm_port_number, request, static_cast<uint8_t>(domainid),
                            static_cast<uint8_t>(phba_port), nic ? TRANSPORT_NIC : TRANSPORT_ISCSI) != 0)
        return LinkRead::Failed;
    *value = r.u32(toka::pci_config::kData + kLinkStatus);
    return LinkRead::Value;
}

// What a property shows where this host has no value for it.
uint32_t not_available(toka_node *group, const char *name) {
    // The result of the property write is not passed on; the caller sees success either way.
    set_prop_val(group, name, "%s", kNotAvailable);
    return 0;
}

uint32_t not_available(char out[TOKA_VALUE_LEN]) {
    toka::backend::copy_value(out, kNotAvailable);
    return 0;
}

// The PCI Express generations' transfer rates by link speed code.
bool link_rate(uint32_t code, double *rate) {
    // Entry 0 is a placeholder so that the code itself is the index: code 3 gives 8.0. The speed
    // field is three bits wide, so code 7 can arrive and is refused by the bound below.
    static constexpr double kRates[] = {0.0, 2.5, 5.0, 8.0, 16.0, 32.0, 64.0};
    if (code == 0 || code >= sizeof kRates / sizeof kRates[0]) return false;
    *rate = kRates[code];
    return true;
}

}  // namespace

extern "C" {

// A zero in failed says that the attribute block was read and can supply all four texts. Otherwise
// a NIC falls back to the location table. The attributes pointer must be non-null even for that
// fallback.
uint32_t TOKA_get_pci_bdf(uint32_t index, char bus[TOKA_VALUE_LEN], char device[TOKA_VALUE_LEN],
                          char function[TOKA_VALUE_LEN], char serial[TOKA_VALUE_LEN], uint32_t transport,
                          const uint8_t *attributes, uint32_t failed) {
    if (attributes == nullptr || bus == nullptr || device == nullptr || function == nullptr ||
        serial == nullptr)
        return 1;
    if (failed == 0) {
        // The view takes a mutable pointer, hence the cast; the block is only read through it.
        View a(const_cast<uint8_t *>(attributes), toka::fw::cntr_attribs::kSize);
        snprintf(bus, TOKA_VALUE_LEN, "0x%x", a.u8(ca::kPciBus));
        snprintf(device, TOKA_VALUE_LEN, "0x%x", a.u8(ca::kPciDevice));
        snprintf(function, TOKA_VALUE_LEN, "0x%x", a.u8(ca::kPciFunction));
        a.get_text(ca::kSerialNumber, ca::kTextField, serial, 33);
        pdebug(LOG_BACKEND, 6, "%s:serial_number = %s\n", __func__, serial);
        return 0;
    }
    if (transport == TRANSPORT_NIC && index >= 1 && index <= static_cast<uint32_t>(TOKA_MAX_DEVICES)) {
        const nic_pci_loc &l = toka_glob.nic_pci_location[index];
        snprintf(bus, TOKA_VALUE_LEN, "0x%x", l.bus);
        snprintf(device, TOKA_VALUE_LEN, "0x%x", l.device);
        snprintf(function, TOKA_VALUE_LEN, "0x%x", l.function);
        // The fallback takes only bus, device and function from the table, so the serial number is
        // given as 0.
        snprintf(serial, TOKA_VALUE_LEN, "0");
        return 0;
    }
    // Other transports and out-of-range indexes have no fallback, and the output buffers are left
    // as they were.
    pdebug(LOG_BACKEND, 3, "%s:Controller Attributes IOCTL failed.\n", __func__);
    return 1;
}

// Any property name other than PCIExpressLinkSpeed, compared without regard to case, is answered
// with the link width.
uint32_t TOKA_get_pci_express_data(uint32_t qm_port_number, uint32_t domainid, uint32_t phba_port,
                                   uint32_t qm_type, toka_node *group, const char *property,
                                   char out[TOKA_VALUE_LEN]) {
    if (out == nullptr || property == nullptr) return 1;
    uint32_t value = 0;
    switch (read_link_status(qm_port_number, domainid, phba_port, qm_type, group, &value)) {
        case LinkRead::Failed:
            return fail(toka::status::PciConfigUnreadable);
        case LinkRead::NotApplicable:
            return not_available(out);
        case LinkRead::Value:
            break;
    }
    if (strcasecmp(property, "PCIExpressLinkSpeed") == 0) {
        // The link status register is the upper half of the dword, so its speed field starts at
        // bit 16 and its width field at bit 20. For example, 0x00830000 gives speed code 3, shown
        // as 8.0GT/s, and width 8, shown as x8.
        const uint32_t code = (value >> 16) & 0x7;
        pdebug(LOG_BACKEND, 6, "%s:speed  = %d\n", __func__, static_cast<int>(code));
        double rate = 0;
        if (!link_rate(code, &rate)) return not_available(out);
        snprintf(out, TOKA_VALUE_LEN, "%.1fGT/s", rate);
        return 0;
    }
    const uint32_t width = (value >> 20) & 0x3F;
    pdebug(LOG_BACKEND, 6, "%s:width  = %d\n", __func__, static_cast<int>(width));
    // A width of zero describes no usable link, so it is shown as N/A instead of x0.
    if (width == 0) return not_available(out);
    snprintf(out, TOKA_VALUE_LEN, "x%u", width);
    return 0;
}

uint32_t TOKA_update_nic_ifname(toka_node *group, uint32_t nic_index) {
    // The index check must come first: the short circuit keeps the name table from being read with
    // a bad index.
    if (!valid_nic_index(nic_index) ||
        set_prop_val(group, "IfName", "%s", toka_glob.nic_ifname[nic_index - 1]) != 0) {
        pdebug(LOG_BACKEND, 3, "%s:Failed to update NIC Ifname\n", __func__);
        return 1;
    }
    return 0;
}

// The MTU is a 16-bit field of the device information block that the driver call fills. A failed
// call and a failed property write both return 1.
uint32_t TOKA_get_nic_mtusize(toka_node *group, uint32_t nic_index) {
    uint8_t dinfo[976] = {};
    if (ioctl_get_mtu(nic_index, dinfo) != 0) return 1;
    const uint16_t mtu = View(dinfo, sizeof dinfo).u16(toka::devices::dinfo::kMtu);
    return set_prop_val(group, "MTUSize", "%d", mtu) != 0 ? 1 : 0;
}

// Reads the same block as the MTU query but publishes its link-down reason byte, as a decimal
// number. Only a failed driver call is reported; the result of the property write is ignored.
uint32_t TOKA_get_over_temperature(toka_node *group, uint32_t nic_index) {
    uint8_t dinfo[976] = {};
    if (ioctl_get_mtu(nic_index, dinfo) != 0) return 1;
    set_prop_val(group, "PHYLinkDownReason", "%d", dinfo[toka::devices::dinfo::kLinkDownReason]);
    return 0;
}

uint32_t TOKA_get_nic_macaddress(toka_node *group) {
    const int32_t index = get_port_number(group);
    toka::fw::mac_query query{};
    View q = query.view();
    q.put_u8(toka::mac_query::kAddressType, 1);
    q.put_u8(toka::mac_query::kPermanent, 1);
    // A negative port number is caught before the cast to unsigned and before the driver is
    // called; it ends in the same status as a failed query.
    if (index < 0 ||
        ioctl_get_mac_query(static_cast<uint32_t>(index), query, static_cast<uint8_t>(get_domain_id(group)),
                            static_cast<uint8_t>(get_phba_port_number(group)), TRANSPORT_NIC) != 0)
        return fail(toka::status::MacAddressUnread);
    uint8_t m[6];
    // The reply comes back in the query buffer. The six bytes are printed as two lowercase hex
    // digits each, joined by dashes, so 0x02 and 0x0a start the text as 02-0a.
    q.get_bytes(toka::mac_query::kAddress, m, sizeof m);
    set_prop_val(group, "MACAddress", "%02x-%02x-%02x-%02x-%02x-%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
    return 0;
}

// Changes nothing on the adapter and reports every request as a setting this system does not
// support.
uint32_t TOKA_set_nic_macaddress(void) {
    return fail(toka::status::SettingUnsupportedInOs);
}

uint32_t TOKA_get_driver_name(toka_node *group, uint32_t, uint32_t transport) {
    toka_node *driver = child_group(group, "Driver");
    if (driver == nullptr) return 1;
    const char *name = transport == TRANSPORT_NIC     ? "qm2net.o"
                       : transport == TRANSPORT_ISCSI ? "qm2iscsi.o"
                                                      : nullptr;
    // A transport other than NIC or iSCSI has no driver name to show; the property is left alone
    // and the call succeeds. The Driver child must exist even then.
    if (name == nullptr) return 0;
    if (set_prop_val(driver, "DriverName", "%s", name) != 0) {
        pdebug(LOG_BACKEND, 3, "%sFailed to get driver details\n", __func__);
        return 1;
    }
    return 0;
}

uint32_t TOKA_get_driver_version(toka_node *group, uint32_t, uint32_t, const uint8_t *attributes,
                                 uint32_t failed) {
    if (failed != 0 || attributes == nullptr) return 1;
    toka_node *driver = child_group(group, "Driver");
    if (driver == nullptr) return 1;
    // One byte more than the attribute field, leaving room for the terminator when the version
    // text fills the field.
    char version[ca::kTextField + 1];
    View(const_cast<uint8_t *>(attributes), toka::fw::cntr_attribs::kSize)
        .get_text(ca::kDriverVersion, ca::kTextField, version, sizeof version);
    pdebug(LOG_BACKEND, 6, "Driver version = %s\n", version);
    if (set_prop_val(driver, "DriverVersion", "%s", version) != 0) {
        pdebug(LOG_BACKEND, 3, "%sFailed to get driver details\n", __func__);
        return 1;
    }
    return 0;
}

uint32_t TOKA_get_address_origin(toka_node *group) {
    return not_available(group, "AddressOrigin");
}

// The context pointer is ignored here and in the address queries that follow; N/A is the answer
// whatever the caller passes.
uint32_t TOKA_get_nic_ipaddress(void *, char buffer[TOKA_VALUE_LEN]) {
    return not_available(buffer);
}

uint32_t TOKA_get_nic_iftype(void *, toka_node *group) {
    return not_available(group, "IPProtocolIfType");
}

uint32_t TOKA_get_nic_subnetmask(void *, toka_node *group) {
    return not_available(group, "SubnetMask");
}

uint32_t TOKA_get_nic_gateway(void *, toka_node *group) {
    return not_available(group, "Gateway");
}

uint32_t TOKA_get_nic_ipv6gateway(void *, toka_node *group) {
    return not_available(group, "IPv6GateWay");
}

uint32_t TOKA_enumerate_nic_domain(void) {
    return 0;
}

uint32_t TOKA_update_nic_port_number(void) {
    return 0;
}

}  // extern "C"
