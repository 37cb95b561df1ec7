// A port's identity, state and PHY: its name and interface type stored once at start-up, and the state,
// transmit throttle, PHY type, physical link and FCoE port name read from the firmware on every request.
#include <cstdio>
#include <cstring>

#include "backend/addressing.h"
#include "backend/toolkit.h"
#include "backend/tree_helpers.h"
#include "engine/log.h"
#include "engine/status.h"
#include "engine/tree.h"
#include "firmware/cntr_additional_attribs.h"
#include "firmware/codec.h"
#include "firmware/link_status.h"
#include "firmware/pci_ids.h"
#include "firmware/phy_details.h"
#include "firmware/wrappers.h"
#include "port/handlers.h"
#include "port/phy_details.h"
#include "port/port_support.h"
#include "port/startup.h"

using toka::backend::adapter_of;
using toka::backend::Address;
using toka::backend::address_of;
using toka::backend::address_with_index;
using toka::backend::copy_stored;
using toka::backend::fail;
using toka::backend::generation_of;
using toka::backend::read_number;
using toka::backend::read_property;
using toka::backend::refuse_on_virtual_function;
using toka::backend::same_text;
using toka::codec::View;
using namespace toka::port;

namespace {

// The position is the interface type number from the PHY details, so the order must not change:
// type 3 reads as "SFP_PLUS_10GB_TYPE" and type 10 as "QSFP_TYPE". do_SetPortSpeed compares the
// stored InterfaceType with those two texts, so their spelling matters as well.
constexpr const char *kInterfaceTypeNames[] = {
    "CX4_10GB_TYPE", "XFP_10GB_TYPE",   "SFP_1GB_TYPE",    "SFP_PLUS_10GB_TYPE",      "KR_10GB_TYPE",
    "KX4_10GB_TYPE", "BASET_10GB_TYPE", "BASET_1000_TYPE", "BASEX_1000_TYPE",         "SGMII_TYPE",
    "QSFP_TYPE",     "KR4_TYPE",        "KR2_TYPE",        "INTERFACE_10GB_DISABLED",
};
// Highest interface type with a table entry. TOKA_update_interfacetype answers it with "Not
// Supported" before the lookup, so the last text in the table is not stored.
constexpr uint16_t kInterfaceDisabled = 13;
// Ties the range check to the table: 14 names for types 0 to 13. Adding a name without moving the
// bound stops the build.
static_assert(sizeof kInterfaceTypeNames / sizeof kInterfaceTypeNames[0] == kInterfaceDisabled + 1);

// port_state: a u32, 1 enabled; on Vondrel byte 0 bit 0 the state and byte 2 the physical port.
constexpr size_t kState = 0, kVondrelState = 0, kVondrelPort = 2;
// tx_throttle: a u32.
constexpr size_t kThrottle = 0;

// The return value means something only when *result is 0, because a failed command also returns
// false. Callers must test the status first.
bool port_state_enabled(toka_node *property, uint32_t qm_type, uint32_t *result) {
    const Address a = address_of(property);
    toka::fw::port_state record{};
    View r = record.view();
    uint32_t status;
    if (qm_type == toka::pci::kQmTypeVondrel) {
        // On Vondrel the port number also travels inside the request, cut to its low six bits. The
        // other generations get it only as a call argument.
        r.put_u8(kVondrelPort, a.phba_port & 0x3F);
        status = ioctl_vondrel_get_port_state(a.qm_port_number, record, a.domain, a.phba_port, a.transport);
    } else {
        status = ioctl_get_port_state(a.qm_port_number, record, a.domain, a.phba_port, a.transport);
    }
    *result = status;
    if (status != 0) return false;
    // The two layouts are tested differently. On Vondrel only bit 0 counts, so a byte of 3 is
    // enabled. Elsewhere the whole word must equal 1, so a word of 3 is disabled.
    return qm_type == toka::pci::kQmTypeVondrel ? (r.u8(kVondrelState) & 1) != 0 : r.u32(kState) == 1;
}

// The current personality of the property's adapter; false when it cannot be read.
bool current_personality(toka_node *property, char personality[TOKA_VALUE_LEN]) {
    toka_node *adapter = adapter_of(property);
    toka_node *group = toka::backend::child_group(adapter, "Personality");
    if (group == nullptr) return false;
    return read_property(group, "CurrentPersonality", personality);
}

}  // namespace

