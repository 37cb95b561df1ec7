// SR-IOV virtual functions of a NIC function: read from the NIC driver's virtual-function table, set
// through the host's "ip link set" on the physical function's interface, run as a program with its
// arguments (no shell).
#include "adapter/virtual_functions.h"

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "adapter/function_records.h"
#include "adapter/handlers.h"
#include "backend/addressing.h"
#include "backend/nic_services.h"
#include "backend/toolkit.h"
#include "backend/tree_helpers.h"
#include "engine/log.h"
#include "engine/status.h"
#include "engine/validators.h"
#include "firmware/codec.h"
#include "firmware/devices.h"
#include "host/host.h"
#include "schema/constructors_port.h"

using toka::backend::fail;

namespace {

using namespace toka;
using codec::View;

// An interface name that can go to "ip" as one argument: letters, digits, '.', '-' and '_', and no
// leading '-' that "ip" would take for an option.
bool plain_interface_name(const char *name) {
    if (name == nullptr || name[0] == '\0' || name[0] == '-') return false;
    // The cast keeps bytes above 127 from reaching isalnum as negative values, for which its
    // behaviour is undefined.
    for (const char *c = name; *c != '\0'; ++c)
        if (!isalnum(static_cast<unsigned char>(*c)) && *c != '.' && *c != '-' && *c != '_') return false;
    return true;
}

// Takes a non-empty run of ASCII digits; a sign, a space or a 0x prefix is refused. It checks
// neither range nor length, so 0005 passes.
bool decimal_digits(const char *text) {
    if (text == nullptr || text[0] == '\0') return false;
    for (const char *c = text; *c != '\0'; ++c)
        if (*c < '0' || *c > '9') return false;
    return true;
}

// The virtual function a property stands for, with its physical function's device index and interface.
struct VirtualFunction {
    toka_node *group = nullptr;
    toka_node *physical = nullptr;
    uint32_t port = 0;
    uint32_t number = 0;
    char ifname[TOKA_VALUE_LEN] = {};
};

// Climbs from the property to its NICLogicalHBA group and on to the physical function above. On
// false some fields of `out` may already be set, so the callers leave at once and use none of
// them.
bool virtual_function_of(toka_node *property, VirtualFunction *out) {
    out->group = backend::ancestor(property, 1);
    out->physical = backend::ancestor(out->group, 1);
    if (out->physical == nullptr || !backend::is_group_named(out->group, "NICLogicalHBA")) return false;
    // Both lookups answer with a negative number when they find nothing. That has to be tested
    // before the casts below: -1 would turn into 4294967295 and pass for an index.
    const int32_t port = get_port_number(out->physical);
    const int32_t number = backend::instance_number(out->group);
    if (port < 0 || number < 0) return false;
    out->port = static_cast<uint32_t>(port);
    out->number = static_cast<uint32_t>(number);
    // The interface name is needed for the "ip" command alone, yet it is read for every operation,
    // so a get through this function also fails when IfName cannot be read.
    if (!backend::read_property(out->physical, "IfName", out->ifname)) {
        pdebug(LOG_BACKEND, 3, "%s:Failed to get IfName.\n", __func__);
        return false;
    }
    pdebug(LOG_BACKEND, 5, "%s:interface %s, virtual function %u\n", __func__, out->ifname, out->number);
    return true;
}

// Runs "ip link set IF vf N" followed by the setting's words; 0, or 1 with a status when "ip" cannot
// be started or reports failure.
uint32_t run_ip_link(const VirtualFunction &vf, const std::vector<std::string> &setting) {
    // With interface eth2, virtual function 3 and the setting {"vlan", "100"} the program gets: ip
    // link set eth2 vf 3 vlan 100. The name goes in as it stands, so callers check it with
    // plain_interface_name first.
    std::vector<std::string> argv = {"ip", "link", "set", vf.ifname, "vf", std::to_string(vf.number)};
    argv.insert(argv.end(), setting.begin(), setting.end());
    host::CommandResult result;
    const int started = host::commands().run(argv, result);
    if (started != 0 || result.exit_code != 0) {
        pdebug(LOG_BACKEND, 3, "ip link set %s vf %u failed: %d\n", vf.ifname, vf.number, result.exit_code);
        return fail(status::VfSettingFailed);
    }
    return 0;
}

// The text starts out empty because TOKA_get_vf_params returns 0 without writing for a name it
// does not know. A non-null `empty` then takes the place of the empty text; with nullptr the empty
// text itself is stored.
uint32_t read_value(toka_node *property, const VirtualFunction &vf, const char *name,
                    char buffer[TOKA_VALUE_LEN], const char *empty) {
    char text[TOKA_VALUE_LEN] = {};
    if (TOKA_get_vf_params(vf.port, vf.number, text, name) != 0) return 1;
    if (text[0] == '\0' && empty != nullptr) backend::copy_value(text, empty);
    return backend::store_and_answer(property, buffer, text);
}

}  // namespace

