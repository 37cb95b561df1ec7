// The route and ARP tables of an iSCSI function's interface. The firmware owns both tables: every change
// is one command, and the tree's instances are then brought in step with a fresh read of the whole
// table, so instance numbers are the library's own.
#include <compare>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "backend/addressing.h"
#include "backend/toolkit.h"
#include "backend/tree_helpers.h"
#include "engine/log.h"
#include "engine/status.h"
#include "engine/tree.h"
#include "engine/validators.h"
#include "firmware/codec.h"
#include "firmware/wrappers.h"
#include "iscsi/handlers.h"
#include "iscsi/interfaces.h"
#include "iscsi/route_tables.h"
#include "iscsi/tcpip_records.h"
#include "schema/constructors_iscsi.h"

using toka::codec::View;
using namespace toka::iscsi;
using namespace toka::backend;

namespace {

std::string ipv4_text(View &r, size_t offset) {
    char text[20];
    snprintf(text, sizeof text, "%d.%d.%d.%d", r.u8(offset), r.u8(offset + 1), r.u8(offset + 2),
             r.u8(offset + 3));
    return text;
}

// A route as an entry shows it; routes are compared field by field, in this order.
struct Route {
    std::string destination;
    std::string mask;
    std::string gateway;
    // Gives the ordering std::set needs, and equality with it. Fields are compared as text, which
    // works because the sync writes its entries with the same formatting that it compares against.
    auto operator<=>(const Route &) const = default;
};

// All three fields are read even when one fails, so each leaves the text its read gives.
bool read_route(toka_node *entry, Route *route) {
    char d[TOKA_VALUE_LEN], m[TOKA_VALUE_LEN], g[TOKA_VALUE_LEN];
    const bool destination = read_property(entry, "Destination", d);
    const bool mask = read_property(entry, "SubnetMask", m);
    const bool gateway = read_property(entry, "Gateway", g);
    *route = {d, m, g};
    return destination && mask && gateway;
}

// Returns the firmware's status unchanged and sets none itself, because the add has to tell a full
// table from other failures.
uint32_t send_route(const Address &a, uint32_t action, const uint8_t destination[16], const uint8_t mask[16],
                    const uint8_t gateway[16]) {
    // Zeroed first, so whatever the four puts below do not cover goes to the firmware as zero.
    toka::fw::route_entry entry{};
    View r = entry.view();
    r.put_u32(net::kEntryAction, action);
    r.put_bytes(net::kRouteDestination, destination, 16);
    r.put_bytes(net::kRouteMask, mask, 16);
    r.put_bytes(net::kRouteGateway, gateway, 16);
    return ioctl_Save_Route_Table(a.qm_port_number, entry, a.domain, a.phba_port);
}

// Unlike send_route it sets the failure status itself, so its callers only have to return 1.
uint32_t send_arp(const Address &a, uint32_t action, const uint8_t ip[16], const uint8_t mac[6]) {
    toka::fw::arp_entry entry{};
    View r = entry.view();
    r.put_u32(net::kEntryAction, action);
    r.put_bytes(net::kArpAddress, ip, 16);
    r.put_bytes(net::kArpMac, mac, 6);
    if (ioctl_Save_Arp_Table(a.qm_port_number, entry, a.domain, a.phba_port) == 0) return 0;
    return fail(toka::status::ArpEntryNotChanged);
}

// Passes the table's parent, because the read looks RouteTable up again beneath the node it is
// given.
uint32_t sync_routes(toka_node *route_table, toka_node *action) {
    const Address a = address_of(route_table, action);
    return get_routeEntry_attribs(a.qm_port_number, a.domain, a.phba_port, route_table->parent);
}

// The creator and the action that made the entries are passed on for the first rebuilt entry. Both
// are null when the new entries should record no creator.
uint32_t rebuild_arp(toka_node *arp_table, toka_node *action, toka_node *creator, toka_node *made_by,
                     char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    const Address a = address_of(arp_table, action);
    return get_Arp_Entry_attribs(a.qm_port_number, a.domain, a.phba_port, arp_table->parent, creator, made_by,
                                 params);
}

}  // namespace

