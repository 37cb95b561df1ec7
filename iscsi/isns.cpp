// iSNS discovery of an iSCSI function: iSNSEnabled and the iSNSServer instances below its iSNS group,
// kept in step with the firmware's discovery parameters, one record per logical HBA read and written
// whole.
#include <cstdio>
#include <cstring>

#include "backend/addressing.h"
#include "backend/conversions.h"
#include "backend/host_services.h"
#include "backend/openiscsi_hooks.h"
#include "backend/toolkit.h"
#include "backend/tree_helpers.h"
#include "engine/log.h"
#include "engine/status.h"
#include "engine/tree.h"
#include "engine/validators.h"
#include "firmware/codec.h"
#include "firmware/pci_ids.h"
#include "firmware/wrappers.h"
#include "iscsi/handlers.h"
#include "iscsi/initiator_records.h"
#include "iscsi/isns_servers.h"
#include "schema/constructors_iscsi.h"

using toka::codec::View;
using namespace toka::backend;

namespace {

using toka::fw::discovery_params;
// discovery_params as the iSNS handlers read it (iscsi/initiator_records.h): the u16 flags, the
// initiator's name and the servers.
namespace records = toka::iscsi::records;
using records::kDiscoveryFlags;
using records::kDiscoveryInitiatorName;
using records::kDiscoveryInitiatorNameField;
using records::kDiscoveryServerCount;
using records::kDiscoveryServers;
using records::kServerAddress;
using records::kServerPort;
using records::kServerSize;
using records::kServerType;
// These are the bits 0x01, 0x10 and 0x40 of the flags word. The configure action sets kByHand and
// clears kThroughDhcp, and the DHCP action does the reverse, so neither leaves both set.
constexpr uint16_t kEnabled = 1u << 0, kByHand = 1u << 4, kThroughDhcp = 1u << 6;
// Bounds the server table: enabling iSNS copies this many entries, and a delete checks the
// instance number against it before using that number as an index.
constexpr uint32_t kMaxServers = 4;
constexpr int32_t kNoServerOnTheStack = 65535;

// Clears the record before the read, so nothing from an earlier use remains in it. On failure the
// toolkit status is set here, and the wrapper's own result goes back for the caller to return
// unchanged.
uint32_t read_record(const Address &a, discovery_params &record) {
    record = {};
    const uint32_t status = ioctl_get_discoveryparams(a.qm_port_number, record, a.domain, a.phba_port);
    if (status != 0) toka_set_status(toka::status::DiscoveryParamsNotRead);
    return status;
}

// Sends the record: 0; 32 (unreachable, its status set) when the caller goes on; any other failure with
// status 81.
uint32_t send_record(const Address &a, discovery_params &record) {
    const uint32_t status = ioctl_set_discoveryparams(a.qm_port_number, record, a.domain, a.phba_port);
    if (status == toka::fw::result::kHostUnreachable)
        toka_set_status(toka::status::FwHostUnreachable);
    else if (status != 0)
        toka_set_status(toka::status::DiscoveryParamsNotSet);
    return status;
}

// The initiator's name of LogicalHBA<n> below the function, read through its handler.
bool initiator_name(toka_node *phba, uint32_t n, char out[TOKA_VALUE_LEN]) {
    char number[16];
    snprintf(number, sizeof number, "%u", n);
    // The instance is selected by its number as text. The callers pass the domain of the address
    // they read, so the name belongs to the same logical HBA as the record.
    toka_node *lhba = get_selected_group_node(phba, "LogicalHBA", number);
    toka_node *names = toka::backend::child_group(lhba, "InitiatoriSCSIName");
    return read_property(names, "InitiatoriSCSIName", out);
}

}  // namespace