// Fetches the driver's whole table on each call and cuts one entry out of it, so two values read
// one after the other may come from different states of the table. An unknown name returns 0 and
// leaves `out` as it was.
extern "C" uint32_t TOKA_get_vf_params(uint32_t qm_port_number, uint32_t number, char out[TOKA_VALUE_LEN],
                                       const char *name) {
    uint8_t dinfo[legacy::kDinfoSize] = {};
    uint32_t count = 0;
    if (out == nullptr || name == nullptr || ioctl_get_virt_f_info(qm_port_number, dinfo, &count) != 0)
        return 1;
    // The table holds 60 entries; a higher number has none.
    if (number >= legacy::kVfSlots) return 1;
    // The entry's offset grows with `number`, so the bound check above has to come before this
    // line.
    View e = View(dinfo, sizeof dinfo)
                 .sub(legacy::kVfEntries + legacy::kVfEntrySize * number, legacy::kVfEntrySize);
    uint8_t mac[6];
    e.get_bytes(legacy::vf::kMac, mac, sizeof mac);
    const uint16_t vlan = e.u16(legacy::vf::kVlan), qos = e.u16(legacy::vf::kQos);
    pdebug(LOG_BACKEND, 5, "%s:vf %u qos %u vlan_id %u mac %02x:%02x:%02x:%02x:%02x:%02x\n", __func__, number,
           qos, vlan, mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    if (backend::same_text(name, "TxRate")) {
        // The entry counts the rate in steps of ten: a qos of 25 is shown as 250. The product is
        // computed as int, so even 65535 gives 655350 without wrapping.
        snprintf(out, TOKA_VALUE_LEN, "%d", qos * 10);
    } else if (backend::same_text(name, "VLANID")) {
        snprintf(out, TOKA_VALUE_LEN, "%d", vlan);
    } else if (backend::same_text(name, "MACAddress")) {
        snprintf(out, TOKA_VALUE_LEN, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3], mac[4],
                 mac[5]);
    } else if (backend::same_text(name, "LinkStatus")) {
        snprintf(out, TOKA_VALUE_LEN, "%d", e.u8(legacy::vf::kLink));
    }
    return 0;
}

// Rebuilds the NICLogicalHBA groups below a physical function from the count the driver reports.
// It returns 0 on every path: a failed request shows as a function without virtual functions, not
// as an error.
uint32_t group_NICPhysicalHBA(toka_node *group) {
    const int32_t port = get_port_number(group);
    pdebug(LOG_BACKEND, 5, "%s:qm_port_number = %d\n", __func__, port);
    // A null group is harmless in the lookup above, which answers -1 for it.
    if (group == nullptr || port < 0) return 0;
    // The old groups go before the driver is asked, so a failed request leaves none instead of
    // outdated ones, and a repeated call does not add to the earlier set.
    purge_nodes_within(group, "NICLogicalHBA");
    uint8_t dinfo[legacy::kDinfoSize] = {};
    uint32_t count = 0;
    if (ioctl_get_virt_f_info(static_cast<uint32_t>(port), dinfo, &count) != 0) {
        pdebug(LOG_BACKEND, 3, "%s:ioctl_get_virt_f_info failed\n", __func__);
        return 0;
    }
    // The table describes 60 virtual functions; more instances would read entries that do not exist.
    if (count > legacy::kVfSlots) count = legacy::kVfSlots;
    for (uint32_t v = 0; v < count; ++v) {
        // A group that cannot be made is logged and the loop goes on with the next.
        // virtual_function_of later uses a group's instance number as its index in the driver's
        // table.
        if (initialize_NICLogicalHBA(group, nullptr, nullptr, nullptr) == nullptr)
            pdebug(LOG_BACKEND, 3, "Failed to initialize NICLogicalHBA.\n");
    }
    return 0;
}