extern "C" {

// Merges the firmware's table into the tree instead of rebuilding it, so an entry whose route is
// still reported keeps its node and instance number. With A and B shown and B, C, C reported, A is
// deleted, B stays and C is made once.
uint32_t get_routeEntry_attribs(uint32_t port, uint32_t domain, uint32_t phba, toka_node *tcpip) {
    if (tcpip == nullptr) return fail(toka::status::RoutesNotRead);
    FwBuffer table(net::kRouteTableSize);
    if (!table.ok()) return allocation_failed();
    // The whole table is fetched and its count checked before the tree is touched, so a failed
    // read leaves the entries as they were.
    if (ioctl_Fetch_Route_Table(port, table.data(), static_cast<uint32_t>(table.size()),
                                static_cast<uint8_t>(domain), static_cast<uint8_t>(phba)) != 0)
        return fail(toka::status::RoutesNotRead);
    toka_node *route_table = toka::backend::child_group(tcpip, "RouteTable");
    if (route_table == nullptr) return fail(toka::status::RoutesNotRead);
    View r(table.data(), table.size());
    // The count is taken as signed. A negative one passes the upper check and runs the loop no
    // times, which reads as an empty table.
    const int32_t claimed = static_cast<int32_t>(r.u32(net::kTableCount));
    if (claimed > static_cast<int32_t>(net::kRouteTableMax)) {
        pdebug(LOG_BACKEND, 3, "%s: the reply counts %d routes, more than it holds\n", __func__, claimed);
        return fail(toka::status::RoutesNotRead);
    }
    std::vector<Route> reported;
    for (int32_t i = 0; i < claimed; ++i) {
        const size_t at = net::kRouteStride * static_cast<size_t>(i);
        reported.push_back({ipv4_text(r, at + net::kRouteDestination), ipv4_text(r, at + net::kRouteMask),
                            ipv4_text(r, at + net::kRouteGateway)});
    }
    // The set answers whether a shown route is still reported, while the vector keeps the
    // firmware's order for the entries made below.
    const std::set<Route> wanted(reported.begin(), reported.end());
    std::set<Route> shown;
    // Entries to drop are gathered first and deleted after the walk, so the instances do not
    // change while they are being visited.
    std::vector<toka_node *> stale;
    bool read_failed = false;
    toka::backend::for_each_instance(route_table, "RouteTableEntry", [&](toka_node *entry) {
        Route route;
        // An entry that cannot be read ends the sync before any deletion, because it cannot be
        // told whether its route is still reported.
        if (!read_route(entry, &route)) {
            read_failed = true;
            return false;
        }
        if (wanted.count(route) == 0)
            stale.push_back(entry);
        else
            shown.insert(route);
        return true;
    });
    if (read_failed) return name_failure(1, toka::status::RoutesNotRead);
    for (toka_node *entry : stale) delete_group(entry);
    for (const Route &route : reported) {
        // The insert fails for a route already shown and for one repeated in the reply, so both
        // are skipped with a single test.
        if (!shown.insert(route).second) continue;
        // Made without a creator, because these entries mirror the firmware's table and no action
        // is recorded for them.
        toka_node *entry = initialize_RouteTableEntry(route_table, nullptr, nullptr, nullptr);
        if (entry == nullptr) return name_failure(1, toka::status::RoutesNotRead);
        // The stores stop at the first failure; the new entry then stays in the tree with the
        // fields set so far.
        if (set_prop_val(entry, "Destination", "%s", route.destination.c_str()) != 0 ||
            set_prop_val(entry, "SubnetMask", "%s", route.mask.c_str()) != 0 ||
            set_prop_val(entry, "Gateway", "%s", route.gateway.c_str()) != 0)
            return fail(toka::status::RoutesNotRead);
    }
    return 0;
}

// Throws the shown entries away and makes them anew, so unlike routes they do not keep their nodes
// across a refresh.
uint32_t get_Arp_Entry_attribs(uint32_t port, uint32_t domain, uint32_t phba, toka_node *tcpip,
                               toka_node *creator, toka_node *action,
                               char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    if (tcpip == nullptr) return fail(toka::status::ArpEntriesNotRead);
    FwBuffer table(net::kArpTableSize);
    if (!table.ok()) return allocation_failed();
    if (ioctl_Fetch_ARP_Table(port, table.data(), static_cast<uint32_t>(table.size()),
                              static_cast<uint8_t>(domain), static_cast<uint8_t>(phba)) != 0)
        return fail(toka::status::ArpEntriesNotRead);
    View r(table.data(), table.size());
    const uint32_t count = r.u32(net::kTableCount);
    // Checked before the purge and before any entry is read: a larger count would lead past the
    // end of the buffer.
    if (count > net::kArpTableMax) {
        pdebug(LOG_BACKEND, 3, "%s: the reply counts %u ARP entries, more than it holds\n", __func__, count);
        return fail(toka::status::ArpEntriesNotRead);
    }
    toka_node *arp_table = toka::backend::child_group(tcpip, "ARPTable");
    if (arp_table == nullptr) return fail(toka::status::ArpEntriesNotRead);
    // The reply is already in hand at this point, so a failed fetch cannot cost the entries shown
    // so far.
    if (purge_nodes_within(arp_table, "ARPTableEntry") != 0) return fail(toka::status::ArpEntriesNotRead);
    for (uint32_t i = 0; i < count; ++i) {
        const size_t at = net::kArpStride * i;
        // Only the first entry carries the creator, so the action is recorded once however many
        // entries the table holds. An empty table records it nowhere.
        toka_node *entry = i == 0 ? initialize_ARPTableEntry(arp_table, creator, action,
                                                             reinterpret_cast<action_param_block *>(params))
                                  : initialize_ARPTableEntry(arp_table, nullptr, nullptr, nullptr);
        if (entry == nullptr) return name_failure(1, toka::status::ArpEntriesNotRead);
        const std::string ip = ipv4_text(r, at + net::kArpAddress);
        uint8_t m[6];
        r.get_bytes(at + net::kArpMac, m, 6);
        // The hardware address is written as six lower-case hex pairs with dashes, for example
        // "00-1a-2b-3c-4d-5e". The delete action later parses this text back into bytes.
        if (set_prop_val(entry, "IPAddress", "%s", ip.c_str()) != 0 ||
            set_prop_val(entry, "MACAddress", "%02x-%02x-%02x-%02x-%02x-%02x", m[0], m[1], m[2], m[3], m[4],
                         m[5]) != 0)
            return fail(toka::status::ArpEntriesNotRead);
    }
    return 0;
}

// Deletes through the table's own refresh and delete actions, one route at a time, and repeats
// until a fresh read shows none. A table that is empty after the first refresh gives 0 without any
// delete command.
uint32_t TOKA_delete_available_routes(toka_node *iscsi_phba) {
    toka_node *network = toka::backend::child_group(iscsi_phba, "Network");
    toka_node *tcpip = toka::backend::child_group(network, "TCPIPConfiguration");
    toka_node *route_table = toka::backend::child_group(tcpip, "RouteTable");
    if (route_table == nullptr) return fail(toka::status::RouteNotChanged);
    toka_node *refresh = internal_get_node(route_table, "RefreshRouteTableEntry", NODE_ACTION);
    toka_node *remove = internal_get_node(route_table, "DeleteRouteTableEntry", NODE_ACTION);
    // Both action nodes are needed before the first command goes out, as the address of each
    // command is worked out from its action.
    if (refresh == nullptr || remove == nullptr) {
        pdebug(LOG_BACKEND, 3, "%s: the route table actions are missing\n", __func__);
        return fail(toka::status::RouteNotChanged);
    }
    action_param_block params = {};
    // The refresh comes first so that the numbers collected below stand for what the firmware
    // holds now, not for an older view.
    if (do_RefreshRouteTableEntry(route_table, refresh, params) != 0)
        return name_failure(1, toka::status::RoutesNotRead);
    // A firmware that keeps reporting a route it accepted to delete would keep this loop going: it gets
    // as many passes as there were routes, and one more.
    std::vector<int32_t> numbers;
    // Numbers are kept rather than node pointers, because each delete syncs the table and may free
    // nodes of the list being worked through.
    toka::backend::for_each_instance(route_table, "RouteTableEntry", [&](toka_node *e) {
        numbers.push_back(toka::backend::instance_number(e));
        return true;
    });
    // Three routes allow four passes. The loop normally ends sooner, once the list gathered after
    // a pass is empty.
    const size_t passes = numbers.size() + 1;
    for (size_t pass = 0; pass < passes && !numbers.empty(); ++pass) {
        for (int32_t n : numbers) {
            // The block is cleared for each route, then the instance number goes in as text, the
            // form in which the delete action takes it.
            std::memset(params, 0, sizeof params);
            snprintf(params[0], sizeof params[0], "%d", n);
            if (do_DeleteRouteTableEntry(route_table, remove, params) != 0)
                return name_failure(1, toka::status::RouteNotChanged);
        }
        // Gathered afresh from the synced tree, so a route the firmware still reports is tried
        // again under its current number.
        numbers.clear();
        toka::backend::for_each_instance(route_table, "RouteTableEntry", [&](toka_node *e) {
            numbers.push_back(toka::backend::instance_number(e));
            return true;
        });
    }
    if (!numbers.empty()) {
        pdebug(LOG_BACKEND, 3, "%s: routes are still reported after %zu passes\n", __func__, passes);
        return fail(toka::status::RouteNotChanged);
    }
    return 0;
}

}  // extern "C"