namespace toka::port {

// Returns the command's own status. On failure *out is left unwritten, so a caller must check for
// 0 before it uses a field. The interface type, PHY type and supported speed code all read the PHY
// through here.
uint32_t read_phy_details(const Address &a, PhyDetails *out) {
    toka::fw::phy_details record{};
    const uint32_t status =
        ioctl_get_phy_details(a.qm_port_number, record, a.domain, a.phba_port, a.transport);
    if (status != 0) return status;
    View r = record.view();
    out->phy_type = r.u16(toka::phy_details::kPhyType);
    out->interface_type = r.u16(toka::phy_details::kInterfaceType);
    out->speed_signature = r.u16(toka::phy_details::kSpeedSignature);
    out->auto_speeds = r.u16(toka::phy_details::kAutoSpeeds);
    out->fixed_speeds = r.u16(toka::phy_details::kFixedSpeeds);
    return 0;
}

}  // namespace toka::port

// Picks the command by generation, QM2 using the older one, and stores one character of the reply
// as the name. A missing parent or an Other or Unknown controller returns 1 before any command is
// sent.
extern "C" uint32_t TOKA_update_portname(uint32_t qm_port_number, toka_node *port_group) {
    if (port_group == nullptr || port_group->parent == nullptr) return 1;
    const uint32_t qm_type = get_qm_type(port_group->parent);
    if (qm_type == toka::pci::kQmTypeOther || qm_type == toka::pci::kQmTypeUnknown) return 1;
    // Does not end the update. A successful read further down replaces this text, so it stays only
    // when the port is out of range or the read fails.
    if (vm_flag) set_prop_val(port_group, "PortName", "N/A");
    const Address a = address_with_index(port_group, qm_port_number);
    toka::fw::port_name record{};
    uint32_t status;
    if (qm_type == toka::pci::kQmTypeQM2) {
        // QM2 is asked only for ports 0 and 1. A higher port is no error: it returns 0 and leaves
        // PortName as it was.
        if (a.phba_port > 1) return 0;
        status = ioctl_get_port_name(a.qm_port_number, record, a.domain, a.phba_port, a.transport);
    } else {
        // The newer command is used for ports 0 to 3. The check also bounds the reply byte picked
        // below: for port 2 a byte of 0x32 is stored as "2".
        if (a.phba_port > 3) return 0;
        status = ioctl_get_port_name_v1(a.qm_port_number, record, a.domain, a.phba_port, a.transport);
    }
    if (status != 0) return fail(toka::status::PortNameReadFailed);
    // Byte p of the reply names port p.
    return set_prop_val(port_group, "PortName", "%c", static_cast<char>(record.view().u8(a.phba_port)));
}

// Types 0 to 12 store their table name and type 13 stores "Not Supported", both returning the
// store's result. A failed read or a higher type stores "N/A" and returns 1.
extern "C" uint32_t TOKA_update_interfacetype(uint32_t qm_port_number, toka_node *port_group) {
    if (port_group == nullptr || port_group->parent == nullptr) return 1;
    if (get_qm_type(port_group->parent) == toka::pci::kQmTypeUnknown) return 1;
    PhyDetails phy;
    if (read_phy_details(address_with_index(port_group, qm_port_number), &phy) != 0) {
        set_prop_val(port_group, "InterfaceType", "N/A");
        return 1;
    }
    if (phy.interface_type == kInterfaceDisabled)
        return set_prop_val(port_group, "InterfaceType", "Not Supported");
    // Must come before the lookup: type 14 would index past the last of the 14 names.
    if (phy.interface_type > kInterfaceDisabled) {
        set_prop_val(port_group, "InterfaceType", "N/A");
        return 1;
    }
    return set_prop_val(port_group, "InterfaceType", "%s", kInterfaceTypeNames[phy.interface_type]);
}