extern "C" {

// Reads the servers from whichever side keeps them, the software stack or the firmware, and
// touches the tree only where it differs. The actions call this last, after their change is sent,
// because the parameter block that held their input is reused here.
uint32_t get_all_isns(toka_node *phba, uint32_t port, uint32_t domain, uint32_t phba_port, toka_node *creator,
                      toka_node *action, char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    if (phba == nullptr || creator == nullptr) return fail(toka::status::DiscoveryParamsNotRead);
    if (OPEN_ISCSI_DRIVER_LOADED != 0) {
        // The software stack keeps the servers: it answers 65535 when it has none.
        const int32_t listed = TOKA_get_all_op_isns(phba);
        if (listed == 0) return 0;
        if (listed == kNoServerOnTheStack) return purge_nodes_within(creator, "iSNSServer");
        return name_failure(1, toka::status::OpenIscsiUnsupported);
    }
    const Address a{port, static_cast<uint8_t>(domain), static_cast<uint8_t>(phba_port)};
    discovery_params record;
    const uint32_t status = read_record(a, record);
    if (status != 0) return status;
    View r = record.view();
    // With no server configured the instances have to go too, and the purge's result becomes the
    // result of the call.
    if (r.u32(kDiscoveryServerCount) == 0) return purge_nodes_within(creator, "iSNSServer");
    // The type decides how the 16 address bytes are turned into text. do_ConfigureiSNSServer
    // stores 1 for an IPv4 address and 16 for an IPv6 one.
    const uint8_t type = r.u8(kDiscoveryServers + kServerType);
    uint8_t bytes[16];
    r.get_bytes(kDiscoveryServers + kServerAddress, bytes, sizeof bytes);
    // Forty characters hold the longest full IPv6 text: 8 groups of 4 digits and 7 colons make 39,
    // plus the terminator.
    char address[40], port_text[16];
    ipaddr_to_string(bytes, address, type);
    pdebug(LOG_BACKEND, 6, "%s:ip_type = 0x%x\n", __func__, type);
    snprintf(port_text, sizeof port_text, "%u", r.u16(kDiscoveryServers + kServerPort));
    toka_node *isns = toka::backend::child_group(phba, "iSNS");
    if (isns == nullptr) return fail(toka::status::DiscoveryParamsNotRead);
    if (toka_node *first = get_first_instance(isns, "iSNSServer")) {
        char ip[TOKA_VALUE_LEN], number[TOKA_VALUE_LEN];
        if (!read_property(first, "IPAddress", ip) || !read_property(first, "PortNumber", number))
            return name_failure(1, toka::status::DiscoveryParamsNotRead);
        // The comparison is by text, so the instance must spell the address as ipaddr_to_string
        // does to count as unchanged. A match leaves the instance and the parameter block as they
        // were.
        if (std::strcmp(ip, address) == 0 && std::strcmp(number, port_text) == 0) return 0;
    }
    // The size comes from the block type because params is only a pointer inside this function;
    // sizeof params would clear just a few bytes. Slots 0 and 1 then carry the address and port to
    // the constructor.
    std::memset(params, 0, sizeof(action_param_block));
    snprintf(params[0], TOKA_VALUE_LEN, "%s", address);
    snprintf(params[1], TOKA_VALUE_LEN, "%s", port_text);
    toka_node *server =
        initialize_iSNSServer(isns, creator, action, reinterpret_cast<action_param_block *>(params));
    if (server == nullptr) return name_failure(1, toka::status::DiscoveryParamsNotRead);
    char value[TOKA_VALUE_LEN];
    snprintf(value, sizeof value, "%s", address);
    internal_set_property(server, "IPAddress", value);
    snprintf(value, sizeof value, "%s", port_text);
    const uint32_t stored = internal_set_property(server, "PortNumber", value);
    if (stored != 0) {
        // A server whose port could not be stored is taken out again, so a failed call does not
        // leave a half-filled instance behind.
        delete_group(server);
        return name_failure(stored, toka::status::DiscoveryParamsNotRead);
    }
    return 0;
}

uint32_t get_discovery_params(uint32_t port, uint32_t domain, uint32_t phba, toka_node *isns) {
    if (isns == nullptr) return fail(toka::status::DiscoveryParamsNotRead);
    const Address a{port, static_cast<uint8_t>(domain), static_cast<uint8_t>(phba)};
    discovery_params record;
    const uint32_t status = read_record(a, record);
    if (status != 0) return status;
    // Only bit 0 of the flags counts here: 0x11 gives "Yes", 0x10 gives "No". The value lands in
    // the property's store, from where handle_discoveryparams copies it to its caller.
    return set_prop_val(isns, "iSNSEnabled", "%s",
                        (record.view().u16(kDiscoveryFlags) & kEnabled) ? "Yes" : "No");
}

}  // extern "C"

