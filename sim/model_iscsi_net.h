// The simulated firmware's view of one iSCSI function's network interface: its addresses, DHCP, VLAN,
// gateways, route and ARP tables, the link as the firmware reports it, and the boot configuration
// record. One per PCI function; NIC functions keep the link and boot parts.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace toka::sim {

using Address = std::array<uint8_t, 16>;  // IPv4 in the first four bytes

// Address types of the interface records.
constexpr uint8_t kIpv4 = 0x01;
constexpr uint8_t kIpv6Gateway = 0x10;
constexpr uint8_t kIpv6Routable = 0x30;
constexpr uint8_t kIpv6LinkLocal = 0x50;

inline Address ipv4(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    return Address{a, b, c, d};
}

struct IpRecord {
    uint8_t type = kIpv4;
    Address address{};
    std::array<uint8_t, 4> mask{};
    bool operator==(const IpRecord &) const = default;
};

struct Route {
    std::array<uint8_t, 4> destination{}, mask{}, gateway{};
    bool operator==(const Route &) const = default;
};

struct ArpEntry {
    std::array<uint8_t, 4> ip{};
    std::array<uint8_t, 6> mac{};
    bool operator==(const ArpEntry &) const = default;
};

// The link-status record (opcode 5): what either transport reports for the function.
struct LinkState {
    uint8_t active_port = 0;      // 0, 1, or 15 for none
    uint8_t link_up = 1;          // physical link state
    uint8_t physical_speed = 4;   // 0 down, 1 10Mb ... 4 10Gb ... 8 100Gb
    uint16_t qos_link_speed = 0;  // units of 10 Mb/s, 0 when not set
    uint8_t logical = 1;          // 1 up, 0 down
    bool operator==(const LinkState &) const = default;
};

// The entries the firmware's ARP table holds; an add beyond them is refused.
constexpr size_t kArpCapacity = 64;

// The link-local address of the IPv6 router every simulated link has.
inline Address ipv6_link_router() {
    return Address{0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
}

struct IscsiNetwork {
    bool seeded = false;  // the defaults below are filled in at the first command
    uint32_t interface_handle = 0;
    std::vector<IpRecord> addresses;
    // A reply that claims more address records than it carries.
    std::optional<uint32_t> claimed_address_count;
    // Addresses another host of the subnet already uses: an add answers per-address status 47.
    std::vector<Address> duplicates;
    bool dhcp = false;
    bool dhcp_fails = false;  // the firmware accepts the enable but never gets an address
    std::array<uint8_t, 4> dhcp_address{10, 0, 0, 50}, dhcp_mask{255, 255, 255, 0};
    uint16_t vlan_tag = 0xFFFF;
    Address gateway4{}, gateway6{};
    // Gateways the firmware will not take: an add of one fails.
    std::vector<Address> refused_gateways;
    uint32_t ipv6_config_states = 0x100;  // 0x400 auto, 0x200 DHCP, 0x100 static
    bool v1_query_supported = true;       // the version-1 interface query
    // Hosts of the network beyond those the function knows (its addresses, gateways and neighbours, the
    // link's IPv6 router, the site's portals) that answer a ping, and hosts that never answer one.
    std::vector<Address> reachable;
    std::vector<Address> unreachable;
    std::vector<Route> routes;
    size_t manual_route_limit = 16;
    size_t manual_routes = 0;
    bool routes_come_back = false;  // a delete is accepted and the route is reported again
    std::optional<uint32_t> claimed_route_count;
    std::vector<ArpEntry> arp;  // at most kArpCapacity entries, as the firmware keeps them
    std::optional<uint32_t> claimed_arp_count;
    uint32_t max_speed_code = 4;  // NIC parameters: the port's maximum speed and MTU
    uint32_t max_mtu = 9000;
    LinkState link;
    // The statistics records as the firmware answers them (node attributes, initiator instance and login
    // statistics), written by tests through the record layouts.
    std::array<uint8_t, 760> node_attributes{};
    std::array<uint8_t, 264> instance_statistics{};
    std::array<uint8_t, 520> login_statistics{};
    // An iSNS server the function cannot reach: a discovery-record set that names one is answered "not
    // reachable" after the record was taken.
    bool isns_unreachable = false;
    // The boot configuration record (opcodes 0x42 and 0x43), as the last set left it.
    std::array<uint8_t, 8> boot_config{1, 0, 0, 1, 0, 0, 0, 0};
    bool operator==(const IscsiNetwork &) const = default;
};

struct Function;
// Whether a ping from the function reaches the address (IPv4 in the first four bytes, the rest zero).
bool answers_ping(const Function &f, const Address &address);
// Fills a function's network with what a configured port shows: one IPv4 address in 192.168.<bus>.0/24
// with the gateway .1, one ARP entry for the gateway, no route. Runs once; a test that wants other state
// calls it first and then changes the model.
void seed_network(Function &f);

}  // namespace toka::sim
