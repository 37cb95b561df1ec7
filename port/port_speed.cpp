// A port's link speed: the speeds its PHY supports (stored at start-up), the speed setting last applied
// (read from the firmware) and the action that checks and sends a new setting.
#include <cstdio>
#include <cstring>
#include <string>

#include "backend/addressing.h"
#include "backend/toolkit.h"
#include "backend/tree_helpers.h"
#include "engine/log.h"
#include "engine/status.h"
#include "engine/tree.h"
#include "firmware/codec.h"
#include "firmware/pci_ids.h"
#include "firmware/phy_details.h"
#include "firmware/wrappers.h"
#include "port/handlers.h"
#include "port/phy_details.h"
#include "port/port_speed_table.h"
#include "port/port_support.h"
#include "port/startup.h"

using toka::backend::Address;
using toka::backend::address_of;
using toka::backend::address_with_index;
using toka::backend::copy_stored;
using toka::backend::copy_value;
using toka::backend::fail;
using toka::backend::read_number;
using toka::backend::read_property;
using toka::backend::refuse_on_virtual_function;
using toka::backend::same_text;
using toka::backend::stored_value;
using toka::codec::View;
using namespace toka::port;

namespace {

// link_speed: request byte 0 the port; reply u16 the port speed code and u16 the DAC cable length.
constexpr size_t kLinkSpeedPort = 0, kLinkSpeedCode = 0, kLinkSpeedDac = 2;
// port_speed: the physical and virtual port, the u16 speed code and the u16 DAC cable length.
constexpr size_t kSpeedPhyPort = 0, kSpeedVirtualPort = 1, kSpeedCode = 2, kSpeedDac = 4;

// Entry n names bit n of the PHY's speed masks, so the order is fixed by the firmware. The texts
// must also match the single speeds in kPortSpeedTable, because do_SetPortSpeed compares requests
// with the lists built from them.
constexpr const char *kMaskNames[] = {"10Mb", "100Mb", "1Gb", "10Gb", "20Gb", "40Gb"};

// Joins the names of the set bits from the lowest up: 0x000C has bits 2 and 3 and gives
// "1Gb,10Gb". An empty mask gives "0", and bits from 6 up add nothing.
std::string mask_text(uint16_t mask) {
    if (mask == 0) return "0";
    std::string out;
    for (size_t bit = 0; bit < sizeof kMaskNames / sizeof kMaskNames[0]; ++bit) {
        if ((mask & (1u << bit)) == 0) continue;
        if (!out.empty()) out += ",";
        out += kMaskNames[bit];
    }
    return out;
}

// The n-th (0-based) entry of a comma-separated list; empty when there is none.
std::string list_entry(const char *list, int n) {
    std::string all = list ? list : "";
    size_t start = 0;
    // Each round skips one entry. For "1Gb,10Gb" and n = 1 the comma is at 3, start becomes 4 and
    // "10Gb" is returned. For n = 2 no second comma is found and the result is empty.
    for (int i = 0; i < n; ++i) {
        const size_t comma = all.find(',', start);
        if (comma == std::string::npos) return {};
        start = comma + 1;
    }
    const size_t end = all.find(',', start);
    return all.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The vNIC state of the NIC function on the port: "False" on Vondrel and when no NIC function serves the
// port (no vNIC can be enabled there), else the function's vNICEnabled ("" without a vNIC group). 0, or 1
// with status 259 when the adapter has no NIC function and 222 when a state cannot be read (unless the
// read set its own).
uint32_t vnic_state(toka_node *adapter, uint32_t qm_type, const char *port_number,
                    char state[TOKA_VALUE_LEN]) {
    // Cleared first because the path for a function without a vNIC group returns 0 and leaves the
    // text empty.
    state[0] = '\0';
    if (qm_type == toka::pci::kQmTypeVondrel) {
        copy_value(state, "False");
        return 0;
    }
    toka_node *function = nullptr;
    bool failed = false, any = false;
    // The callback returns true to go on to the next function and false to stop, either at the
    // match or at the first PortNumber that cannot be read.
    toka::backend::for_each_instance(adapter, "NICPhysicalHBA", [&](toka_node *f) {
        // Keeps two cases apart that both leave function NULL: an adapter without NIC functions,
        // which is an error, and one whose functions serve other ports, which gives "False".
        any = true;
        char number[TOKA_VALUE_LEN] = {};
        if (!read_property(f, "PortNumber", number)) {
            failed = true;
            return false;
        }
        if (strcmp(number, port_number) != 0) return true;
        function = f;
        return false;
    });
    if (!any) return fail(toka::status::NoNicFunction);
    // Must come before the NULL test below, or an unreadable PortNumber would pass for a port that
    // no NIC function serves.
    if (failed) return fail(toka::status::PortSpeedFailed);
    if (function == nullptr) {
        copy_value(state, "False");
        return 0;
    }
    toka_node *vnic = toka::backend::child_group(function, "vNIC");
    if (vnic == nullptr || read_property(vnic, "vNICEnabled", state)) return 0;
    return toka::backend::name_failure(1, toka::status::PortSpeedFailed);
}

}  // namespace

// Turns the PHY's two speed masks into the lists that do_SetPortSpeed later checks requests
// against. If the PHY details cannot be read, neither list is stored.
extern "C" uint32_t TOKA_update_speed_props(uint32_t qm_port_number, toka_node *port_group) {
    if (port_group == nullptr || port_group->parent == nullptr) return 1;
    const uint32_t qm_type = get_qm_type(port_group->parent);
    if (qm_type == toka::pci::kQmTypeUnknown) return 1;
    // QM2 gets "N/A" without a PHY query. The results are joined with | and not ||, so both
    // properties are stored even when one store fails.
    if (qm_type == toka::pci::kQmTypeQM2)
        return set_prop_val(port_group, "ANSpeedsSupported", "N/A") |
               set_prop_val(port_group, "ForceSpeedsSupported", "N/A");
    PhyDetails phy;
    if (read_phy_details(address_with_index(port_group, qm_port_number), &phy) != 0)
        return fail(toka::status::PhyDetailsReadFailed);
    // The signature tells whether the speed masks were filled in. Without it they must not be
    // turned into speed names.
    if (phy.speed_signature != toka::phy_details::kSpeedSignatureValid)
        return set_prop_val(port_group, "ANSpeedsSupported", "N/A") |
               set_prop_val(port_group, "ForceSpeedsSupported", "N/A");
    return set_prop_val(port_group, "ANSpeedsSupported", "%s", mask_text(phy.auto_speeds).c_str()) |
           set_prop_val(port_group, "ForceSpeedsSupported", "%s", mask_text(phy.fixed_speeds).c_str());
}

// One firmware read fills ConfiguredSpeed, Mode and DACCableLength together, and copy_stored then
// hands back the property that was asked for. The operation argument is ignored.
uint32_t handle_get_link_speed_properties(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t) {
    if (vm_flag) return refuse_on_virtual_function(buffer);
    toka_node *port = port_group_of(property);
    if (port == nullptr || port->parent == nullptr) return 1;
    const uint32_t qm_type = get_qm_type(port->parent);
    if (qm_type == toka::pci::kQmTypeUnknown) return 1;
    auto all_na = [&]() {
        return set_prop_val(port, "ConfiguredSpeed", "N/A") | set_prop_val(port, "Mode", "N/A") |
               set_prop_val(port, "DACCableLength", "N/A");
    };
    if (qm_type == toka::pci::kQmTypeQM2) {
        const uint32_t result = all_na();
        copy_stored(property, buffer);
        return result;
    }
    const Address a = address_of(property);
    toka::fw::link_speed record{};
    View r = record.view();
    // Request and reply share the record: the port goes out in byte 0, where the reply's speed
    // code begins. The code can therefore be read only after the command.
    r.put_u8(kLinkSpeedPort, a.phba_port & 0x3F);
    const uint32_t status =
        ioctl_get_link_speed(a.qm_port_number, record, a.domain, a.phba_port, a.transport);
    // Firmware without this command is not treated as a failure: all three properties become "N/A"
    // and the result is 0 if they could be stored. Other errors store nothing.
    if (status == toka::fw::result::kCommandUnsupported) {
        const uint32_t result = all_na() != 0 ? 1 : 0;
        if (result == 0) copy_stored(property, buffer);
        return result;
    }
    if (status != 0) return fail(toka::status::LinkSpeedReadFailed);
    const uint16_t code = r.u16(kLinkSpeedCode);
    uint32_t result = set_prop_val(port, "DACCableLength", "%d", r.u16(kLinkSpeedDac));
    // Code 0 needs its own branch because speed_row_of_code returns NULL for it. Codes 1 to 23
    // take both texts from the table: 6 reads as "10Gb/1Gb" with "Auto-Negotiate".
    if (code == 0) {
        result |= set_prop_val(port, "ConfiguredSpeed", "All Supported Speeds");
        result |= set_prop_val(port, "Mode", "Default");
    } else if (const SpeedRow *row = speed_row_of_code(code)) {
        result |= set_prop_val(port, "ConfiguredSpeed", "%s", row->speed);
        result |= set_prop_val(port, "Mode", "%s", row->mode);
    } else {
        result |= set_prop_val(port, "Mode", "Auto-Negotiate");
    }
    copy_stored(property, buffer);
    return result;
}

// Takes speed, mode and DAC cable length, in that order. The request is compared with the current
// setting, then checked against the interface type, the vNIC state and the supported lists, and
// only then turned into a speed code and sent.
uint32_t do_SetPortSpeed(toka_node *group, toka_node *, char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    toka_node *adapter = group ? group->parent : nullptr;
    const int32_t phba_port = get_phba_port_number(group);
    if (phba_port > 3 || adapter == nullptr) return fail(toka::status::PortSpeedFailed);
    const uint32_t qm_type = get_qm_type(adapter);
    if (qm_type == toka::pci::kQmTypeQM2) return fail(toka::status::PortSpeedOnQm2);
    // Works on a copy, because the Default mode replaces the speed and the caller's parameters
    // should stay unchanged.
    char speed[TOKA_VALUE_LEN];
    snprintf(speed, sizeof speed, "%s", params[0]);
    const char *mode = params[1];
    const char *dac = params[2];
    // "0" is the speed text of the table's Default row, so the lookup below finds code 0 whatever
    // speed was passed.
    if (same_text(mode, "Default")) snprintf(speed, sizeof speed, "0");

    char cur_speed[TOKA_VALUE_LEN] = {}, cur_mode[TOKA_VALUE_LEN] = {}, cur_dac[TOKA_VALUE_LEN] = {};
    char interface[TOKA_VALUE_LEN] = {}, port_number[TOKA_VALUE_LEN] = {};
    if (!read_property(group, "ConfiguredSpeed", cur_speed) || !read_property(group, "Mode", cur_mode) ||
        !read_property(group, "DACCableLength", cur_dac) ||
        !read_property(group, "InterfaceType", interface) || !read_property(group, "PortNumber", port_number))
        return toka::backend::name_failure(1, toka::status::PortSpeedFailed);
    std::string force_list, an_list;
    if (!stored_value(group, "ForceSpeedsSupported", force_list) ||
        !stored_value(group, "ANSpeedsSupported", an_list)) {
        pdebug(LOG_BACKEND, 3, "%s:Supported speed properties missing.\n", __func__);
        return fail(toka::status::PortSpeedFailed);
    }

    // All three values must match. The call then returns 0 but still sets a status that tells the
    // caller nothing was changed.
    if (same_text(speed, cur_speed) && same_text(mode, cur_mode) && same_text(dac, cur_dac)) {
        toka_set_status(toka::status::PortSpeedUnchanged);
        return 0;
    }
    const bool force = same_text(mode, "Force");
    // A forced speed on SFP+ needs a cable length. QSFP also takes one, but may leave it out and
    // then sends 0.
    if (same_text(interface, "SFP_PLUS_10GB_TYPE") && force && dac[0] == '\0')
        return fail(toka::status::DacLengthMissing);

    char vnic[TOKA_VALUE_LEN] = {};
    // Runs for each mode, so an unreadable state also ends a Default or Auto-Negotiate request.
    // vnic_state has already set the status, so its result is passed on as it is.
    if (const uint32_t unread = vnic_state(adapter, qm_type, port_number, vnic); unread != 0) return unread;

    if (force) {
        // Without a vNIC the speed must be one of the first two entries of the forced list: with
        // "1Gb,10Gb" a request for "10Gb" passes and "40Gb" is refused.
        if (same_text(vnic, "False")) {
            const std::string first = list_entry(force_list.c_str(), 0);
            const std::string second = list_entry(force_list.c_str(), 1);
            // No supported speed at all refuses every speed.
            if (first.empty()) return fail(toka::status::PortSpeedUnsupported);
            if (!same_text(speed, first.c_str()) && !same_text(speed, second.c_str()))
                return fail(toka::status::PortSpeedUnsupported);
            static constexpr const char *kSingle[] = {"10Gb", "1Gb", "100Mb", "10Mb", "40Gb", "20Gb"};
            // Catches what the list check lets through. With the one-entry list "10Gb" the second
            // entry is empty, so an empty speed matches it and is refused here.
            bool single = false;
            for (const char *s : kSingle) single = single || same_text(speed, s);
            if (!single) return fail(toka::status::ForceSpeedInvalid);
        } else if (same_text(vnic, "True") && same_text(speed, "1Gb")) {
            // Forcing 1Gb is ruled out while vNIC is enabled on the port's NIC function.
            return fail(toka::status::OneGbWithVnic);
        }
    } else if (same_text(mode, "Auto-Negotiate")) {
        if (speed[0] == '\0') return fail(toka::status::PortSpeedMissing);
        const std::string first = list_entry(an_list.c_str(), 0);
        if (first.empty()) return fail(toka::status::PortSpeedUnsupported);
        const std::string second = list_entry(an_list.c_str(), 1);
        bool ok = same_text(speed, first.c_str()) || (!second.empty() && same_text(speed, second.c_str()));
        // Combined speeds are not list entries, so they are looked up in the table. With
        // "1Gb,10Gb" the request "10Gb/1Gb" is accepted this way; with "10Gb" alone it is refused.
        if (!ok && !second.empty() && !same_text(first.c_str(), second.c_str())) {
            for (const SpeedRow &row : kPortSpeedTable)
                ok = ok || (same_text(row.mode, "Auto-Negotiate") && same_text(row.speed, speed));
        }
        if (!ok) return fail(toka::status::PortSpeedUnsupported);
    }

    // The table turns the two texts into one code: "Force" with "10Gb" gives 1, "Auto-Negotiate"
    // with "10Gb" gives 3.
    const SpeedRow *row = speed_row_of(mode, speed);
    uint32_t dac_length = 0;
    // Only these two interface types use the cable length. For the others the parameter is not
    // parsed and 0 is sent.
    if (same_text(interface, "SFP_PLUS_10GB_TYPE") || same_text(interface, "QSFP_TYPE")) {
        if (dac[0] != '\0' && !read_number(dac, &dac_length)) return fail(toka::status::DacLengthInvalid);
    }
    const Address a = address_of(group);
    toka::fw::port_speed record{};
    View r = record.view();
    r.put_u8(kSpeedPhyPort, a.phba_port);
    r.put_u8(kSpeedVirtualPort, a.phba_port);
    r.put_u16(kSpeedCode, row ? row->code : 0);
    r.put_u16(kSpeedDac, static_cast<uint16_t>(dac_length));
    const uint32_t status =
        ioctl_set_port_speed(a.qm_port_number, record, a.domain, a.phba_port, a.transport);
    if (status == 0) return 0;
    // The firmware's refusal gets the same status as the list checks above, so the caller sees one
    // answer for an unsupported speed.
    if (status == toka::fw::result::kPortSpeedRefused) return fail(toka::status::PortSpeedUnsupported);
    return fail(toka::status::PortSpeedFailed);
}