// Fills the group from the firmware or the software stack for domain 0 of the parent function. The
// group itself is passed as creator, together with its configure action, and any failure is
// reduced to 1. A negative port number is passed on as 0.
uint32_t group_iSNS(toka_node *group) {
    toka_node *action = internal_get_node(group, "ConfigureiSNSServer", NODE_ACTION);
    action_param_block params = {};
    const int32_t port = get_port_number(group);
    return get_all_isns(group->parent, port < 0 ? 0 : static_cast<uint32_t>(port), 0,
                        static_cast<uint32_t>(get_phba_port_number(group)), group, action, params) != 0
               ? 1
               : 0;
}

uint32_t handle_discoveryparams(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op) {
    toka_node *isns = property->parent;
    const Address a = address_of(property);
    if (op == TOKA_OP_GET) {
        // A read refreshes the stored value from the firmware first, so the copy below returns the
        // current setting and not the one from start-up.
        if (get_discovery_params(a.qm_port_number, a.domain, a.phba_port, isns) != 0) return 1;
        copy_stored(property, buffer);
        return 0;
    }
    if (op != TOKA_OP_SET) return 0;
    // The record is written whole, so the current one is needed first: the initiator's name, and
    // for "Yes" the servers, must be carried into the new record or the write would blank them.
    discovery_params current;
    const uint32_t status = read_record(a, current);
    if (status != 0) return status;
    const bool yes = same_text(buffer, "Yes");
    View c = current.view();
    // "Yes" on an enabled function sends nothing. "No" has no such shortcut, since it must also
    // remove the servers when the bit is already clear.
    if (yes && (c.u16(kDiscoveryFlags) & kEnabled) != 0) return 0;
    // "Yes" keeps the servers the administrator configured; "No" sends no server at all, which is what
    // an erase of the function relies on.
    discovery_params record{};
    View r = record.view();
    // The flags word is built afresh from the enable bit alone: 0x10 read and "Yes" requested
    // sends 0x01.
    r.put_u16(kDiscoveryFlags, yes ? kEnabled : 0);
    r.put_bytes(kDiscoveryInitiatorName, current.data() + kDiscoveryInitiatorName,
                kDiscoveryInitiatorNameField);
    if (yes) {
        r.put_u32(kDiscoveryServerCount, c.u32(kDiscoveryServerCount));
        r.put_bytes(kDiscoveryServers, current.data() + kDiscoveryServers, kServerSize * kMaxServers);
    }
    // Calls the wrapper directly and not send_record, so an unreachable host is a failure here
    // like any other and its result is returned.
    const uint32_t sent = ioctl_set_discoveryparams(a.qm_port_number, record, a.domain, a.phba_port);
    if (sent != 0) {
        return fail(toka::status::DiscoveryParamsNotSet, sent);
    }
    // The stored property is filled from a new read, so it shows what the firmware holds and not
    // what was asked for.
    return get_discovery_params(a.qm_port_number, a.domain, a.phba_port, isns) != 0 ? 1 : 0;
}