uint32_t handle_niclogicalhba_macaddress(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op) {
    VirtualFunction vf;
    if (!virtual_function_of(property, &vf)) return 1;
    if (op == TOKA_OP_GET) return read_value(property, vf, property->name, buffer, nullptr);
    if (op != TOKA_OP_SET) return 0;
    char text[TOKA_VALUE_LEN];
    // The check works on a copy, so the client's text in `buffer` stays as it came.
    backend::copy_value(text, buffer);
    uint8_t m[6];
    if (validateMACAddress(text, m) != 1 || !plain_interface_name(vf.ifname))
        return fail(status::InvalidValueUseValid);
    // Six bytes of two digits, five colons and the terminator make 18. The address is written anew
    // from the parsed bytes, so "ip" gets lower-case pairs with colons whatever spelling the
    // validator accepted.
    char mac[18];
    snprintf(mac, sizeof mac, "%02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
    return run_ip_link(vf, {"mac", mac});
}

uint32_t handle_niclogicalhba_vlanid(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op) {
    VirtualFunction vf;
    if (!virtual_function_of(property, &vf)) return 1;
    if (op == TOKA_OP_GET) return read_value(property, vf, property->name, buffer, "0");
    if (op != TOKA_OP_SET) return 0;
    uint32_t vlan = 0;
    // 4094 is the highest VLAN ID in use, since 4095 is reserved; 0 is accepted too and means no
    // VLAN. The command gets the parsed number, not the client's text.
    if (!backend::read_number(buffer, &vlan) || vlan > 4094 || !plain_interface_name(vf.ifname))
        return fail(status::InvalidValueUseValid);
    return run_ip_link(vf, {"vlan", std::to_string(vlan)});
}

// A set sends the virtual function's present VLAN together with the new rate in one command, so
// VLANID must be readable before a rate can be set.
uint32_t handle_niclogicalhba_txrate(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op) {
    VirtualFunction vf;
    if (!virtual_function_of(property, &vf)) return 1;
    if (op == TOKA_OP_GET) return read_value(property, vf, property->name, buffer, nullptr);
    if (op != TOKA_OP_SET) return 0;
    char vlan[TOKA_VALUE_LEN];
    if (!backend::read_property(vf.group, "VLANID", vlan)) return 1;
    // "N/A" would fail the digit check below; 0 stands for no VLAN instead.
    if (backend::same_text(vlan, "N/A")) backend::copy_value(vlan, "0");
    // The rate goes to "ip" as the number read, in plain decimal; the VLAN text as it stands, however many
    // digits it has.
    uint32_t rate = 0;
    if (!backend::read_number_in_place(buffer, 1, 10000, &rate) || !decimal_digits(vlan) ||
        !plain_interface_name(vf.ifname))
        return fail(status::InvalidValueUseValid);
    return run_ip_link(vf, {"vlan", vlan, "rate", buffer});
}

// Ignores the operation and reads the link state every time. It finds the device index and number
// itself, since virtual_function_of would also demand a readable IfName, which is not needed here.
uint32_t handle_LinkStatus(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t) {
    toka_node *group = backend::ancestor(property, 1);
    toka_node *physical = backend::ancestor(group, 1);
    const int32_t port = get_port_number(physical);
    const int32_t number = backend::instance_number(group);
    if (physical == nullptr || port < 0 || number < 0) return 1;
    char text[TOKA_VALUE_LEN] = {};
    if (TOKA_get_vf_params(static_cast<uint32_t>(port), static_cast<uint32_t>(number), text, "LinkStatus") !=
        0)
        return 1;
    // The text is the entry's link byte in decimal, so the remainder by 256 leaves it unchanged: 0
    // gives Down, 1 or 255 gives Up.
    uint32_t link = 0;
    if (!backend::read_number(text, 10, &link)) return fail(status::InvalidValue);
    return backend::store_and_answer(property, buffer, (link % 256) == 0 ? "Down" : "Up");
}