// All three addresses are parsed before anything is sent, so one bad parameter leaves the
// firmware's table alone. The new entry is not made here: it appears through the sync, once the
// firmware reports it.
uint32_t do_AddRouteTableEntry(toka_node *group, toka_node *action,
                               char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    uint8_t destination[16], mask[16], gateway[16];
    if (!ipv4_bytes(params[0], 1, destination) || !ipv4_bytes(params[1], 0, mask) ||
        !ipv4_bytes(params[2], 1, gateway))
        return fail(toka::status::InvalidValueUseValid);
    const uint32_t status = send_route(address_of(group, action), net::kAdd, destination, mask, gateway);
    // A full table gets its own status, so the user learns that the limit was reached and not just
    // that the change failed.
    if (status == toka::fw::result::kRouteTableFull) return fail(toka::status::RouteLimit);
    if (status != 0) return fail(toka::status::RouteNotChanged);
    return sync_routes(group, action);
}

// The caller names an instance number, but the command carries the route itself, so the entry's
// three texts are read and turned back into bytes.
uint32_t do_DeleteRouteTableEntry(toka_node *group, toka_node *action,
                                  char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    toka_node *entry = numbered_instance(group, "RouteTableEntry", params[0]);
    if (entry == nullptr) return fail(toka::status::InvalidInstance);
    // The route is copied out of the entry, which the sync at the end may delete.
    Route route;
    if (!read_route(entry, &route)) return name_failure(1, toka::status::RouteNotChanged);
    uint8_t destination[16], mask[16], gateway[16];
    ipv4_bytes(route.destination.c_str(), 1, destination);
    ipv4_bytes(route.mask.c_str(), 0, mask);
    ipv4_bytes(route.gateway.c_str(), 1, gateway);
    if (send_route(address_of(group, action), net::kDelete, destination, mask, gateway) != 0)
        return fail(toka::status::RouteNotChanged);
    // The entry goes away only if the fresh read no longer lists its route, so the tree follows
    // what the firmware reports.
    return sync_routes(group, action);
}