// A get reads the firmware, stores the text on the port group and copies it to the buffer. A set
// first obtains the current text and sends a command only for a change. Other operations return 0
// once the controller type is known.
uint32_t handle_PortState(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op) {
    const uint32_t qm_type = generation_of(property);
    if (qm_type == toka::pci::kQmTypeUnknown) {
        pdebug(LOG_BACKEND, 3, "%s:Failed to get the controller type.\n", __func__);
        return 1;
    }
    toka_node *port = port_group_of(property);
    if (op == TOKA_OP_GET) {
        if (vm_flag) return refuse_on_virtual_function(buffer);
        uint32_t status = 0;
        const bool enabled = port_state_enabled(property, qm_type, &status);
        // Tested before enabled is used, since a failed read would otherwise be stored as
        // "Disabled".
        if (status != 0) return fail(toka::status::PortStateReadFailed);
        set_prop_val(port, "PortState", "%s", enabled ? "Enabled" : "Disabled");
        return copy_stored(property, buffer);
    }
    if (op != TOKA_OP_SET) return 0;
    if (vm_flag) return refuse_on_virtual_function();
    char current[TOKA_VALUE_LEN] = {};
    if (handle_PortState(property, current, 0) != 0) return 1;
    // A request equal to the current text succeeds here without a set command.
    if (same_text(current, buffer)) return 0;
    const bool enable = same_text(buffer, "Enabled");
    const Address a = address_of(property);
    toka::fw::port_state record{};
    View r = record.view();
    uint32_t status;
    if (qm_type == toka::pci::kQmTypeVondrel) {
        // Same layout as in port_state_enabled: enabling port 1 on Vondrel sends byte 0 = 1 and
        // byte 2 = 1, while the other generations send the u32 value 1 and no port.
        r.put_u8(kVondrelState, enable ? 1 : 0);
        r.put_u8(kVondrelPort, a.phba_port & 0x3F);
        status = ioctl_vondrel_set_port_state(a.qm_port_number, record, a.domain, a.phba_port, a.transport);
    } else {
        r.put_u32(kState, enable ? 1 : 0);
        status = ioctl_set_port_state(a.qm_port_number, record, a.domain, a.phba_port, a.transport);
    }
    // The new text is not stored here after a successful write. The next get reads it from the
    // firmware.
    if (status != 0) return fail(toka::status::PortStateWriteFailed);
    return 0;
}

// A throttle value is read only on QM2 with the "FcoE" personality; other known controllers answer
// a get with "N/A". A set goes through the current value, the support check and the range check
// before it reaches the firmware.
uint32_t handle_TXThrottle(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op) {
    if (vm_flag && (op == TOKA_OP_GET || op == TOKA_OP_SET)) return refuse_on_virtual_function(buffer);
    const uint32_t qm_type = generation_of(property);
    if (qm_type == toka::pci::kQmTypeUnknown) return 1;
    toka_node *port = port_group_of(property);
    // Ferrox is answered before the personality is read, for get and set alike, so no throttle
    // command is sent to it.
    if (qm_type == toka::pci::kQmTypeFerrox && (op == TOKA_OP_GET || op == TOKA_OP_SET)) {
        set_prop_val(port, "TXThrottle", "N/A");
        return copy_stored(property, buffer);
    }
    char personality[TOKA_VALUE_LEN] = {};
    if (!current_personality(property, personality)) return 1;
    // Both halves matter: the generation alone does not decide support, so the personality has to
    // be read before either operation can go on.
    const bool fcoe_qm2 = qm_type == toka::pci::kQmTypeQM2 && same_text(personality, "FcoE");
    const Address a = address_of(property);
    if (op == TOKA_OP_GET) {
        if (!fcoe_qm2) {
            set_prop_val(port, "TXThrottle", "N/A");
            return copy_stored(property, buffer);
        }
        toka::fw::tx_throttle record{};
        if (ioctl_get_tx_throttel(a.qm_port_number, record, a.domain, a.phba_port, a.transport) != 0)
            return fail(toka::status::TxThrottleReadFailed);
        // The word is shown as a signed number, so 0xFFFFFFFF is stored as "-1".
        if (set_prop_val(port, "TXThrottle", "%d", static_cast<int32_t>(record.view().u32(kThrottle))) != 0)
            return 1;
        return copy_stored(property, buffer);
    }
    if (op != TOKA_OP_SET) return 0;
    char current[TOKA_VALUE_LEN] = {};
    if (handle_TXThrottle(property, current, 0) != 0) return 1;
    // Stands before the support check, so a request that repeats the current text succeeds even
    // where a change would be refused.
    if (same_text(current, buffer)) return 0;
    // QM3 is refused whatever its personality, QM2 only when the personality is not "FcoE".
    if (qm_type == toka::pci::kQmTypeQM3 || (qm_type == toka::pci::kQmTypeQM2 && !fcoe_qm2))
        return fail(toka::status::TxThrottleUnsupported);
    uint32_t value = 0;
    // Only decimal 1 and 2 pass. "0", "3" and text that is not a number end here, before a record
    // is filled.
    if (!read_number(buffer, 10, &value) || (value != 1 && value != 2))
        return fail(toka::status::TxThrottleInvalid);
    toka::fw::tx_throttle record{};
    record.view().put_u32(kThrottle, value);
    if (ioctl_set_tx_throttel(a.qm_port_number, record, a.domain, a.phba_port, a.transport) != 0)
        return fail(toka::status::TxThrottleWriteFailed);
    return 0;
}