// Checks the address and port, hands them to the software stack or writes them into server entry 0
// of the firmware's record, then lets get_all_isns bring the instances into line. The input checks
// come before the first write, so a refused value changes nothing.
uint32_t do_ConfigureiSNSServer(toka_node *group, toka_node *action,
                                char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    toka_node *phba = group->parent;
    toka_node *adapter = phba == nullptr ? nullptr : phba->parent;
    if (adapter == nullptr || get_first_instance(phba, "LogicalHBA") == nullptr)
        return fail(toka::status::DiscoveryParamsNotSet);
    const uint32_t generation = get_qm_type(adapter);
    if (generation == toka::pci::kQmTypeUnknown) return 1;
    // On this generation an existing server must be deleted before another is configured; on the
    // others the new server replaces entry 0.
    if (generation == toka::pci::kQmTypeQM3 && get_first_instance(group, "iSNSServer") != nullptr)
        return fail(toka::status::DiscoveryParamsNotSet);
    uint8_t type = 1, address[16] = {};
    char text[TOKA_VALUE_LEN];
    snprintf(text, sizeof text, "%s", params[0]);
    // IPv4 is tried first. The bytes are zeroed after a failed attempt, so nothing it may have
    // written mixes with the IPv6 address. Note the opposite conventions: this validator succeeds
    // with 1, the IPv6 one with 0.
    if (validateIPAddress(text, address, 1) != 1) {
        std::memset(address, 0, sizeof address);
        // The length is measured on the parameter itself; 39 characters is the longest full IPv6
        // form.
        if (std::strlen(params[0]) > 39 || validateIPv6Address(text) != 0)
            return fail(toka::status::InvalidValueUseValid);
        StrToU8IPv6(text, address);
        type = 16;
    }
    // 3205 is the registered iSNS port. It is written into the parameter itself because both the
    // range check below and the software stack take the port from there.
    if (params[1][0] == '\0') snprintf(params[1], TOKA_VALUE_LEN, "3205");
    uint32_t port_number = 0;
    if (!read_number_in_place(params[1], 1024, 65535, &port_number)) return fail(toka::status::InvalidValue);
    const Address a = address_of(group, action);
    if (OPEN_ISCSI_DRIVER_LOADED != 0) {
        char domain[16];
        snprintf(domain, sizeof domain, "%u", a.domain);
        if (TOKA_op_add_isns(params[0], params[1], get_selected_group_node(phba, "LogicalHBA", domain)) != 0)
            return name_failure(1, toka::status::OpenIscsiUnsupported);
        return get_all_isns(phba, a.qm_port_number, a.domain, a.phba_port, group, action, params);
    }
    discovery_params record;
    uint32_t status = read_record(a, record);
    if (status != 0) return status;
    View r = record.view();
    // An existing count is kept and just entry 0 is cleared for the new server: a count of 3 stays
    // 3 with entries 1 and 2 untouched. An empty table gets a count of 1.
    if (r.u32(kDiscoveryServerCount) != 0)
        r.fill(kDiscoveryServers, 0, kServerSize);
    else
        r.put_u32(kDiscoveryServerCount, 1);
    r.put_u8(kDiscoveryServers + kServerType, type);
    r.put_bytes(kDiscoveryServers + kServerAddress, address, 16);
    r.put_u16(kDiscoveryServers + kServerPort, static_cast<uint16_t>(port_number));
    char name[TOKA_VALUE_LEN];
    if (!initiator_name(phba, a.domain, name)) return name_failure(1, toka::status::InitiatorNameNotRead);
    r.put_text(kDiscoveryInitiatorName, kDiscoveryInitiatorNameField, name);
    // Switches from DHCP to manual and leaves the enable bit alone: 0x41 becomes 0x11.
    r.put_u16(kDiscoveryFlags, static_cast<uint16_t>((r.u16(kDiscoveryFlags) | kByHand) & ~kThroughDhcp));
    status = send_record(a, record);
    // An unreachable host does not end the action: its status is already set, and the instances
    // are still compared with what the firmware reports.
    if (status != 0 && status != toka::fw::result::kHostUnreachable) return status;
    return get_all_isns(phba, a.qm_port_number, a.domain, a.phba_port, group, action, params);
}