uint32_t do_RefreshRouteTableEntry(toka_node *group, toka_node *action,
                                   char[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    return sync_routes(group, action);
}

uint32_t do_AddARPTableEntry(toka_node *group, toka_node *action,
                             char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    uint8_t ip[16], mac[6] = {};
    char mac_text[TOKA_VALUE_LEN];
    // The validator is given a copy, so the parameter block stays as the caller passed it; the
    // same block is recorded with the first rebuilt entry below.
    snprintf(mac_text, sizeof mac_text, "%s", params[1]);
    if (!ipv4_bytes(params[0], 1, ip) || validateMACAddress(mac_text, mac) != 1)
        return fail(toka::status::InvalidValueUseValid);
    if (send_arp(address_of(group, action), net::kAdd, ip, mac) != 0) return 1;
    // This add is named as the creator, so the first entry of the rebuilt table records it with
    // its parameters, whichever address that entry holds.
    return rebuild_arp(group, action, group, action, params);
}

// Both texts of the entry are read before the command, because the rebuild afterwards purges the
// entry along with the rest of the table.
uint32_t do_DeleteARPTableEntry(toka_node *group, toka_node *action,
                                char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    toka_node *entry = numbered_instance(group, "ARPTableEntry", params[0]);
    if (entry == nullptr) return fail(toka::status::InvalidInstance);
    char ip_text[TOKA_VALUE_LEN], mac_text[TOKA_VALUE_LEN];
    if (!read_property(entry, "IPAddress", ip_text) || !read_property(entry, "MACAddress", mac_text))
        return name_failure(1, toka::status::ArpEntryNotChanged);
    uint8_t ip[16], mac[6] = {};
    ipv4_bytes(ip_text, 1, ip);
    validateMACAddress(mac_text, mac);
    // On failure the table is not rebuilt, so the entry stays visible under its number and the
    // delete can be repeated.
    if (send_arp(address_of(group, action), net::kDelete, ip, mac) != 0) return 1;
    // A restore replays the creators it finds; an entry that records a delete would delete again.
    return rebuild_arp(group, action, nullptr, nullptr, nullptr);
}

uint32_t do_RefreshARPTableEntry(toka_node *group, toka_node *action,
                                 char[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    // No creator is passed, so after a refresh no entry records an action, not even one that an
    // earlier add had left.
    return rebuild_arp(group, action, nullptr, nullptr, nullptr);
}
