// The iSCSI function's network answers: interface ids and information, address records, DHCP, VLAN,
// gateways, ping, the route and ARP tables, the NIC parameters, the link status record and the boot
// configuration record.
#include <algorithm>

#include "firmware/codec.h"
#include "sim/answers.h"

namespace toka::sim {

void seed_network(Function &f) {
    IscsiNetwork &n = f.net;
    if (n.seeded) return;
    n.seeded = true;
    n.interface_handle = 0x40u + f.function;
    IpRecord r;
    r.type = kIpv4;
    r.address = ipv4(192, 168, f.bus, static_cast<uint8_t>(20 + f.function));
    r.mask = {255, 255, 255, 0};
    n.addresses.push_back(r);
    n.gateway4 = ipv4(192, 168, f.bus, 1);
    ArpEntry gw;
    gw.ip = {192, 168, f.bus, 1};
    gw.mac = {0x00, 0x1b, 0x21, 0x0a, f.bus, 0x01};
    n.arp.push_back(gw);
}

bool answers_ping(const Function &f, const Address &address) {
    const IscsiNetwork &n = f.net;
    const auto listed = [&](const std::vector<Address> &list) {
        return std::find(list.begin(), list.end(), address) != list.end();
    };
    if (listed(n.unreachable)) return false;
    if (listed(n.reachable) || address == n.gateway4 || address == n.gateway6 ||
        address == ipv6_link_router())
        return address != Address{};
    for (const IpRecord &r : n.addresses)
        if (r.address == address) return true;
    for (const ArpEntry &e : n.arp)
        if (std::equal(e.ip.begin(), e.ip.end(), address.begin()) &&
            std::all_of(address.begin() + 4, address.end(), [](uint8_t b) { return b == 0; }))
            return true;
    for (const SendTargetsPortal &p : f.sendtargets.portals) {
        if (p.address == address) return true;
        for (const DiscoveredTarget &t : p.targets)
            for (const TargetPortal &tp : t.portals)
                if (tp.address == address) return true;
    }
    return false;
}

namespace {

using codec::View;

constexpr uint16_t kAdditionalNotSupported = 75;
constexpr uint16_t kAdditionalUnreachable = 19;
// A table of the firmware that holds no more entries (routes, ARP entries).
constexpr uint16_t kAdditionalTableFull = 22;

constexpr size_t kIpRecordSize = 40;
constexpr size_t kIfInfoRecords = 16;
constexpr size_t kRouteStride = 64;
constexpr size_t kArpStride = 40;

IscsiNetwork &net(Command &c) {
    seed_network(*c.function);
    return c.function->net;
}

// A table reply (routes, ARP entries) to a request that holds at least its count: count at 0, entry i
// written by `put` at stride * i while its last field, ending at `end` within the entry, fits; the count is
// the claimed one when a test set it.
template <class Entry, class Put>
Answer fetch_table(Command &c, std::vector<Entry> IscsiNetwork::*table, size_t stride, size_t end,
                   std::optional<uint32_t> IscsiNetwork::*claimed, Put put) {
    if (!fits(c, 4)) return too_short(4);
    const IscsiNetwork &n = net(c);
    const std::vector<Entry> &entries = n.*table;
    View r(c.payload.data(), c.payload.size());
    r.fill(0, 0, c.payload.size());
    uint32_t count = 0;
    for (const Entry &e : entries) {
        const size_t at = stride * count;
        if (!r.fits(at, end)) break;
        put(r, at, e);
        ++count;
    }
    r.put_u32(0, (n.*claimed).value_or(count));
    return {};
}

// A table edit (a route, an ARP entry) of `size` bytes: the action at 0, 1 adding the entry `read` takes
// from the request through `add`, 2 deleting it through `remove`; any other action is refused.
template <class Read, class Add, class Remove>
Answer edit_table(Command &c, size_t size, Read read, Add add, Remove remove) {
    if (!fits(c, size)) return too_short(size);
    IscsiNetwork &n = net(c);
    View r(c.payload.data(), size);
    const auto entry = read(r);
    switch (r.u32(0)) {
        case 1:
            return add(n, entry);
        case 2:
            return remove(n, entry);
        default:
            return bad_request();
    }
}

// Removes the first entry the predicate picks: whether there was one.
template <class Entry, class Same>
bool erase_first(std::vector<Entry> &entries, Same same) {
    const auto at = std::find_if(entries.begin(), entries.end(), same);
    if (at == entries.end()) return false;
    entries.erase(at);
    return true;
}

// A DHCP request {handle, kind, ...} of `size` bytes: IPv6 auto-assignment (0x90) leaves the IPv6
// configuration states at `ipv6_states`; IPv4 DHCP (5) runs `ipv4`.
template <class Ipv4>
Answer dhcp_request(Command &c, size_t size, uint32_t ipv6_states, Ipv4 ipv4) {
    if (!fits(c, size)) return too_short(size);
    IscsiNetwork &n = net(c);
    View r(c.payload.data(), size);
    if (r.u32(0) != n.interface_handle) return bad_request();
    const uint32_t kind = r.u32(4);
    if (kind == 0x90) {
        n.ipv6_config_states = ipv6_states;
        return {};
    }
    if (kind != 5) return bad_request();
    ipv4(n);
    return {};
}

Address address_at(View &r, size_t offset) {
    Address a{};
    r.get_bytes(offset, a.data(), a.size());
    return a;
}

// Interface ids: u32 count at 0, handles from 4.
Answer interface_ids(Command &c) {
    if (!fits(c, 8)) return too_short(8);
    View r(c.payload.data(), c.payload.size());
    r.put_u32(0, 1);
    r.put_u32(4, net(c).interface_handle);
    return {};
}

// Interface information: request {handle, address type}; reply VLAN tag at 4, record count at 8, the
// DHCP state (IPv4) or the configuration states (IPv6) at 12, 40-byte records from 16.
Answer interface_info(Command &c) {
    IscsiNetwork &n = net(c);
    if (!fits(c, kIfInfoRecords)) return too_short(kIfInfoRecords);
    View r(c.payload.data(), c.payload.size());
    if (r.u32(0) != n.interface_handle) return bad_request();
    const uint32_t type = r.u32(4);
    if (c.header.version == 1 && !n.v1_query_supported) return {1, kAdditionalNotSupported, std::nullopt};
    r.fill(4, 0, c.payload.size() - 4);
    r.put_u32(4, n.vlan_tag);
    r.put_u32(12, type == kIpv4 ? (n.dhcp ? 1u : 0u) : n.ipv6_config_states);
    uint32_t count = 0;
    for (const IpRecord &rec : n.addresses) {
        const bool wanted = type == kIpv4 ? rec.type == kIpv4 : rec.type != kIpv4;
        if (!wanted) continue;
        const size_t at = kIfInfoRecords + kIpRecordSize * count;
        if (!r.fits(at, kIpRecordSize)) break;
        r.put_u16(at, kIpRecordSize);
        r.put_u8(at + 2, rec.type);
        r.put_bytes(at + 4, rec.address.data(), rec.address.size());
        r.put_bytes(at + 20, rec.mask.data(), rec.mask.size());
        ++count;
    }
    r.put_u32(8, n.claimed_address_count.value_or(count));
    return {};
}

// Address record add or delete: {1, action, handle, record}; the per-address status comes back at 52.
Answer modify_address(Command &c) {
    constexpr size_t kSize = 56;
    if (!fits(c, kSize)) return too_short(kSize);
    IscsiNetwork &n = net(c);
    View r(c.payload.data(), kSize);
    if (r.u32(0) != 1 || r.u32(8) != n.interface_handle) return bad_request();
    IpRecord rec;
    rec.type = r.u8(14);
    rec.address = address_at(r, 16);
    r.get_bytes(32, rec.mask.data(), rec.mask.size());
    const auto same = [&](const IpRecord &x) { return x.type == rec.type && x.address == rec.address; };
    switch (r.u32(4)) {
        case 1:
            if (std::find(n.duplicates.begin(), n.duplicates.end(), rec.address) != n.duplicates.end()) {
                r.put_u32(52, 47);
                return {};
            }
            n.addresses.push_back(rec);
            r.put_u32(52, 0);
            return {};
        case 2:
            n.addresses.erase(std::remove_if(n.addresses.begin(), n.addresses.end(), same),
                              n.addresses.end());
            r.put_u32(52, 0);
            return {};
        default:
            return bad_request();
    }
}

// Default gateway get: the address type wanted at 0; the reply's type at 3 and the address from 4.
Answer get_gateway(Command &c) {
    constexpr size_t kSize = 24;
    if (!fits(c, kSize)) return too_short(kSize);
    IscsiNetwork &n = net(c);
    View r(c.payload.data(), kSize);
    const uint32_t type = r.u32(0);
    if (type != kIpv4 && type != kIpv6Gateway) return bad_request();
    const Address &gw = type == kIpv4 ? n.gateway4 : n.gateway6;
    r.fill(0, 0, kSize);
    r.put_u8(3, static_cast<uint8_t>(type));
    r.put_bytes(4, gw.data(), type == kIpv4 ? 4 : gw.size());
    return {};
}

// Default gateway set: action at 0 (1 add, 2 delete), type at 7, address from 8.
Answer set_gateway(Command &c) {
    constexpr size_t kSize = 28;
    if (!fits(c, kSize)) return too_short(kSize);
    IscsiNetwork &n = net(c);
    View r(c.payload.data(), kSize);
    const uint8_t type = r.u8(7);
    if (type != kIpv4 && type != kIpv6Gateway) return bad_request();
    Address &gw = type == kIpv4 ? n.gateway4 : n.gateway6;
    switch (r.u32(0)) {
        case 1: {
            Address wanted = address_at(r, 8);
            if (type == kIpv4) std::fill(wanted.begin() + 4, wanted.end(), 0);
            if (std::find(n.refused_gateways.begin(), n.refused_gateways.end(), wanted) !=
                n.refused_gateways.end())
                return bad_request();
            gw = wanted;
            return {};
        }
        case 2:
            gw = Address{};
            return {};
        default:
            return bad_request();
    }
}

// DHCP enable {handle, 5 IPv4 or 0x90 IPv6 auto-assignment, 1, 1}.
Answer config_dhcp(Command &c) {
    return dhcp_request(c, 16, 0x400, [](IscsiNetwork &n) {
        if (n.dhcp_fails) return;
        n.dhcp = true;
        std::erase_if(n.addresses, [](const IpRecord &x) { return x.type == kIpv4; });
        IpRecord rec;
        std::copy(n.dhcp_address.begin(), n.dhcp_address.end(), rec.address.begin());
        rec.mask = n.dhcp_mask;
        n.addresses.push_back(rec);
    });
}

// DHCP release {handle, 5 or 0x90}.
Answer release_dhcp(Command &c) {
    return dhcp_request(c, 8, 0x100, [](IscsiNetwork &n) {
        if (n.dhcp) std::erase_if(n.addresses, [](const IpRecord &x) { return x.type == kIpv4; });
        n.dhcp = false;
    });
}

Answer set_vlan(Command &c) {
    if (!fits(c, 8)) return too_short(8);
    IscsiNetwork &n = net(c);
    View r(c.payload.data(), 8);
    if (r.u32(0) != n.interface_handle) return bad_request();
    n.vlan_tag = static_cast<uint16_t>(r.u32(4));
    return {};
}

// Ping: the address kind at 3 (1 IPv4, 16 IPv6), the address from 4.
Answer ping(Command &c) {
    constexpr size_t kSize = 24;
    if (!fits(c, kSize)) return too_short(kSize);
    net(c);  // the addresses a ping reaches include those the network starts with
    View r(c.payload.data(), kSize);
    const uint8_t kind = r.u8(3);
    if (kind != 1 && kind != 16) return bad_request();
    Address target = address_at(r, 4);
    if (kind == 1) std::fill(target.begin() + 4, target.end(), 0);
    if (!answers_ping(*c.function, target)) return {1, kAdditionalUnreachable, std::nullopt};
    return {};
}

// Route table: count at 0; route i's destination at 12 + 64i, mask at 28 + 64i, gateway at 52 + 64i.
Answer fetch_routes(Command &c) {
    return fetch_table(c, &IscsiNetwork::routes, kRouteStride, 52 + 16, &IscsiNetwork::claimed_route_count,
                       [](View &r, size_t at, const Route &route) {
                           r.put_bytes(at + 12, route.destination.data(), 4);
                           r.put_bytes(at + 28, route.mask.data(), 4);
                           r.put_bytes(at + 52, route.gateway.data(), 4);
                       });
}

// Route add or delete: action at 0, destination at 12, mask at 28, gateway at 52.
Answer save_route(Command &c) {
    const auto read = [](View &r) {
        Route route;
        r.get_bytes(12, route.destination.data(), 4);
        r.get_bytes(28, route.mask.data(), 4);
        r.get_bytes(52, route.gateway.data(), 4);
        return route;
    };
    const auto add = [](IscsiNetwork &n, const Route &route) -> Answer {
        if (n.manual_routes >= n.manual_route_limit) return {1, kAdditionalTableFull, std::nullopt};
        n.routes.push_back(route);
        ++n.manual_routes;
        return {};
    };
    const auto remove = [](IscsiNetwork &n, const Route &route) -> Answer {
        if (n.routes_come_back) return {};
        const auto same = [&](const Route &x) {
            return x.destination == route.destination && x.mask == route.mask && x.gateway == route.gateway;
        };
        if (!erase_first(n.routes, same)) return bad_request();
        if (n.manual_routes > 0) --n.manual_routes;
        return {};
    };
    return edit_table(c, 72, read, add, remove);
}

// ARP table: count at 0; entry i's address at 12 + 40i, its MAC at 34 + 40i.
Answer fetch_arp(Command &c) {
    return fetch_table(c, &IscsiNetwork::arp, kArpStride, 34 + 6, &IscsiNetwork::claimed_arp_count,
                       [](View &r, size_t at, const ArpEntry &e) {
                           r.put_bytes(at + 12, e.ip.data(), 4);
                           r.put_bytes(at + 34, e.mac.data(), 6);
                       });
}

// ARP add or delete: action at 0, address at 12, MAC at 34. An add replaces the entry of its address.
Answer save_arp(Command &c) {
    const auto read = [](View &r) {
        ArpEntry e;
        r.get_bytes(12, e.ip.data(), 4);
        r.get_bytes(34, e.mac.data(), 6);
        return e;
    };
    const auto add = [](IscsiNetwork &n, const ArpEntry &e) -> Answer {
        const size_t replaced = std::erase_if(n.arp, [&](const ArpEntry &x) { return x.ip == e.ip; });
        if (replaced == 0 && n.arp.size() >= kArpCapacity) return {1, kAdditionalTableFull, std::nullopt};
        n.arp.push_back(e);
        return {};
    };
    const auto remove = [](IscsiNetwork &n, const ArpEntry &e) -> Answer {
        return erase_first(n.arp, [&](const ArpEntry &x) { return x.ip == e.ip && x.mac == e.mac; })
                   ? Answer{}
                   : bad_request();
    };
    return edit_table(c, 48, read, add, remove);
}

// NIC parameters: the maximum speed code at 8, the maximum MTU at 16.
Answer nic_params(Command &c) {
    constexpr size_t kSize = 52;
    if (!fits(c, kSize)) return too_short(kSize);
    IscsiNetwork &n = net(c);
    View r(c.payload.data(), kSize);
    r.fill(0, 0, kSize);
    r.put_u32(8, n.max_speed_code);
    r.put_u32(16, n.max_mtu);
    return {};
}

// Link status, both versions: active port at 0, link state at 1, physical speed at 2, the function's
// QoS speed at 6, the logical link at 8.
Answer link_status(Command &c) {
    constexpr size_t kSize = 12;
    if (!fits(c, kSize)) return too_short(kSize);
    const LinkState &l = c.function->net.link;
    View r(c.payload.data(), kSize);
    r.fill(0, 0, kSize);
    r.put_u8(0, l.active_port);
    r.put_u8(1, l.link_up);
    r.put_u8(2, l.physical_speed);
    r.put_u16(6, l.qos_link_speed);
    r.put_u8(8, l.logical);
    return {};
}

Answer get_boot_config(Command &c) {
    return reply_record(c, c.function->net.boot_config);
}

Answer set_boot_config(Command &c) {
    if (c.function->virtual_function) return privilege_refused();
    return take_record(c, c.function->net.boot_config);
}

Answer node_attributes(Command &c) {
    return reply_record(c, c.function->net.node_attributes);
}

// The initiator instance statistics as recorded, with the count of open sessions at 8.
Answer instance_statistics(Command &c) {
    const Answer a = reply_record(c, c.function->net.instance_statistics);
    if (a.status != 0) return a;
    const std::vector<Session> &sessions = c.function->initiator.sessions;
    const auto open =
        std::count_if(sessions.begin(), sessions.end(), [](const Session &s) { return (s.state & 1) != 0; });
    View(c.payload.data(), c.payload.size()).put_u32(8, static_cast<uint32_t>(open));
    return a;
}

Answer login_statistics(Command &c) {
    return reply_record(c, c.function->net.login_statistics);
}

// The discovery record is the initiator's; a set that names an iSNS server the function cannot reach is
// taken and then answered "not reachable".
Answer set_discovery(Command &c) {
    std::array<uint8_t, 888> &record = c.function->initiator.discovery;
    const Answer taken = take_record(c, record);
    if (taken.status != 0) return taken;
    View r(record.data(), record.size());
    if (c.function->net.isns_unreachable && r.u32(772) != 0) return {1, kAdditionalUnreachable, std::nullopt};
    return {};
}

}  // namespace

void install_iscsi_net_answers(Simulator &sim) {
    sim.answer(2, 0x18, kAnyVersion, interface_ids);
    sim.answer(2, 0x19, kAnyVersion, interface_info);
    sim.answer(2, 0x15, kAnyVersion, modify_address);
    sim.answer(2, 0x16, kAnyVersion, get_gateway);
    sim.answer(2, 0x17, kAnyVersion, set_gateway);
    sim.answer(2, 0x11, kAnyVersion, config_dhcp);
    sim.answer(2, 0x12, kAnyVersion, release_dhcp);
    sim.answer(2, 0x0E, kAnyVersion, set_vlan);
    sim.answer(2, 0x06, kAnyVersion, ping);
    sim.answer(2, 0x0A, kAnyVersion, fetch_routes);
    sim.answer(2, 0x0B, kAnyVersion, save_route);
    sim.answer(2, 0x08, kAnyVersion, fetch_arp);
    sim.answer(2, 0x09, kAnyVersion, save_arp);
    sim.answer(2, 0x07, kAnyVersion, nic_params);
    sim.answer(1, 0x05, kAnyVersion, link_status);
    sim.answer(1, 0x42, kAnyVersion, get_boot_config);
    sim.answer(1, 0x43, kAnyVersion, set_boot_config);
    sim.answer(2, 0x1E, kAnyVersion, node_attributes);
    sim.answer(2, 0x1D, kAnyVersion, set_discovery);
    sim.answer(6, 0x2E, kAnyVersion, instance_statistics);
    sim.answer(6, 0x2F, kAnyVersion, login_statistics);
}

}  // namespace toka::sim