// The operation is ignored and each call reads the PHY. The type is stored in hexadecimal, so 10
// becomes "0xa". A failed read stores "N/A" and returns the firmware's status.
uint32_t handle_PHYType(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t) {
    toka_node *port = port_group_of(property);
    PhyDetails phy;
    const uint32_t status = read_phy_details(address_of(property), &phy);
    uint32_t result;
    if (status == 0) {
        result = set_prop_val(port, "PHYType", "0x%x", phy.phy_type);
    } else {
        set_prop_val(port, "PHYType", "N/A");
        result = status;
    }
    // Runs on both paths, so the caller gets the "N/A" text together with the error status.
    copy_stored(property, buffer);
    return result;
}

uint32_t handle_PhysicalLinkStatus(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t) {
    toka_node *port = port_group_of(property);
    const Address a = address_of(property);
    toka::fw::link_status record{};
    const uint32_t status =
        ioctl_get_link_status_v1(a.qm_port_number, record, a.domain, a.phba_port, a.transport);
    // Returns before anything is stored or copied, so the earlier PhysicalLinkStatus text and the
    // caller's buffer stay as they were.
    if (status != 0) {
        return fail(toka::status::NicParamsNotRead, status);
    }
    // The link state is derived from the speed field: any speed code other than the link-down
    // value counts as up.
    const bool up = record.view().u8(toka::link_status::kPhysicalPortSpeed) != toka::link_status::kLinkDown;
    const uint32_t result = set_prop_val(port, "PhysicalLinkStatus", "%s", up ? "Up" : "Down");
    copy_stored(property, buffer);
    return result;
}

uint32_t handle_FCoEWWPN(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t) {
    toka_node *port = port_group_of(property);
    const Address a = address_of(property);
    toka::fw::cntr_additional_attribs record{};
    // The attributes are requested only for transport values 1 and 2. With other values no command
    // is sent and the name is formatted from the value-initialised record.
    if (a.transport == 1 || a.transport == 2) {
        const uint32_t status =
            ioctl_get_cnt_additional_attribs(a.qm_port_number, record, a.domain, a.phba_port, a.transport);
        if (status != 0) {
            return fail(toka::status::AdditionalAttributesFailed, status);
        }
    }
    // The eight bytes are printed in record order, two digits each, so 0x0a gives "0a" and the
    // text is 23 characters long with its seven colons.
    uint8_t w[8];
    record.view().get_bytes(toka::cntr_additional_attribs::kFcoeWwpn, w, sizeof w);
    if (set_prop_val(port, "FCoEWWPN", "%02x:%02x:%02x:%02x:%02x:%02x:%02x:%02x", w[0], w[1], w[2], w[3],
                     w[4], w[5], w[6], w[7]) != 0)
        return 1;
    return copy_stored(property, buffer);
}