uint32_t do_DeleteiSNSServer(toka_node *group, toka_node *action,
                             char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    toka_node *server = numbered_instance(group, "iSNSServer", params[0]);
    if (server == nullptr) return fail(toka::status::InvalidInstance);
    if (OPEN_ISCSI_DRIVER_LOADED != 0) {
        // The stack gives up the server first; if it refuses, the instance stays, so the tree
        // still shows a server that exists.
        if (delete_op_iscsi_isns(server) != 0) return name_failure(1, toka::status::OpenIscsiUnsupported);
        delete_group(server);
        return 0;
    }
    const Address a = address_of(group, action);
    discovery_params current;
    uint32_t status = read_record(a, current);
    if (status != 0) return status;
    View c = current.view();
    const uint32_t count = c.u32(kDiscoveryServerCount);
    const uint32_t n = static_cast<uint32_t>(toka::backend::instance_number(server));
    // The instance number serves as the index into the server table, so a number of 4 or more
    // clears nothing and cannot write past the table.
    if (n < kMaxServers) c.fill(kDiscoveryServers + kServerSize * n, 0, kServerSize);
    discovery_params record{};
    View r = record.view();
    // The record always goes out as configured by hand, with the enable bit carried over: 0x41
    // becomes 0x11.
    r.put_u16(kDiscoveryFlags, static_cast<uint16_t>(kByHand | (c.u16(kDiscoveryFlags) & kEnabled)));
    r.put_bytes(kDiscoveryInitiatorName, current.data() + kDiscoveryInitiatorName,
                kDiscoveryInitiatorNameField);
    // Guards against wrapping: a count of 1 becomes 0, and a count of 0 stays 0 instead of turning
    // into 4294967295.
    r.put_u32(kDiscoveryServerCount, count > 0 ? count - 1 : 0);
    r.put_bytes(kDiscoveryServers, current.data() + kDiscoveryServers, kServerSize);
    status = ioctl_set_discoveryparams(a.qm_port_number, record, a.domain, a.phba_port);
    if (status == 0) {
        delete_group(server);
        return 0;
    }
    discovery_params again;
    const uint32_t reread = read_record(a, again);
    if (reread != 0) return reread;
    if (again.view().u32(kDiscoveryServerCount) == 1) {
        delete_group(server);
        return 0;
    }
    if (status == toka::fw::result::kHostUnreachable) return fail(toka::status::FwHostUnreachable);
    return fail(toka::status::DiscoveryParamsNotSet);
}

// Repeats a read, change, write and refresh for each logical HBA of the function. The first
// failure ends the loop, and the logical HBAs handled before it keep their new setting. With no
// logical HBA the result is 0.
uint32_t do_DiscoveryiSNSThruDHCP(toka_node *group, toka_node *action,
                                  char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    if (OPEN_ISCSI_DRIVER_LOADED != 0) return fail(toka::status::IsnsDhcpOpenIscsi);
    toka_node *phba = group->parent;
    uint32_t result = 0;
    for (toka_node *lhba = get_first_instance(phba, "LogicalHBA"); lhba != nullptr;
         lhba = toka::backend::next_instance(lhba)) {
        Address a = address_of(group, action);
        // Each logical HBA has its own record, addressed by its instance number as the domain; the
        // rest of the address is common to the function.
        a.domain = static_cast<uint8_t>(toka::backend::instance_number(lhba));
        discovery_params record;
        uint32_t status = read_record(a, record);
        if (status != 0) return status;
        View r = record.view();
        // The reverse of the configure action: 0x11 becomes 0x41, with the enable bit and the
        // server entries left as read.
        r.put_u16(kDiscoveryFlags, static_cast<uint16_t>((r.u16(kDiscoveryFlags) | kThroughDhcp) & ~kByHand));
        char name[TOKA_VALUE_LEN];
        if (!initiator_name(phba, a.domain, name)) return name_failure(1, toka::status::InitiatorNameNotRead);
        r.put_text(kDiscoveryInitiatorName, kDiscoveryInitiatorNameField, name);
        status = send_record(a, record);
        if (status != 0 && status != toka::fw::result::kHostUnreachable) return status;
        result = get_all_isns(phba, a.qm_port_number, a.domain, a.phba_port, group, action, params);
        if (result != 0) return result;
    }
    return result;
}
